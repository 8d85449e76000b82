// The typeset pass's word cache against a plain map: it finds what it was
// given, nothing else, and takes no key beyond its limit.
#include "formatter/word_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>

namespace formatter::internal {
namespace {

// A key as the cache reads it: its bytes and kKeySlack more of `slack`,
// which must not matter.
struct Key {
  explicit Key(const std::string& s, char slack = '\0') : bytes(s + std::string(kKeySlack, slack)), size(s.size()) {}
  const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(bytes.data()); }
  std::uint64_t hash() const { return HashBytes(data(), size); }
  std::string bytes;
  std::size_t size;
};

const std::uint32_t* Find(const WordCache<std::uint32_t>& cache, const Key& k) {
  return cache.Find(k.data(), k.size, k.hash());
}

TEST(WordCache, FindsWhatAPlainMapFinds) {
  std::mt19937 random(23);
  WordCache<std::uint32_t> cache;
  cache.RaiseLimit(1'000'000);  // never reached here
  std::map<std::string, std::uint32_t> reference;
  // Keys of 0 to 19 bytes over a small alphabet: many share a length and a
  // prefix (keys of eight bytes and less live in their slots, longer ones
  // are read on), and the table grows several times on the way. The bytes
  // after a key differ from one lookup to the next.
  for (int round = 0; round < 60'000; ++round) {
    std::string s(random() % 20, 'a');
    for (char& c : s) c = static_cast<char>('a' + random() % 3);
    const Key key(s, static_cast<char>('a' + random() % 3));
    const std::uint32_t* found = Find(cache, key);
    const auto it = reference.find(s);
    ASSERT_EQ(found != nullptr, it != reference.end()) << s;
    if (found != nullptr) {
      ASSERT_EQ(*found, it->second) << s;
      continue;
    }
    const std::uint32_t value = random();
    cache.Insert(key.data(), key.size, key.hash(), value);
    reference[s] = value;
  }
  EXPECT_EQ(cache.size(), reference.size());
}

TEST(WordCache, FindsKeysInARunAcrossTheTableEnd) {
  // 800 keys given one hash, that of the table's last slot (the first
  // table has 1024 slots and takes 896 keys): their run wraps to the
  // table's start, a lookup walks it whole, and a key not in it is not
  // found, whether looked for at the run's start or in it.
  WordCache<std::uint32_t> cache;
  cache.RaiseLimit(1'000'000);
  constexpr std::uint64_t kLast = ~std::uint64_t{0};
  const auto key = [](std::uint32_t i) {
    return Key(i % 2 == 0 ? "w" + std::to_string(i) : "long word " + std::to_string(i));
  };
  for (std::uint32_t i = 0; i < 800; ++i) {
    const Key k = key(i);
    ASSERT_EQ(cache.Find(k.data(), k.size, kLast), nullptr) << i;
    cache.Insert(k.data(), k.size, kLast, i);
  }
  for (std::uint32_t i = 0; i < 800; ++i) {
    const Key k = key(i);
    const std::uint32_t* found = cache.Find(k.data(), k.size, kLast);
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(*found, i);
  }
  for (const std::uint64_t hash : {kLast, std::uint64_t{400}}) {
    const Key absent = key(800);
    EXPECT_EQ(cache.Find(absent.data(), absent.size, hash), nullptr);
  }
}

TEST(WordCache, ReadsNoByteAfterAKey) {
  // Keys of each length to past one load, each followed by two kinds of
  // slack: the hash, the head and the lookups see only the key.
  WordCache<std::uint32_t> cache;
  cache.RaiseLimit(100);
  std::string s;
  for (std::uint32_t n = 0; n <= 17; ++n, s += static_cast<char>('a' + n)) {
    SCOPED_TRACE(n);
    const Key zeros(s, '\0');
    const Key ones(s, '\xFF');
    EXPECT_EQ(zeros.hash(), ones.hash());
    EXPECT_EQ(HeadBytes(zeros.data(), n), HeadBytes(ones.data(), n));
    EXPECT_TRUE(SameBytes(zeros.data(), ones.data(), n));
    cache.Insert(zeros.data(), n, zeros.hash(), n);
    ASSERT_NE(Find(cache, ones), nullptr);
    EXPECT_EQ(*Find(cache, ones), n);
    // A key one byte shorter or with its last byte changed is another key.
    if (n > 0) {
      std::string other = s;
      other.back() = 'z';
      EXPECT_FALSE(SameBytes(zeros.data(), Key(other).data(), n));
      EXPECT_EQ(Find(cache, Key(other)), nullptr);
    }
  }
  EXPECT_EQ(cache.size(), 18u);
}

// Long keys' bytes past their eighth lie in one array, 16 MB at most: the
// keys beyond it are not kept, and those kept are found whole.
TEST(WordCache, KeepsLongKeysUpToTheirRoom) {
  WordCache<std::uint32_t> cache;
  cache.RaiseLimit(1'000'000);
  const auto key = [](std::uint32_t i) {
    std::string s(WordCache<std::uint32_t>::kMaxKey, 'a');
    for (std::size_t b = 0; b < s.size(); ++b) s[b] = static_cast<char>('a' + (i >> (b % 24)) % 16);
    std::memcpy(s.data() + s.size() - 4, &i, 4);  // distinct past the eighth byte only
    return Key(s);
  };
  const std::uint32_t count = (std::uint32_t{1} << 24) / (WordCache<std::uint32_t>::kMaxKey - 8) + 100;
  for (std::uint32_t i = 0; i < count; ++i) {
    const Key k = key(i);
    cache.Insert(k.data(), k.size, k.hash(), i);
  }
  const std::size_t kept = cache.size();
  EXPECT_LT(kept, count);
  EXPECT_GT(kept, count - 200);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t* found = Find(cache, key(i));
    ASSERT_EQ(found != nullptr, i < kept) << i;
    if (found != nullptr) {
      ASSERT_EQ(*found, i);
    }
  }
}

TEST(WordCache, TakesNoKeyBeyondItsLimit) {
  WordCache<std::uint32_t> cache;
  const auto key = [](int i) { return Key("word" + std::to_string(i)); };
  const auto insert = [&](int i) {
    const Key k = key(i);
    cache.Insert(k.data(), k.size, k.hash(), static_cast<std::uint32_t>(i));
  };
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
  EXPECT_EQ(*Find(cache, key(0)), 0u);
  EXPECT_EQ(*Find(cache, key(3)), 3u);
  EXPECT_EQ(Find(cache, key(4)), nullptr);
  // A key longer than a record can tell is not kept.
  const Key long_key(std::string(WordCache<std::uint32_t>::kMaxKey + 1, 'x'));
  cache.RaiseLimit(100);
  cache.Insert(long_key.data(), long_key.size, long_key.hash(), 1);
  EXPECT_EQ(Find(cache, long_key), nullptr);
}

}  // namespace
}  // namespace formatter::internal
