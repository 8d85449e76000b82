// The built-in patterns: their tables come finished from the build
// (make_hyphen_tables builds each PatternSet from its pattern text, with the
// constructor every other set uses, and writes the tables out), so a run
// only points at them.
#include "formatter/hyphenation.h"

#include <string>

#include "formatter/error.h"
#include "hyphen_tables.inc"  // generated: kRussianTables, kEnglishTables, ...

namespace formatter {

Hyphenator Hyphenator::BuiltIn() {
  if (!kRussianFound || !kEnglishFound) {
    throw Error(ErrorKind::kHyphenationError,
                std::string("Typeset mode /t cannot run: the ") +
                    (kRussianFound ? "English" : "Russian") +
                    " hyphenation patterns were not built into the program (the build found no " +
                    (kRussianFound ? "hyph_en_US.dic of hyphen-en-us" : "hyph_ru_RU.dic of hyphen-ru") +
                    ")");
  }
  PatternSet russian(kRussianTables);
  PatternSet english(kEnglishTables);
  if (russian.size() == 0 || english.size() == 0) {
    throw Error(ErrorKind::kHyphenationError,
                "Typeset mode /t cannot run: the hyphenation patterns built into the program are empty");
  }
  return Hyphenator(std::move(russian), std::move(english));
}

}  // namespace formatter
