// The fast paths of the text passes against plain step-by-step versions of
// their rules: block copying in paragraph joining, the one-walk line breaking
// with its growing line buffer and piecewise justification, the gathered
// percentages (same bytes and same flushes), byte counting, and the code page
// pass's pair table for long texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "formatter/break_lines.h"
#include "formatter/break_lines_internal.h"
#include "formatter/byte_scan.h"
#include "formatter/convert_code_page.h"
#include "formatter/join_lines.h"
#include "formatter/run.h"
#include "platform/code_page.h"
#include "reference_passes.h"
#include "test_text.h"

namespace formatter {
namespace {

using formatter_test::Bytes;
using formatter_test::ReferenceBreak;
using formatter_test::ReferenceJoin;
using formatter_test::Text;

// Records where each flush fell, as a length of the text written so far.
class FlushRecorder final : public platform::Console {
 public:
  void Write(std::string_view bytes) override { text_.append(bytes); }
  void Flush() override { flushes_.push_back(text_.size()); }
  [[nodiscard]] const std::string& text() const { return text_; }
  [[nodiscard]] const std::vector<std::size_t>& flushes() const { return flushes_; }

 private:
  std::string text_;
  std::vector<std::size_t> flushes_;
};

// What one printed value per percentage gives: every value written, a flush
// after each that differs from the one before.
void ShowOneByOne(const std::vector<int>& percents, std::string& text,
                  std::vector<std::size_t>& flushes) {
  int last = -1;
  for (const int p : percents) {
    text += formatter_test::Percents({p});
    if (p != last) flushes.push_back(text.size());
    last = p;
  }
}

// Texts of every shape the passes meet: words of all lengths (some longer
// than any width), letters on both sides of 64, digits and signs, runs of
// spaces, tabs, zero bytes, high bytes, indentation, and every kind of line
// end (CR LF, LF, CR, LF CR).
std::string GenerateText(std::mt19937& random, std::size_t pieces) {
  static const char* const kSeparators[] = {" ",    " ",   " ",     "  ",    "   ",
                                            "\r\n", "\r\n", "\r\n  ", "\r\n   ", "\n",
                                            "\r",   "\n\r", "\t",    " \r\n", "\r\n\r\n"};
  static const unsigned char kLetters[] = {'a', 'b', 'z', 'A', '?', '@', 'A' - 1, '@' + 1, '0',
                                           '7', '.', ',', '-', 0xC0, 0xE9, 0xFF, 0x80, 0x7F};
  std::string text;
  for (std::size_t p = 0; p < pieces; ++p) {
    const std::size_t roll = random() % 100;
    std::size_t length = 1 + random() % 9;
    if (roll < 8) length = 10 + random() % 60;  // longer than many widths
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(kLetters[random() % sizeof kLetters]);
    if (roll >= 97) text += '\0';
    text += kSeparators[random() % std::size(kSeparators)];
  }
  return text;
}

// Bytes drawn from a small alphabet, `length` of them; with `runs`, long
// ordinary runs now and then, so that joining's 1000-byte threshold is met,
// else CR LF now and then.
std::string GenerateFromAlphabet(std::mt19937& random, std::string_view alphabet,
                                 std::size_t length, bool runs) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    if (runs) {
      if (random() % 50 == 0) text += std::string(random() % 700, 'w');
      text += alphabet[random() % alphabet.size()];
    } else {
      text += random() % 6 == 0 ? std::string("\r\n") : std::string(1, alphabet[random() % alphabet.size()]);
    }
  }
  return text;
}

// A pass against its steps on generated texts: the text comes first, then
// the pass's number (indent or width), both from the row's own random
// sequence.
struct GeneratedCase {
  const char* name;
  std::uint32_t seed;
  int rounds;
  std::string (*text)(std::mt19937& random, int round);
  int (*number)(std::mt19937& random, int round);
};
// Shown by its name in test listings, not as a dump of its bytes.
void PrintTo(const GeneratedCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const testing::TestParamInfo<GeneratedCase>& info) { return info.param.name; }

class JoinLinesGenerated : public testing::TestWithParam<GeneratedCase> {};

TEST_P(JoinLinesGenerated, AgreesWithTheSteps) {
  const GeneratedCase& c = GetParam();
  std::mt19937 random(c.seed);
  const Messages messages = ConsoleMessages();
  for (int round = 0; round < c.rounds; ++round) {
    const std::string in = c.text(random, round);
    const int indent = c.number(random, round);
    SCOPED_TRACE(testing::Message() << "round " << round << " indent " << indent);
    std::vector<int> percents;
    const std::string expected = ReferenceJoin(in, indent, percents);
    std::string shown = messages.join_title + "\r\n";
    std::vector<std::size_t> flushes;
    ShowOneByOne(percents, shown, flushes);
    shown += messages.done + "\r\n";
    FlushRecorder console;
    EXPECT_EQ(Text(JoinLinesStep(Bytes(in), indent, messages, console)), expected);
    EXPECT_EQ(console.text(), shown);
    // The title and DoneText are not flushed by the pass itself.
    EXPECT_EQ(console.flushes(), flushes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, JoinLinesGenerated,
    testing::Values(
        GeneratedCase{"pieces", 7, 300,
                      [](std::mt19937& random, int round) {
                        return GenerateText(random, 1 + random() % (round < 250 ? 40 : 3000));
                      },
                      [](std::mt19937& random, int) { return static_cast<int>(random() % 6) - 1; }},
        GeneratedCase{"alphabet_with_long_runs", 12345, 400,
                      [](std::mt19937& random, int round) {
                        const std::size_t length = random() % (round < 300 ? 40 : 5000);
                        return GenerateFromAlphabet(
                            random, std::string_view("ab   \r\n\t\0\xe0", 10), length, true);
                      },
                      [](std::mt19937& random, int) { return static_cast<int>(random() % 5) - 1; }}),
    CaseName);

// Widths from the narrowest up, and wide ones whose lines need far more room
// than the text is long (the line buffer must grow).
class BreakLinesGenerated : public testing::TestWithParam<GeneratedCase> {};

TEST_P(BreakLinesGenerated, AgreesWithTheSteps) {
  const GeneratedCase& c = GetParam();
  std::mt19937 random(c.seed);
  const Messages messages = ConsoleMessages();
  for (int round = 0; round < c.rounds; ++round) {
    const std::string in = c.text(random, round);
    if (in.empty()) continue;
    const int width = c.number(random, round);
    SCOPED_TRACE(testing::Message() << "round " << round << " width " << width);
    std::vector<int> percents;
    const std::string expected = ReferenceBreak(in, width, percents);
    std::string shown = messages.break_title + "\r\n";
    std::vector<std::size_t> flushes;
    ShowOneByOne(percents, shown, flushes);
    shown += messages.done;
    flushes.push_back(shown.size());
    FlushRecorder console;
    const std::string out = Text(BreakLinesStep(Bytes(in), width, messages, console));
    ASSERT_EQ(out, expected);
    EXPECT_EQ(console.text(), shown);
    EXPECT_EQ(console.flushes(), flushes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, BreakLinesGenerated,
    testing::Values(
        // Half of the texts in the shape paragraph joining gives.
        GeneratedCase{"pieces", 11, 500,
                      [](std::mt19937& random, int round) {
                        std::string in = GenerateText(random, 1 + random() % (round < 400 ? 30 : 1500));
                        if (round % 2 == 0) {
                          NoProgress quiet;
                          in = Text(JoinLines(Bytes(in), static_cast<int>(random() % 4), quiet));
                        }
                        return in;
                      },
                      [](std::mt19937& random, int round) {
                        int width = 3 + static_cast<int>(random() % 38);
                        if (round % 10 == 9) width = 100 + static_cast<int>(random() % 1200);
                        return width;
                      }},
        GeneratedCase{"alphabet_with_line_ends", 2024, 600,
                      [](std::mt19937& random, int round) {
                        const std::size_t length = 1 + random() % (round < 500 ? 60 : 3000);
                        return GenerateFromAlphabet(
                            random, std::string_view("abcd@1.  \r\n\0\xe9", 13), length, false);
                      },
                      [](std::mt19937& random, int round) {
                        return round % 7 == 0 ? 1001 + static_cast<int>(random() % 40)
                                              : 3 + static_cast<int>(random() % 30);
                      }}),
    CaseName);

// Texts that make the most lines per byte: one-byte paragraphs at a wide
// width, and one-byte words at the narrowest.
TEST(PassesFastPaths, BreakLinesGrowsItsRoomForManyShortLines) {
  const Messages messages = ConsoleMessages();
  struct Case {
    const char* name;
    std::string unit;
    int repeats;
    int width;
  };
  const Case cases[] = {
      {"one_byte_paragraphs_wide", "a\r\n", 3000, 500},
      {"one_byte_paragraphs_narrow", "a\r\n", 5000, 3},
      {"one_byte_words_narrow", "a ", 5000, 3},
      {"cut_two_early_narrow", "abc@", 3000, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string in;
    for (int i = 0; i < c.repeats; ++i) in += c.unit;
    std::vector<int> percents;
    platform::StringConsole console;
    EXPECT_EQ(Text(BreakLinesStep(Bytes(in), c.width, messages, console)),
              ReferenceBreak(in, c.width, percents));
  }
}

TEST(PassesFastPaths, JustifyAgreesWithTheStepsOnGeneratedLines) {
  std::mt19937 random(5);
  for (int round = 0; round < 2000; ++round) {
    std::string line;
    const std::size_t length = 1 + random() % 80;
    for (std::size_t i = 0; i < length; ++i) line += random() % 4 == 0 ? ' ' : 'x';
    if (line.front() == ' ' && random() % 2 == 0) line.front() = 'y';
    const long missing = 1 + static_cast<long>(random() % 40);
    SCOPED_TRACE(testing::Message() << "line '" << line << "' missing " << missing);
    // The steps of the reference on this line alone: a cut line of the
    // width that the missing spaces fill.
    std::string expected = line + "\r\n";
    std::vector<long> spaces;
    for (std::size_t j = 0; j < line.size(); ++j) {
      if (line[j] == ' ') spaces.push_back(static_cast<long>(j));
    }
    const long width = static_cast<long>(line.size()) + missing;
    double step = spaces.empty() ? 0 : static_cast<double>(missing) / static_cast<double>(spaces.size());
    long k = 0;
    for (std::size_t i = 0; i < spaces.size() && k < missing; ++i) {
      long d = static_cast<long>(std::nearbyint(step)) - k;
      if (d > missing - k) --d;
      for (long t = 0; d > 0 && k < missing && t < d; ++t) {
        if (static_cast<long>(expected.size()) < width + 2) {
          expected.insert(static_cast<std::size_t>(spaces[i] + k), 1, ' ');
          ++k;
        }
      }
      step *= 2;
    }
    expected.resize(expected.size() - 2);
    expected.resize(static_cast<std::size_t>(width), ' ');
    std::string out(static_cast<std::size_t>(width), ' ');
    internal::Justify(reinterpret_cast<const std::uint8_t*>(line.data()), line.size(), missing,
                      reinterpret_cast<std::uint8_t*>(out.data()));
    EXPECT_EQ(out, expected);
  }
}

// Lengths around the block size and around the 255 blocks after which the
// counters are summed.
TEST(PassesFastPaths, CountByteCountsEveryOccurrence) {
  std::mt19937 random(3);
  for (const std::size_t length : {0, 1, 15, 16, 17, 31, 33, 4079, 4080, 4081, 4096, 12000}) {
    for (const int density : {0, 1, 2, 100}) {
      std::vector<std::uint8_t> bytes(length);
      for (auto& b : bytes) {
        b = density == 100 || (density > 0 && random() % (density == 1 ? 50 : 2) == 0)
                ? std::uint8_t{13}
                : static_cast<std::uint8_t>(random() % 13);
      }
      SCOPED_TRACE(testing::Message() << "length " << length << " density " << density);
      EXPECT_EQ(CountByte(bytes, 13),
                static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), 13)));
    }
  }
}

// Long texts go through a table of byte pairs: every pair, odd lengths and
// both modes must give what the byte table gives.
TEST(PassesFastPaths, ConvertCodePageOfLongTextsMatchesTheByteTable) {
  std::vector<std::uint8_t> every_pair;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      every_pair.push_back(static_cast<std::uint8_t>(a));
      every_pair.push_back(static_cast<std::uint8_t>(b));
    }
  }
  // Again one byte later, so that each pair also straddles two lookups.
  every_pair.insert(every_pair.end(), every_pair.begin() + 1, every_pair.end());
  every_pair.push_back(0);
  std::mt19937 random(9);
  for (const std::size_t extra : {0, 1, 3, 7}) {
    for (const int mode : {kDos2Win, kWin2Dos}) {
      std::vector<std::uint8_t> text(every_pair.begin() + static_cast<long>(extra), every_pair.end());
      for (std::size_t i = 0; i < extra; ++i) text.push_back(static_cast<std::uint8_t>(random()));
      const platform::ByteTable& table =
          mode == kDos2Win ? platform::kCp866To1251 : platform::kCp1251To866;
      std::vector<std::uint8_t> expected = text;
      for (auto& b : expected) b = table[b];
      SCOPED_TRACE(testing::Message() << "mode " << mode << " extra " << extra);
      ConvertCodePage(text, mode);
      EXPECT_EQ(text, expected);
    }
  }
}

}  // namespace
}  // namespace formatter
