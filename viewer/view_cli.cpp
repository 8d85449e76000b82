#include "viewer/view_cli.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "viewer/container.h"
#include "viewer/pages.h"
#include "viewer/text_decode.h"
#include "viewer/viewer_error.h"

namespace viewer {
namespace {

constexpr std::string_view kProgram = "Pagiview";
constexpr std::string_view kOutOfMemory = "out of memory";

constexpr std::string_view kUsage =
    "Usage: Pagiview check FILE...\n"
    "       Pagiview text FILE [--cp 866|1251]\n"
    "       Pagiview pages FILE --lines N [--width W] [--cp 866|1251]\n"
    "\n"
    "Checks output containers and shows their text.\n"
    "\n"
    "  check   parse each container, decode every chunk, verify the offset\n"
    "          table, the sizes and the checksums; one line per file\n"
    "  text    write the container's text to standard output in UTF-8\n"
    "  pages   show the text as the phone's screens: lines of W bytes,\n"
    "          N lines to a screen, chunk boundaries marked\n"
    "\n"
    "  --cp 866|1251   code page of the text (default 866)\n"
    "  --lines N       lines to a screen, 1 to 100000\n"
    "  --width W       bytes to a line, 1 to 100000 (default 25)\n"
    "  -h, --help      show this help and exit\n"
    "\n"
    "Exit status: 0 when every file is good, 1 when a file is bad or cannot be\n"
    "read, 2 for a wrong command line.\n";

// Largest --lines and --width; far above any phone, small enough that no
// count can overflow.
constexpr int kMaxLayoutValue = 100000;

// Bytes of text decoded and written at a time by "text".
constexpr std::size_t kTextBlock = 1 << 16;

struct UsageError {
  std::string message;
};

enum class Command { kCheck, kText, kPages };

struct Options {
  Command command = Command::kCheck;
  std::vector<std::string> files;
  CodePage code_page = CodePage::k866;
  PageLayout layout;
  bool help = false;
};

int ParseLayoutValue(std::string_view option, std::string_view value) {
  int n = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (value.empty() || ec != std::errc() || end != value.data() + value.size() || n < 1 ||
      n > kMaxLayoutValue) {
    throw UsageError{std::string(option) + " takes a whole number from 1 to " +
                     std::to_string(kMaxLayoutValue) + ", not '" + std::string(value) + "'"};
  }
  return n;
}

// One pass over the arguments: the command, then options in either form
// ("--lines 4", "--lines=4") before or after the files, "--" ending them,
// then the checks of what each command needs. Longer than a screen because
// it is one flat table of options read in a single loop; each branch is
// a few lines and reads best beside the others.
Options ParseOptions(std::span<const std::string> args) {
  Options options;
  bool have_lines = false;
  bool have_command = false;
  std::vector<std::string> operands;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      if (!have_command) {
        if (arg == "check") {
          options.command = Command::kCheck;
        } else if (arg == "text") {
          options.command = Command::kText;
        } else if (arg == "pages") {
          options.command = Command::kPages;
        } else {
          throw UsageError{"unknown command '" + std::string(arg) + "'"};
        }
        have_command = true;
      } else {
        operands.emplace_back(arg);
      }
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      return options;
    }
    // --name VALUE or --name=VALUE.
    std::string_view name = arg;
    std::optional<std::string_view> value;
    if (const auto eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    if (name != "--cp" && name != "--lines" && name != "--width") {
      throw UsageError{"unknown option '" + std::string(arg) + "'"};
    }
    if (!value) {
      if (i + 1 >= args.size()) throw UsageError{std::string(name) + " needs a value"};
      value = args[++i];
    }
    if (name == "--cp") {
      const auto code_page = ParseCodePage(*value);
      if (!code_page) {
        throw UsageError{"--cp takes 866 or 1251, not '" + std::string(*value) + "'"};
      }
      options.code_page = *code_page;
    } else if (name == "--lines") {
      options.layout.lines_per_screen = ParseLayoutValue(name, *value);
      have_lines = true;
    } else {
      options.layout.line_width = ParseLayoutValue(name, *value);
    }
  }
  if (!have_command) throw UsageError{"no command given"};
  const char* const command_name = options.command == Command::kCheck  ? "check"
                                   : options.command == Command::kText ? "text"
                                                                       : "pages";
  if (operands.empty()) throw UsageError{std::string(command_name) + " needs a FILE"};
  if (options.command != Command::kCheck && operands.size() > 1) {
    throw UsageError{std::string(command_name) + " takes one FILE"};
  }
  if (options.command == Command::kPages && !have_lines) {
    throw UsageError{"pages needs --lines N"};
  }
  options.files = std::move(operands);
  return options;
}

// Reads every chunk once, in order, holding one at a time; gives the text
// size. Throws viewer::Error naming the first fault.
std::size_t CheckContainer(const std::string& path) {
  ContainerReader reader = ContainerReader::Open(path);
  std::size_t text_size = 0;
  for (std::size_t k = 1; k <= reader.count(); ++k) text_size += reader.ReadChunk(k).size();
  return text_size;
}

int RunCheck(const Options& options, std::ostream& out) {
  int status = kExitOk;
  for (const std::string& path : options.files) {
    try {
      const std::size_t text_size = CheckContainer(path);
      const std::size_t chunks = ContainerReader::Open(path).count();
      out << path << ": OK, " << chunks << " chunks, " << text_size << " bytes of text\n";
    } catch (const Error& e) {
      out << path << ": " << e.what() << '\n';
      status = kExitBad;
    } catch (const std::bad_alloc&) {
      // One file too big for the memory at hand; the next may still fit.
      out << path << ": " << kOutOfMemory << '\n';
      status = kExitBad;
    }
    // Each line shows at once on a long run; a stream that no longer takes
    // output ends the run, keeping errno as the failed write left it.
    if (!out.flush()) break;
  }
  return status;
}

void WriteText(ContainerReader& reader, CodePage code_page, std::ostream& out) {
  for (std::size_t k = 1; k <= reader.count() && out; ++k) {
    const std::vector<std::uint8_t> text = reader.ReadChunk(k);
    const std::span<const std::uint8_t> chunk(text);
    for (std::size_t pos = 0; pos < chunk.size() && out; pos += kTextBlock) {
      const std::string utf8 =
          DecodeToUtf8(chunk.subspan(pos, std::min(kTextBlock, chunk.size() - pos)), code_page);
      out.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
    }
  }
}

// The screens as LayOutScreens makes them and RenderScreens writes them, one
// line at a time: the text waits in `line_` until a line is full (or the text
// ends), so that memory holds a chunk and a line whatever the screen's size.
// A chunk's mark is known before the line it begins in is written, because
// the chunk is added before that line can be full.
class ScreenWriter {
 public:
  ScreenWriter(const Options& options, std::ostream& out)
      : layout_(options.layout), code_page_(options.code_page), out_(out),
        width_(static_cast<std::size_t>(layout_.line_width)),
        per_screen_(static_cast<std::size_t>(layout_.lines_per_screen)) {
    line_.reserve(width_);
  }

  void AddChunk(std::size_t k, std::span<const std::uint8_t> text) {
    // A chunk of zero bytes (only an empty text has one) starts nowhere.
    if (k > 1 && !text.empty()) {
      marks_.push_back({k, lines_ + 1, line_.size() + 1});
    }
    while (!text.empty() && out_) {
      const std::size_t n = std::min(width_ - line_.size(), text.size());
      line_.insert(line_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
      text = text.subspan(n);
      if (line_.size() == width_) WriteLine();
    }
  }
  void Finish() {
    if (!line_.empty() && out_) WriteLine();
  }

 private:
  void WriteLine() {
    std::string rendered;
    if (lines_ % per_screen_ == 0) AppendScreenHeading(rendered, lines_ / per_screen_ + 1);
    ++lines_;
    std::size_t shown = 0;
    for (; shown < marks_.size() && marks_[shown].line == lines_; ++shown) {
      AppendChunkMark(rendered, marks_[shown]);
    }
    marks_.erase(marks_.begin(), marks_.begin() + static_cast<std::ptrdiff_t>(shown));
    AppendScreenLine(rendered, line_, layout_, code_page_);
    out_.write(rendered.data(), static_cast<std::streamsize>(rendered.size()));
    line_.clear();
  }

  PageLayout layout_;
  CodePage code_page_;
  std::ostream& out_;
  std::size_t width_;
  std::size_t per_screen_;
  std::vector<std::uint8_t> line_;  // the line being filled
  std::size_t lines_ = 0;           // lines written
  std::vector<ChunkMark> marks_;    // chunk starts not yet shown
};

void WritePages(ContainerReader& reader, const Options& options, std::ostream& out) {
  ScreenWriter writer(options, out);
  for (std::size_t k = 1; k <= reader.count() && out; ++k) {
    const std::vector<std::uint8_t> text = reader.ReadChunk(k);
    writer.AddChunk(k, text);
  }
  writer.Finish();
}

int Run(const Options& options, std::ostream& out, std::ostream& err) {
  if (options.command == Command::kCheck) return RunCheck(options, out);
  const std::string& path = options.files.front();
  // A bad container shows nothing: the whole of it is checked first, one
  // chunk at a time, and then read again for the output.
  try {
    (void)CheckContainer(path);
    ContainerReader reader = ContainerReader::Open(path);
    if (options.command == Command::kText) {
      WriteText(reader, options.code_page, out);
    } else {
      WritePages(reader, options, out);
    }
  } catch (const Error& e) {
    err << kProgram << ": " << path << ": " << e.what() << '\n';
    return kExitBad;
  }
  return kExitOk;
}

}  // namespace

int RunViewer(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  Options options;
  try {
    options = ParseOptions(args);
  } catch (const UsageError& e) {
    err << kProgram << ": " << e.message << '\n' << kUsage;
    return kExitUsage;
  }
  if (options.help) {
    out << kUsage;
    out.flush();
    return out ? kExitOk : kExitBad;
  }
  errno = 0;
  int status = kExitBad;
  try {
    status = Run(options, out, err);
  } catch (const std::bad_alloc&) {
    err << kProgram << ": " << options.files.front() << ": " << kOutOfMemory << '\n';
  }
  out.flush();
  if (!out) {
    const int reason = errno;
    err << kProgram << ": cannot write to standard output"
        << (reason != 0 ? std::string(": ") + std::strerror(reason) : std::string()) << '\n';
    status = kExitBad;
  }
  return status;
}

}  // namespace viewer
