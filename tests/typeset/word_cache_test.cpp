// The typeset pass's word cache against a plain map: it finds what it was
// given, nothing else, and takes no key beyond its limit.
#include "formatter/word_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace formatter::internal {
namespace {

const std::uint8_t* Data(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::uint64_t Hash(const std::string& s) { return HashBytes(Data(s), s.size()); }

TEST(WordCache, FindsWhatAPlainMapFinds) {
  std::mt19937 random(23);
  WordCache<std::uint64_t> cache;
  cache.RaiseLimit(1'000'000);  // never reached here
  std::map<std::string, std::uint64_t> reference;
  // Keys of 0 to 19 bytes over a small alphabet: many share a length and a prefix,
  // and the table grows several times on the way.
  for (int round = 0; round < 60'000; ++round) {
    std::string key(random() % 20, 'a');
    for (char& c : key) c = static_cast<char>('a' + random() % 3);
    const std::uint64_t* found = cache.Find(Data(key), key.size(), Hash(key));
    const auto it = reference.find(key);
    ASSERT_EQ(found != nullptr, it != reference.end()) << key;
    if (found != nullptr) {
      ASSERT_EQ(*found, it->second) << key;
      continue;
    }
    const std::uint64_t value = random();
    cache.Insert(Data(key), key.size(), Hash(key), value);
    reference[key] = value;
  }
  EXPECT_EQ(cache.size(), reference.size());
}

TEST(WordCache, TakesNoKeyBeyondItsLimit) {
  WordCache<std::uint64_t> cache;
  const auto key = [](int i) { return "word" + std::to_string(i); };
  const auto insert = [&](int i) { cache.Insert(Data(key(i)), key(i).size(), Hash(key(i)), i); };
  for (int i = 0; i < 10; ++i) insert(i);
  EXPECT_EQ(cache.size(), 0u);  // no limit yet
  cache.RaiseLimit(3);
  for (int i = 0; i < 10; ++i) insert(i);
  EXPECT_EQ(cache.size(), 3u);
  cache.RaiseLimit(2);  // a limit never falls, and nothing goes
  insert(3);
  EXPECT_EQ(cache.size(), 3u);
  cache.RaiseLimit(4);
  insert(3);
  EXPECT_EQ(cache.size(), 4u);
  EXPECT_EQ(*cache.Find(Data(key(0)), key(0).size(), Hash(key(0))), 0u);
  EXPECT_EQ(*cache.Find(Data(key(3)), key(3).size(), Hash(key(3))), 3u);
  EXPECT_EQ(cache.Find(Data(key(4)), key(4).size(), Hash(key(4))), nullptr);
  // A key longer than a record can tell is not kept.
  const std::string long_key(WordCache<std::uint64_t>::kMaxKey + 1, 'x');
  cache.RaiseLimit(100);
  cache.Insert(Data(long_key), long_key.size(), Hash(long_key), 1);
  EXPECT_EQ(cache.Find(Data(long_key), long_key.size(), Hash(long_key)), nullptr);
}

}  // namespace
}  // namespace formatter::internal
