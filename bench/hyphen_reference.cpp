// Checks the formatter's Liang code against libhyphen, a second reader of
// the same pattern files: every distinct word of a text in code page 1251
// (Cyrillic-only and Latin-only letter runs) is hyphenated by both, and the
// words on which they differ are listed.
//
//   hyphen_reference TEXT_1251 [PATTERN_DIR]   (default /usr/share/hyphen)
//
// libhyphen reads hyph_ru_RU.dic in its own KOI8-R, so the words are given
// to it in KOI8-R; hyph_en_US.dic is read as it stands. Both get the same
// least letters on each side (2 and 2 for Russian, 2 and 3 for English).
#include <hyphen.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "formatter/hyphenation.h"

namespace {

// 1251 small Cyrillic letter (E0..FF, B8) as KOI8-R.
unsigned char ToKoi8(unsigned char b) {
  static const char kOrder[] = "\xc1\xc2\xd7\xc7\xc4\xc5\xd6\xda\xc9\xca\xcb\xcc\xcd\xce\xcf\xd0"
                               "\xd2\xd3\xd4\xd5\xc6\xc8\xc3\xde\xdb\xdd\xdf\xd9\xd8\xdc\xc0\xd1";
  if (b == 0xB8) return 0xA3;
  return static_cast<unsigned char>(kOrder[b - 0xE0]);
}

unsigned char Lower1251(unsigned char b) {
  if (b >= 0xC0 && b <= 0xDF) return static_cast<unsigned char>(b + 32);
  if (b == 0xA8) return 0xB8;
  if (b >= 'A' && b <= 'Z') return static_cast<unsigned char>(b + 32);
  return b;
}
bool IsCyr(unsigned char b) { return b >= 0xC0 || b == 0xA8 || b == 0xB8; }
bool IsLat(unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

std::string Marked(const std::string& word, const std::vector<std::uint8_t>& breaks) {
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (breaks[i]) out += '-';
    out += word[i];
  }
  return out;
}

std::vector<std::uint8_t> Reference(HyphenDict* dict, const std::string& word, bool koi8,
                                    int left, int right) {
  std::string given = word;
  if (koi8) {
    for (char& c : given) c = static_cast<char>(ToKoi8(static_cast<unsigned char>(c)));
  }
  std::vector<char> hyphens(given.size() + 5, '0');
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  hnj_hyphen_hyphenate2(dict, given.c_str(), static_cast<int>(given.size()), hyphens.data(), nullptr,
                        &rep, &pos, &cut);
  std::vector<std::uint8_t> breaks(word.size(), 0);
  // hyphens[i] odd: a break after letter i.
  for (std::size_t i = 0; i + 1 < word.size(); ++i) {
    const int before = static_cast<int>(i) + 1;
    if ((hyphens[i] & 1) && before >= left && static_cast<int>(word.size()) - before >= right) {
      breaks[i + 1] = 1;
    }
  }
  return breaks;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hyphen_reference TEXT_1251 [PATTERN_DIR]\n");
    return 2;
  }
  const std::string dir = argc > 2 ? argv[2] : "/usr/share/hyphen";
  HyphenDict* ru = hnj_hyphen_load((dir + "/hyph_ru_RU.dic").c_str());
  HyphenDict* en = hnj_hyphen_load((dir + "/hyph_en_US.dic").c_str());
  if (ru == nullptr || en == nullptr) {
    std::fprintf(stderr, "libhyphen cannot load the patterns in %s\n", dir.c_str());
    return 1;
  }
  const formatter::Hyphenator ours = formatter::Hyphenator::BuiltIn();
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> cyr, lat;
  std::string word;
  int script = 0;  // 1 Cyrillic, 2 Latin
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const auto b = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    const int s = IsCyr(b) ? 1 : IsLat(b) ? 2 : 0;
    if (s != 0 && (script == 0 || s == script)) {
      word += static_cast<char>(Lower1251(b));
      script = s;
      continue;
    }
    if (!word.empty() && (s == 0 || s != script)) {
      // a run of one script, ended by a non-letter (mixed runs are dropped)
      if (s == 0) (script == 1 ? cyr : lat).insert(word);
      word.clear();
      script = 0;
      while (i < text.size() && (IsCyr(static_cast<unsigned char>(text[i])) ||
                                 IsLat(static_cast<unsigned char>(text[i])))) {
        ++i;
      }
    }
  }
  int mismatches = 0;
  int points = 0;
  struct Language {
    const std::set<std::string>* words;
    HyphenDict* dict;
    const char* name;
  };
  for (const Language& language : {Language{&cyr, ru, "Russian"}, Language{&lat, en, "English"}}) {
    const auto* set = language.words;
    HyphenDict* dict = language.dict;
    const char* set_name = language.name;
    const formatter::PatternSet& p = set == &cyr ? ours.russian() : ours.english();
    int words = 0;
    for (const std::string& w : *set) {
      std::vector<std::uint8_t> mine(w.size());
      p.FindBreaks(reinterpret_cast<const std::uint8_t*>(w.data()), w.size(), mine.data());
      const std::vector<std::uint8_t> ref =
          Reference(dict, w, set == &cyr, p.left_min(), p.right_min());
      ++words;
      for (const auto v : mine) points += v;
      if (mine != ref) {
        if (++mismatches <= 20) {
          std::printf("differs: ours %s, libhyphen %s\n", Marked(w, mine).c_str(),
                      Marked(w, ref).c_str());
        }
      }
    }
    std::printf("%s: %d distinct words\n", set_name, words);
  }
  std::printf("break points found: %d; words where the two readers differ: %d\n", points, mismatches);
  hnj_hyphen_free(ru);
  hnj_hyphen_free(en);
  return mismatches == 0 ? 0 : 1;
}
