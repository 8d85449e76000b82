/*
 * Pins the printed name of each error kind and checks that an Error carries its kind, that name
 * and its message unchanged. The first test compares against a table written out by hand, so a
 * changed name fails there. The second casts the numbers from 0 up to kErrorKindCount to kinds,
 * which needs the kinds to be numbered from 0 without gaps.
 */
#include "platform/error.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace platform {
namespace {

// The names are printed in the programs' reports and compared by scripts
// that read them: each kind keeps exactly this name.
TEST(ErrorKind, EachKindHasItsPrintedName) {
  const struct {
    ErrorKind kind;
    std::string_view name;
  } cases[] = {
      {ErrorKind::kException, "Exception"},
      {ErrorKind::kAbort, "EAbort"},
      {ErrorKind::kArgumentException, "EArgumentException"},
      {ErrorKind::kBookError, "EBookError"},
      {ErrorKind::kConvertError, "EConvertError"},
      {ErrorKind::kEncodingError, "EEncodingError"},
      {ErrorKind::kFCreateError, "EFCreateError"},
      {ErrorKind::kFOpenError, "EFOpenError"},
      {ErrorKind::kHyphenationError, "EHyphenationError"},
      {ErrorKind::kOutOfMemory, "EOutOfMemory"},
      {ErrorKind::kPackError, "EPackError"},
      {ErrorKind::kRangeError, "ERangeError"},
      {ErrorKind::kReadError, "EReadError"},
      {ErrorKind::kWriteError, "EWriteError"},
      {ErrorKind::kBadContainer, "bad container"},
      {ErrorKind::kCannotRead, "cannot read"},
  };
  // The table has 16 rows; with another kErrorKindCount the test ends here, before a row is
  // compared.
  ASSERT_EQ(std::size(cases), kErrorKindCount) << "a kind without a row here";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorKindName(c.kind), c.name);
    const Error error(c.kind, "message");
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.KindName(), c.name);
    EXPECT_STREQ(error.what(), "message");
  }
}

TEST(ErrorKind, NamesAreDistinctAndNotEmpty) {
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < kErrorKindCount; ++i) {
    const std::string_view name = ErrorKindName(static_cast<ErrorKind>(i));
    SCOPED_TRACE(i);
    EXPECT_FALSE(name.empty());
    // insert gives false in second for a name already in the set, so a shared name fails at the
    // later kind.
    EXPECT_TRUE(seen.insert(name).second) << name << " twice";
  }
}

}  // namespace
}  // namespace platform
