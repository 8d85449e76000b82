// Build-time tool: turns hyphenation pattern files in the libhyphen ".dic"
// form (first line the character set, then LEFTHYPHENMIN / RIGHTHYPHENMIN
// lines, then one Liang pattern per line, "%" lines being comments) into
// C++ headers that compile the patterns into the formatter.
//
//   make_hyphen_tables TABLES.inc PATTERNS.inc RUSSIAN.dic ENGLISH.dic
//
// TABLES.inc holds each language's finished trie (PatternTables), built by
// the formatter's own PatternSet from the pattern text, so the tables a run
// points at are those the text gives; PATTERNS.inc holds the text itself,
// for the tests that check the two agree.
//
// The patterns are written in one alphabet whatever the file's character set:
// the small letters of code page 1251 (Cyrillic E0..FF, ё B8) and Latin a..z,
// "." for a word's edge, digits for the inter-letter values. The character
// set named on the first line is converted explicitly (KOI8-R for the Russian
// file of hyphen-ru, UTF-8 for hyphen-en-us): read as the wrong one, the
// patterns would silently give wrong points. Patterns holding anything else
// (the English file's ligatures and apostrophes, the Russian file's list of
// hyphenated words after its "%" line, whose "-" no word matches) are left
// out: no word the formatter hyphenates could match them.
//
// A missing file gives an empty table and a warning; the formatter then
// refuses typeset mode with a clear report instead of hyphenating wrongly.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "formatter/error.h"
#include "formatter/hyphenation.h"

namespace {

// KOI8-R C0..DF: the small Cyrillic letters in KOI8-R's order, as 1251 bytes
// (E0 а ... FF я). E0..FF are the capitals in the same order.
constexpr unsigned char kKoi8Small[32] = {
    0xFE, 0xE0, 0xE1, 0xF6, 0xE4, 0xE5, 0xF4, 0xE3, 0xF5, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE,
    0xEF, 0xFF, 0xF0, 0xF1, 0xF2, 0xF3, 0xE6, 0xE2, 0xFC, 0xFB, 0xE7, 0xF8, 0xFD, 0xF9, 0xF7, 0xFA};

// One character of the file as a 1251 small letter, or nullopt.
std::optional<unsigned char> FromKoi8(unsigned char b) {
  if (b >= 0xC0 && b <= 0xDF) return kKoi8Small[b - 0xC0];
  if (b >= 0xE0) return kKoi8Small[b - 0xE0];
  if (b == 0xA3 || b == 0xB3) return 0xB8;  // ё Ё
  return std::nullopt;
}

std::optional<unsigned char> FromCodePoint(std::uint32_t c) {
  if (c >= 0x430 && c <= 0x44F) return static_cast<unsigned char>(0xE0 + (c - 0x430));
  if (c >= 0x410 && c <= 0x42F) return static_cast<unsigned char>(0xE0 + (c - 0x410));
  if (c == 0x451 || c == 0x401) return 0xB8;
  return std::nullopt;
}

struct Table {
  int left_min = 2;
  int right_min = 2;
  std::vector<std::string> patterns;
  bool found = false;
};

// The line in the table's alphabet, or nullopt when it holds any other character.
std::optional<std::string> Convert(const std::string& line, bool utf8) {
  std::string out;
  for (std::size_t i = 0; i < line.size();) {
    const auto b = static_cast<unsigned char>(line[i]);
    if (b < 0x80) {
      if ((b >= '0' && b <= '9') || b == '.' || (b >= 'a' && b <= 'z')) {
        out += static_cast<char>(b);
      } else if (b >= 'A' && b <= 'Z') {
        out += static_cast<char>(b + 32);
      } else {
        return std::nullopt;
      }
      ++i;
      continue;
    }
    std::optional<unsigned char> letter;
    if (utf8) {
      if ((b & 0xE0) == 0xC0 && i + 1 < line.size()) {
        const std::uint32_t c = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(line[i + 1]) & 0x3Fu);
        letter = FromCodePoint(c);
        i += 2;
      } else {
        return std::nullopt;
      }
    } else {
      letter = FromKoi8(b);
      ++i;
    }
    if (!letter) return std::nullopt;
    out += static_cast<char>(*letter);
  }
  return out;
}

Table Read(const std::string& path) {
  Table table;
  std::ifstream in(path, std::ios::binary);
  if (!in) return table;
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  bool utf8 = false;
  if (line == "UTF-8") {
    utf8 = true;
  } else if (line != "KOI8-R") {
    std::cerr << path << ": character set '" << line << "' is not read by this tool\n";
    return table;
  }
  table.found = true;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.pop_back();
    }
    if (line.empty() || line[0] == '%') continue;
    if (line.rfind("LEFTHYPHENMIN ", 0) == 0) {
      table.left_min = std::stoi(line.substr(14));
      continue;
    }
    if (line.rfind("RIGHTHYPHENMIN ", 0) == 0) {
      table.right_min = std::stoi(line.substr(15));
      continue;
    }
    if (const std::optional<std::string> p = Convert(line, utf8)) table.patterns.push_back(*p);
  }
  return table;
}

// A C string literal of the patterns, "\n" after each; bytes above 127 as
// three-digit octal escapes, which cannot swallow a following digit.
std::string Literal(const std::vector<std::string>& patterns) {
  std::ostringstream out;
  out << "\n    \"";
  std::size_t column = 0;
  for (const std::string& p : patterns) {
    for (const char ch : p) {
      const auto b = static_cast<unsigned char>(ch);
      if (b >= 0x80) {
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\%03o", b);
        out << esc;
      } else {
        out << ch;
      }
    }
    out << "\\n";
    column += p.size() + 2;
    if (column > 60) {
      out << "\"\n    \"";
      column = 0;
    }
  }
  out << "\"";
  return out.str();
}

std::string Text(const std::vector<std::string>& patterns) {
  std::string text;
  for (const std::string& p : patterns) text += p + '\n';
  return text;
}

void EmitHeader(std::ostream& out, const char* name, const Table& t, const std::string& source) {
  const std::string base = source.substr(source.find_last_of('/') + 1);
  out << "// " << name << ": " << t.patterns.size() << " patterns from " << base << "\n";
  out << "inline constexpr bool k" << name << "Found = " << (t.found ? "true" : "false") << ";\n";
  out << "inline constexpr int k" << name << "LeftMin = " << t.left_min << ";\n";
  out << "inline constexpr int k" << name << "RightMin = " << t.right_min << ";\n";
}

void EmitPatterns(std::ostream& out, const char* name, const Table& t, const std::string& source) {
  EmitHeader(out, name, t, source);
  out << "inline constexpr char k" << name << "Patterns[] =" << Literal(t.patterns) << ";\n\n";
}

// Numbers, `per_line` a line.
template <typename T, typename Print>
void EmitArray(std::ostream& out, const char* type, const std::string& name, std::span<const T> items,
               std::size_t per_line, Print print) {
  out << "inline constexpr " << type << " " << name << "[] = {";
  for (std::size_t i = 0; i < items.size(); ++i) {
    out << (i % per_line == 0 ? "\n    " : " ");
    print(items[i]);
    out << ",";
  }
  out << "};\n";
}

void EmitTables(std::ostream& out, const char* name, const Table& t, const std::string& source) {
  const formatter::PatternSet set(Text(t.patterns), t.left_min, t.right_min);
  const formatter::PatternTables& tables = set.tables();
  const std::string k = std::string("k") + name;
  EmitHeader(out, name, t, source);
  out << "// " << tables.slots.size() << " slots, " << tables.values.size() / tables.value_width
      << " rows of values\n";
  const auto slot = [&](const formatter::PatternSlot& s) {
    out << "{" << s.base << ", " << s.values << ", " << unsigned{s.check} << ", 0}";
  };
  EmitArray(out, "formatter::PatternSlot", k + "Slots", tables.slots, 6, slot);
  EmitArray(out, "std::uint8_t", k + "Values", tables.values, 16,
            [&](std::uint8_t v) { out << unsigned{v}; });
  EmitArray(out, "formatter::PatternSlot", k + "Pairs", tables.pairs, 6, slot);
  EmitArray(out, "std::uint8_t", k + "SymbolOf", tables.symbol_of, 16,
            [&](std::uint8_t v) { out << unsigned{v}; });
  out << "inline constexpr formatter::PatternTables " << k << "Tables{" << k << "Slots, " << k
      << "Values, " << k << "Pairs, " << k << "SymbolOf, " << tables.root_base << ", " << tables.symbols
      << ", " << tables.value_width << ", " << tables.patterns << ", " << tables.left_min << ", "
      << tables.right_min << "};\n\n";
}

bool Write(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "cannot write " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 5) {
    std::cerr << "usage: make_hyphen_tables TABLES.inc PATTERNS.inc RUSSIAN.dic ENGLISH.dic\n";
    return 2;
  }
  const Table russian = Read(argv[3]);
  const Table english = Read(argv[4]);
  for (const auto& [t, path] : {std::pair{&russian, argv[3]}, std::pair{&english, argv[4]}}) {
    if (!t->found) std::cerr << "warning: no hyphenation patterns read from " << path << "\n";
  }
  const char* const intro =
      "// Generated by formatter/hyphen_gen/make_hyphen_tables.cpp; do not edit.\n"
      "// Small letters of code page 1251 and a..z, '.' a word's edge, digits Liang's values.\n\n";
  std::ostringstream tables;
  tables << intro << "#include <cstdint>\n\n#include \"formatter/hyphenation.h\"\n\n";
  EmitTables(tables, "Russian", russian, argv[3]);
  EmitTables(tables, "English", english, argv[4]);
  std::ostringstream patterns;
  patterns << intro;
  EmitPatterns(patterns, "Russian", russian, argv[3]);
  EmitPatterns(patterns, "English", english, argv[4]);
  return Write(argv[1], tables.str()) && Write(argv[2], patterns.str()) ? 0 : 1;
} catch (const formatter::Error& e) {
  std::cerr << "make_hyphen_tables: " << e.what() << "\n";
  return 1;
}
