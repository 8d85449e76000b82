// Reads two containers of one book, one laid out by line breaking and one in
// typeset mode ("/t"), and reports beside each other what a reader of the
// phone's screen sees of the layout:
//   hyphens            hyphens added inside words at line ends
//   rejected           of them, at points the hyphenation patterns reject,
//                      outside words longer than the line (and inside them)
//   closing at start   lines that start with closing punctuation
//   one-letter at end  full lines that end with a one-letter word (в к с у о и а я & § №)
//   dash at start      lines that start with a spaced dash
//   hyphen runs        runs of three or more lines in a row ending in an added hyphen
//   end fragments      paragraphs' last lines that hold only the last one to
//                      three letters of a broken word (and signs after them)
//   no vowel           hyphens outside words longer than the line that
//                      leave a part without a vowel ("пь-|ёт")
//   opening at end     lines that end with a run of opening brackets or
//                      quotes only (a straight quote where the quotes
//                      before it on the line are even)
//   one-letter, long   one-letter words at the end of a line (full or not)
//                      before a line that is one run cut for its length
// Lines are taken as continuing a paragraph where the line before them is
// full (typeset mode leaves a free column on a paragraph's last line, and
// line breaking fills a paragraph's last line with spaces unless it is
// exactly full): a paragraph may open with a closing sign or a dash.
//   extra per line     added spaces per justified line (mean)
//   3-space gaps       justified lines with a gap of 3 or more spaces
// and checks the targets of typeset mode on the second container.
//
//   typeset_check SOURCE_1251 PLAIN.sqz TYPESET.sqz WIDTH CODE_PAGE(866|1251) NAME [MOST_WIDE]
//
// MOST_WIDE: the most share of justified lines with a 3-space gap that /t
// may have, in percent as the table shows it (to a tenth); without it, 15 at
// width 25 and no bound at other widths.
// The source text tells a word's own hyphen ("кто-нибудь") from an added one.
// Exit code 0 when every target holds, 1 when one fails, 2 on bad input.
//
//   typeset_check --set SOURCE_1251 WIDTH [NAME=VALUE...]
//
// sets the source in this process as "Paginor SOURCE x.sqz /r 2 /p 0 /l WIDTH
// /t" does (paragraphs joined, lines in 866), with the penalties of
// TypesetPenalties that the arguments name changed, and prints one row of the
// /t figures (bench/typeset_sweep.sh makes a table of them): a way to try
// penalties without building Paginor again.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "formatter/hyphenation.h"
#include "formatter/join_lines.h"
#include "formatter/typeset.h"
#include "formatter/typeset_parallel.h"
#include "viewer/container.h"
#include "viewer/text_decode.h"

namespace {

// One byte of the screen as code page 1251 (letters and signs of print).
std::uint8_t To1251(std::uint8_t b, viewer::CodePage cp) {
  const char32_t c = viewer::ByteToUnicode(b, cp);
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  if (c >= 0x410 && c <= 0x44F) return static_cast<std::uint8_t>(0xC0 + (c - 0x410));
  switch (c) {
    case 0x401: return 0xA8;
    case 0x451: return 0xB8;
    case 0x2014: return 0x97;
    case 0x2013: return 0x96;
    case 0xAB: return 0xAB;
    case 0xBB: return 0xBB;
    case 0x2026: return 0x85;
    case 0x201C: return 0x93;
    case 0x201D: return 0x94;
    case 0x201E: return 0x84;
    case 0x2116: return 0xB9;
    case 0xA7: return 0xA7;
    default: return 0x7F;  // no sign the rules name
  }
}

bool IsRussian(std::uint8_t b) { return b >= 0xC0 || b == 0xA8 || b == 0xB8; }
bool IsLatin(std::uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }
bool IsLetter(std::uint8_t b) { return IsRussian(b) || IsLatin(b); }
std::uint8_t Lower(std::uint8_t b) {
  if (b >= 0xC0 && b <= 0xDF) return static_cast<std::uint8_t>(b + 32);
  if (b == 0xA8) return 0xB8;
  if (b >= 'A' && b <= 'Z') return static_cast<std::uint8_t>(b + 32);
  return b;
}
std::string LowerWord(const std::string& s) {
  std::string out;
  for (const char c : s) out += static_cast<char>(Lower(static_cast<std::uint8_t>(c)));
  return out;
}
bool IsClosing(std::uint8_t b) {
  for (const std::uint8_t c : {'.', ',', ';', ':', '!', '?', ')', ']'}) {
    if (b == c) return true;
  }
  return b == 0x85 || b == 0xBB || b == 0x93 || b == 0x94;
}
bool IsVowel(std::uint8_t b) {
  for (const std::uint8_t v : {0xE0, 0xE5, 0xB8, 0xE8, 0xEE, 0xF3, 0xFB, 0xFD, 0xFE, 0xFF}) {
    if (b == v) return true;
  }
  return b == 'a' || b == 'e' || b == 'i' || b == 'o' || b == 'u' || b == 'y';
}
bool HasVowel(const std::string& s) {
  for (const char c : s) {
    if (IsVowel(static_cast<std::uint8_t>(c))) return true;
  }
  return false;
}
// ( [ « „ and the straight quote.
bool IsOpening(std::uint8_t b) { return b == '(' || b == '[' || b == 0xAB || b == 0x84 || b == '"'; }
bool IsDash(const std::string& token) {
  return token == "-" || token == "--" || token == "\x97" || token == "\x96";
}

struct Figures {
  long lines = 0, hyphens = 0, rejected = 0, rejected_long = 0, closing_start = 0,
       one_letter_end = 0, dash_start = 0, justified = 0, extra = 0;
  // Justified lines with a gap of at least 3, 4, 6 and 10 spaces.
  long wide_gap = 0, gap_4 = 0, gap_6 = 0, gap_10 = 0;
  long not_full = 0;  // lines with a free column at their end
  long hyphen_runs = 0, end_fragments = 0;
  long no_vowel = 0, opening_end = 0, one_letter_before_long = 0;
};

Figures Measure(const std::vector<std::string>& lines, std::size_t width,
                const std::set<std::string>& compounds, const formatter::Hyphenator& h) {
  Figures f;
  f.lines = static_cast<long>(lines.size());
  std::vector<bool> added(lines.size(), false);  // the line ends in an added hyphen
  static const std::set<std::string> kOneLetter = {"\xe2", "\xea", "\xf1", "\xf3", "\xee", "\xe8",
                                                   "\xe0", "\xff", "&", "\xa7", "\xb9"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    const auto u = [&](std::size_t k) { return static_cast<std::uint8_t>(l[k]); };
    const std::size_t end = l.find_last_not_of(' ');
    if (end == std::string::npos) continue;
    const std::size_t start = l.find_first_not_of(' ');
    // Closing punctuation, or a straight quote that stands apart, at the start.
    // Only where the line before is full and so continues into this one: a
    // paragraph's last line keeps a free column.
    const bool continues = i > 0 && lines[i - 1].back() != ' ';
    const bool quote_apart = l[start] == '"' && (start + 1 == l.size() || l[start + 1] == ' ');
    // A sign that begins a word (".deb", ",5") is part of the word.
    const bool sign = IsClosing(u(start)) &&
                      (start + 1 == l.size() || !(IsLetter(u(start + 1)) || (u(start + 1) >= '0' && u(start + 1) <= '9')));
    if (continues && (sign || quote_apart)) ++f.closing_start;
    // A spaced dash at the start of a line that continues a paragraph (the
    // line before is full: a paragraph's last line is filled with spaces).
    const std::size_t first_end = l.find(' ', start);
    const std::string first_token = l.substr(start, first_end == std::string::npos ? std::string::npos : first_end - start);
    if (continues && first_end != std::string::npos && IsDash(first_token)) {
      ++f.dash_start;
    }
    // A one-letter word ending a line that a next line continues.
    const std::size_t last_space = l.rfind(' ', end);
    const std::string last_token = LowerWord(l.substr(last_space == std::string::npos ? 0 : last_space + 1, end + 1 - (last_space == std::string::npos ? 0 : last_space + 1)));
    if (end + 1 == width && kOneLetter.count(last_token) != 0) ++f.one_letter_end;
    if (kOneLetter.count(last_token) != 0 && i + 1 < lines.size()) {
      const std::string& next = lines[i + 1];
      const std::size_t next_end = next.find_last_not_of(' ');
      if (next_end != std::string::npos && next[0] != ' ' && next.find(' ') > next_end &&
          (next_end + 1 == width || next[next_end] == '-')) {
        ++f.one_letter_before_long;
      }
    }
    if (i + 1 < lines.size()) {
      const std::size_t run_at = last_space == std::string::npos ? 0 : last_space + 1;
      bool only_opening = true;
      for (std::size_t k = run_at; k <= end; ++k) only_opening = only_opening && IsOpening(u(k));
      long quotes = 0;
      for (std::size_t k = 0; k < run_at; ++k) quotes += l[k] == '"';
      if (only_opening && (l[end] != '"' || quotes % 2 == 0)) ++f.opening_end;
    }
    f.not_full += end + 1 < width ? 1 : 0;
    // Justified: full, with gaps between words.
    if (end + 1 == width) {
      long spaces = 0, gaps = 0, run = 0;
      long widest = 0;
      for (std::size_t k = start; k <= end; ++k) {
        if (l[k] == ' ') {
          ++run;
          continue;
        }
        if (run > 0) {
          ++gaps;
          spaces += run;
          widest = std::max(widest, run);
        }
        run = 0;
      }
      if (gaps > 0) {
        ++f.justified;
        f.extra += spaces - gaps;
        f.wide_gap += widest >= 3 ? 1 : 0;
        f.gap_4 += widest >= 4 ? 1 : 0;
        f.gap_6 += widest >= 6 ? 1 : 0;
        f.gap_10 += widest >= 10 ? 1 : 0;
      }
    }
    // An added hyphen: a letter and "-" end the line, a letter begins the next.
    if (end + 1 != width || l[end] != '-' || end == 0 || !IsLetter(u(end - 1)) || i + 1 == lines.size()) {
      continue;
    }
    const std::string& next = lines[i + 1];
    if (next.empty() || !IsLetter(static_cast<std::uint8_t>(next[0]))) continue;
    std::size_t left_at = end;
    while (left_at > 0 && IsLetter(u(left_at - 1))) --left_at;
    const std::string left = LowerWord(l.substr(left_at, end - left_at));
    std::size_t right_len = 0;
    while (right_len < next.size() && IsLetter(static_cast<std::uint8_t>(next[right_len]))) ++right_len;
    const std::string right = LowerWord(next.substr(0, right_len));
    if (compounds.count(left + "-" + right) != 0) continue;  // the word's own hyphen
    ++f.hyphens;
    added[i] = true;
    const std::string word = left + right;
    // Longer than the line: it fills a whole line, or runs on into the next
    // line's hyphen.
    // The run between spaces that the hyphen cuts (a word with its signs, a
    // web address, ...), as long as the line or longer.
    const std::size_t run_left = end - (l.rfind(' ', end) == std::string::npos ? 0 : l.rfind(' ', end) + 1);
    const std::size_t run_right = std::min(next.find(' '), next.size());
    // A next line of one run only may go on into the line after it (a cut
    // between signs adds no hyphen).
    bool next_one_run = next.find_last_not_of(' ') + 1 == run_right;
    if (next_one_run) {  // and not a plain word's end with its signs ("ло.")
      std::size_t k = right_len;
      while (k < run_right && IsClosing(static_cast<std::uint8_t>(next[k]))) ++k;
      next_one_run = k < run_right;
    }
    const bool long_word = left_at == 0 || run_left + run_right >= width || next_one_run || word.size() > width;
    if (!long_word && (!HasVowel(left) || !HasVowel(right))) {
      ++f.no_vowel;
      if (std::getenv("TYPESET_CHECK_LIST") != nullptr) std::fprintf(stderr, "no vowel: %s|%s\n", l.c_str(), next.c_str());
    }
    bool russian = true, latin = true;
    for (const char c : word) {
      russian = russian && IsRussian(static_cast<std::uint8_t>(c));
      latin = latin && IsLatin(static_cast<std::uint8_t>(c));
    }
    bool valid = false;
    if ((russian || latin) && word.size() <= formatter::kMaxPatternWord) {
      std::vector<std::uint8_t> breaks(word.size());
      (russian ? h.russian() : h.english())
          .FindBreaks(reinterpret_cast<const std::uint8_t*>(word.data()), word.size(), breaks.data());
      valid = breaks[left.size()] != 0;
    }
    if (!valid) {
      ++(long_word ? f.rejected_long : f.rejected);
      if (std::getenv("TYPESET_CHECK_LIST") != nullptr) {
        std::fprintf(stderr, "rejected%s: %s|%s\n", long_word ? " (long)" : "", l.c_str(), next.c_str());
      }
    }
  }
  // Runs of three or more lines in a row that end in an added hyphen, and
  // paragraphs' last lines (not full) that hold only the two or three
  // letters that end a broken word, with the signs after them.
  long run = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    run = added[i] ? run + 1 : 0;
    if (run == 3) ++f.hyphen_runs;
    if (i == 0 || !added[i - 1]) continue;
    const std::string& l = lines[i];
    const std::size_t end = l.find_last_not_of(' ');
    if (end == std::string::npos || end + 1 == width) continue;
    std::size_t letters = 0;
    while (letters <= end && IsLetter(static_cast<std::uint8_t>(l[letters]))) ++letters;
    std::size_t k = letters;
    while (k <= end && IsClosing(static_cast<std::uint8_t>(l[k]))) ++k;
    if (k == end + 1 && letters >= 1 && letters <= 3) ++f.end_fragments;
  }
  return f;
}

std::vector<std::string> ScreenLines(const std::vector<std::uint8_t>& text, std::size_t width, viewer::CodePage cp) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i + width <= text.size(); i += width) {
    std::string l;
    for (std::size_t k = 0; k < width; ++k) l += static_cast<char>(To1251(text[i + k], cp));
    lines.push_back(l);
  }
  return lines;
}

std::vector<std::string> ScreenLines(const std::string& path, std::size_t width, viewer::CodePage cp) {
  return ScreenLines(viewer::ParseContainer(viewer::ReadWholeFile(path)).text, width, cp);
}

// Words of the source with a hyphen of their own, as "left-right" pairs of
// the letters around each hyphen, in small letters.
std::set<std::string> Compounds(const std::string& path) {
  const std::vector<std::uint8_t> text = viewer::ReadWholeFile(path);
  std::set<std::string> out;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] != '-' || !IsLetter(text[i - 1]) || !IsLetter(text[i + 1])) continue;
    std::size_t b = i, e = i + 1;
    while (b > 0 && IsLetter(text[b - 1])) --b;
    while (e < text.size() && IsLetter(text[e])) ++e;
    std::string left(text.begin() + static_cast<std::ptrdiff_t>(b), text.begin() + static_cast<std::ptrdiff_t>(i));
    std::string right(text.begin() + static_cast<std::ptrdiff_t>(i + 1), text.begin() + static_cast<std::ptrdiff_t>(e));
    out.insert(LowerWord(left) + "-" + LowerWord(right));
  }
  return out;
}

// Sets penalty NAME to VALUE; false for a name TypesetPenalties lacks or a
// value that is no whole number.
bool SetPenalty(formatter::TypesetPenalties& p, const std::string& arg) {
  const std::size_t eq = arg.find('=');
  if (eq == std::string::npos) return false;
  const std::string name = arg.substr(0, eq);
  char* end = nullptr;
  const long long value = std::strtoll(arg.c_str() + eq + 1, &end, 10);
  if (end == arg.c_str() + eq + 1 || *end != '\0') return false;
  const std::pair<const char*, std::int64_t*> fields[] = {
      {"hyphen", &p.hyphen},
      {"consecutive_hyphens", &p.consecutive_hyphens},
      {"third_hyphen", &p.third_hyphen},
      {"short_word_at_end", &p.short_word_at_end},
      {"full_last_line", &p.full_last_line},
      {"hyphen_before_last", &p.hyphen_before_last},
      {"lone_fragment", &p.lone_fragment},
      {"wide_gap", &p.wide_gap},
      {"forbidden", &p.forbidden},
  };
  for (const auto& [field, at] : fields) {
    if (name == field) {
      *at = value;
      return true;
    }
  }
  return false;
}

// The --set mode: the /t figures of the source at the width with the
// penalties given, as one row of a table.
int SetAndMeasure(int argc, char** argv) {
  const std::size_t width = static_cast<std::size_t>(std::atoi(argv[3]));
  formatter::TypesetPenalties penalties;
  for (int i = 4; i < argc; ++i) {
    if (!SetPenalty(penalties, argv[i])) {
      std::fprintf(stderr, "typeset_check: not a penalty: %s\n", argv[i]);
      return 2;
    }
  }
  if (width < 3) {
    std::fprintf(stderr, "typeset_check: bad width\n");
    return 2;
  }
  const formatter::Hyphenator h = formatter::Hyphenator::BuiltIn();
  const std::vector<std::uint8_t> source = viewer::ReadWholeFile(argv[2]);
  formatter::NoProgress quiet;
  const std::vector<std::uint8_t> joined = formatter::JoinLines(source, 0, quiet);
  const std::vector<std::uint8_t> lines = formatter::TypesetInRanges(
      joined, static_cast<std::int32_t>(width), formatter::TypesetCodePage::k1251To866, h, quiet,
      std::max(1u, std::thread::hardware_concurrency()), penalties);
  const std::vector<std::string> screen = ScreenLines(lines, width, viewer::CodePage::k866);
  // The lines themselves, in 1251, one a line, for a look at them.
  if (const char* dump = std::getenv("TYPESET_CHECK_LINES")) {
    if (std::FILE* f = std::fopen(dump, "wb")) {
      for (const std::string& l : screen) std::fprintf(f, "|%s|\n", l.c_str());
      std::fclose(f);
    }
  }
  const Figures t = Measure(screen, width, Compounds(argv[2]), h);
  const auto pct = [](long a, long b) { return b == 0 ? 0.0 : 100.0 * static_cast<double>(a) / static_cast<double>(b); };
  // lines, lines not full, hyphens, runs, fragments, breaks of the targets'
  // rules, justified lines, mean extra spaces, lines with 3+ gaps (% and
  // count), with 4+, 6+ and 10+ gaps.
  std::printf("%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%.3f\t%.3f\t%ld\t%ld\t%ld\t%ld\n", t.lines, t.not_full, t.hyphens,
              t.hyphen_runs, t.end_fragments,
              t.rejected + t.closing_start + t.one_letter_end + t.dash_start + t.no_vowel + t.opening_end +
                  t.one_letter_before_long,
              t.justified, t.justified == 0 ? 0.0 : static_cast<double>(t.extra) / static_cast<double>(t.justified),
              pct(t.wide_gap, t.justified), t.wide_gap, t.gap_4, t.gap_6, t.gap_10);
  return 0;
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc >= 4 && std::strcmp(argv[1], "--set") == 0) return SetAndMeasure(argc, argv);
  if (argc != 7 && argc != 8) {
    std::fprintf(stderr, "usage: typeset_check SOURCE_1251 PLAIN.sqz TYPESET.sqz WIDTH 866|1251 NAME [MOST_WIDE]\n"
                         "       typeset_check --set SOURCE_1251 WIDTH [NAME=VALUE...]\n");
    return 2;
  }
  const std::size_t width = static_cast<std::size_t>(std::atoi(argv[4]));
  const std::optional<viewer::CodePage> cp = viewer::ParseCodePage(argv[5]);
  // Below 0: no bound.
  char* most_end = nullptr;
  const double most_wide = argc == 8 ? std::strtod(argv[7], &most_end) : width == 25 ? 15.0 : -1.0;
  if (width < 3 || !cp || (argc == 8 && (most_end == argv[7] || *most_end != '\0' || most_wide < 0))) {
    std::fprintf(stderr, "typeset_check: bad width, code page or share\n");
    return 2;
  }
  const formatter::Hyphenator h = formatter::Hyphenator::BuiltIn();
  const std::set<std::string> compounds = Compounds(argv[1]);
  const Figures d = Measure(ScreenLines(argv[2], width, *cp), width, compounds, h);
  const Figures t = Measure(ScreenLines(argv[3], width, *cp), width, compounds, h);
  const auto pct = [](long a, long b) { return b == 0 ? 0.0 : 100.0 * static_cast<double>(a) / static_cast<double>(b); };
  const auto mean = [](long a, long b) { return b == 0 ? 0.0 : static_cast<double>(a) / static_cast<double>(b); };
  std::printf("| %s, width %zu | line breaking | /t | target for /t |\n|---|---:|---:|---|\n", argv[6], width);
  std::printf("| lines | %ld | %ld | |\n", d.lines, t.lines);
  std::printf("| hyphens | %ld (%.1f%% of lines) | %ld (%.1f%% of lines) | |\n", d.hyphens, pct(d.hyphens, d.lines), t.hyphens, pct(t.hyphens, t.lines));
  std::printf("| hyphens at rejected points | %ld (%.0f%%) | %ld | 0 |\n", d.rejected, pct(d.rejected, d.hyphens), t.rejected);
  std::printf("| the same, in words longer than the line | %ld | %ld | allowed |\n", d.rejected_long, t.rejected_long);
  std::printf("| runs of 3+ hyphenated lines | %ld | %ld | |\n", d.hyphen_runs, t.hyphen_runs);
  std::printf("| paragraph ends of a 2-3 letter fragment | %ld | %ld | |\n", d.end_fragments, t.end_fragments);
  std::printf("| lines starting with closing punctuation | %ld (1 in %.0f) | %ld | 0 |\n", d.closing_start, d.closing_start ? static_cast<double>(d.lines) / static_cast<double>(d.closing_start) : 0.0, t.closing_start);
  std::printf("| one-letter words at line ends | %ld (1 in %.0f) | %ld | 0 |\n", d.one_letter_end, d.one_letter_end ? static_cast<double>(d.lines) / static_cast<double>(d.one_letter_end) : 0.0, t.one_letter_end);
  std::printf("| spaced dashes at line starts | %ld | %ld | 0 |\n", d.dash_start, t.dash_start);
  std::printf("| hyphens leaving a part without a vowel | %ld | %ld | 0 |\n", d.no_vowel, t.no_vowel);
  std::printf("| opening brackets or quotes at line ends | %ld | %ld | 0 |\n", d.opening_end, t.opening_end);
  std::printf("| one-letter words before a word cut for its length | %ld | %ld | 0 |\n", d.one_letter_before_long, t.one_letter_before_long);
  std::printf("| justified lines | %ld | %ld | |\n", d.justified, t.justified);
  std::printf("| mean extra spaces per justified line | %.2f | %.2f | |\n", mean(d.extra, d.justified), mean(t.extra, t.justified));
  const double wide_t = pct(t.wide_gap, t.justified);
  char wide_target[32] = "";
  if (most_wide >= 0) std::snprintf(wide_target, sizeof wide_target, "at most %.1f%%", most_wide);
  std::printf("| justified lines with a gap of 3+ spaces | %.1f%% | %.1f%% | %s |\n", pct(d.wide_gap, d.justified), wide_t, wide_target);
  // The share as shown, to a tenth, against the bound.
  const bool wide_ok = most_wide < 0 || std::round(wide_t * 10.0) <= std::round(most_wide * 10.0);
  const bool ok = t.rejected == 0 && t.closing_start == 0 && t.one_letter_end == 0 && t.dash_start == 0 &&
                  t.no_vowel == 0 && t.opening_end == 0 && t.one_letter_before_long == 0 && wide_ok;
  std::printf("\ntargets: %s\n\n", ok ? "all met" : "NOT MET");
  return ok ? 0 : 1;
} catch (const std::exception& e) {
  std::fprintf(stderr, "typeset_check: %s\n", e.what());
  return 2;
}
