// The formatter's command line for one entry of a batch run.
//
// The line is one string of fixed pieces: "Paginor ", the quoted input path,
// a space, the quoted output path (folder text, "/", the entry's file name,
// "_Scrollet_text", the entry's position, "_dat.sqz"; with phone names
// only "Scrollet_text", first_number + position - 1 and "_dat.sqz", the name
// the phone's reader looks for), a space, and the
// options "/r X ", "/p X " and "/l X", and " /e auto" behind them when the
// encoding check box is checked, then " /t" when the typeset box is. The caller splits it with
// platform::SplitCommandLine, so a double quote cannot pass inside a quoted
// piece: such a line is not built at all.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace frontend {

// The option buttons of the two groups; the values are "/r"'s numbers.
enum class Recode { kNone = 0, kDosToWin = 1, kWinToDos = 2 };

// What a batch run reads from the main window's controls, unconverted.
struct BatchSettings {
  QString folder;              // the folder edit's text
  Recode recode = Recode::kWinToDos;
  bool indent_given = false;   // RadioButton6 checked
  QString indent_text;         // JvSpinEdit2's text, read only when indent_given
  QString width_text;          // JvSpinEdit1's text
  bool detect_encoding = false;  // CheckBox2 checked: the formatter guesses the input's encoding
  bool typeset = false;          // CheckBox3 checked: typeset mode, " /t" at the very end
  bool phone_names = false;      // PhoneNamesBox checked: outputs named for the phone
  int first_number = 1;          // with phone names: N of the first entry
};

// One more than the highest N of the files "Scrollet_textN_dat.sqz" in
// `folder`, 1 when there are none: a batch numbered from there replaces no
// book already there.
[[nodiscard]] int NextPhoneNumber(const QString& folder);

// All that follows the last "/" of an entry (the whole entry if it has none).
[[nodiscard]] QString FileNamePart(const QString& entry);

// True when `text` can stand between the quote marks of a piece.
[[nodiscard]] bool CanBeQuoted(const QString& text);

// The container that the run of `entry` at `position` writes (unquoted).
[[nodiscard]] QString OutputPath(const BatchSettings& settings, const QString& entry, int position);

// The command line for `entry` at `position` (counted from 1); nullopt when
// the entry or the folder text holds a double quote mark.
[[nodiscard]] std::optional<QString> BuildCommandLine(const BatchSettings& settings,
                                                      const QString& entry, int position);

// The argument vector of a command line, split as the formatter splits its own.
[[nodiscard]] QStringList SplitArguments(const QString& line);

}  // namespace frontend
