#include "formatter/run.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

#include "book/book.h"
#include "book/book_error.h"
#include "format/container_layout.h"
#include "format/packed_file.h"
#include "formatter/book_layout.h"
#include "formatter/book_stream.h"
#include "formatter/break_lines.h"
#include "formatter/convert_code_page.h"
#include "formatter/input_encoding.h"
#include "formatter/join_lines.h"
#include "formatter/messages.h"
#include "formatter/pack_chunks.h"
#include "formatter/progress_printer.h"
#include "formatter/settings.h"
#include "formatter/run_stop.h"
#include "formatter/typeset.h"
#include "formatter/typeset_parallel.h"
#include "packer/lz_packer.h"
#include "platform/input_file.h"
#include "platform/stop_signal.h"

namespace formatter {
namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

// The code address of the report means nothing outside the program; one
// fixed value keeps reports comparable from run to run.
constexpr std::uint32_t kReportAddress = 0x00401000;

// Widths 1 and 2 would let the line breaker stand still or step back.
void CheckLineWidth(const Settings& settings) {
  const std::int32_t width = settings.line_width;
  if (width > 0 && width < kMinLineWidth) {
    throw Error(ErrorKind::kRangeError, "Line width " + std::to_string(width) +
                                   " is too small: the least line width is " +
                                   std::to_string(kMinLineWidth));
  }
}

// A container written over its own book would lose the book: refused before
// anything is read or written.
void CheckOutputIsNotInput(const Settings& settings) {
  if (platform::IsSameFile(settings.input_path, settings.output_path)) {
    throw Error(ErrorKind::kFCreateError,
                "Cannot create file " + settings.output_path + ": it is the input file");
  }
}

// "/e" turns every input into 1251, which "/r 1" would read as 866 again:
// refused before the input is read, so that no script gets garbage.
void CheckRecodeAfterEncoding(const Settings& settings) {
  if (settings.input_encoding && settings.recode_mode == 1) {
    throw Error(ErrorKind::kArgumentException,
                "/e makes the text 1251 already, and /r 1 would read it as 866 again: "
                "give /r 0 to keep 1251, or leave out /e");
  }
}

// The failure in flight, as the report gives it.
Error CurrentFailure() {
  try {
    throw;
  } catch (const Error& e) {
    return e;
  } catch (const std::bad_alloc&) {
    return Error(ErrorKind::kOutOfMemory, "Out of memory");
  } catch (const std::length_error&) {
    return Error(ErrorKind::kOutOfMemory, "Out of memory");
  } catch (const std::exception& e) {
    return Error(ErrorKind::kException, e.what());
  } catch (...) {
    return Error(ErrorKind::kException, "Unknown failure");
  }
}

// The lines are in 866 after "/r 2", else in 1251 (after "/r 1", after "/e",
// or as loaded, unless the text is in 866: TextTypesetCodePage). With
// "/r 2" the typeset pass converts the text itself (RecodeModeOfStep), a
// book's too (TypesetBook converts its finished lines).
TypesetCodePage TypesetCodePageOf(const Settings& settings) {
  if (settings.recode_mode != kWin2Dos) return TypesetCodePage::k1251;
  return TypesetCodePage::k1251To866;
}

// A text that reaches the typeset pass as it was loaded (no "/r 1" or
// "/r 2", no "/e") is set in the code page it is written in: as 866 when it
// reads as 866 (ReadsAs866), where AD is the letter "н" and A0 the letter
// "а", else as 1251, where they are a soft hyphen and a no-break space.
TypesetCodePage TextTypesetCodePage(const Settings& settings, std::span<const std::uint8_t> text) {
  const bool as_loaded = settings.recode_mode != kDos2Win && settings.recode_mode != kWin2Dos &&
                         !settings.input_encoding;
  if (as_loaded && ReadsAs866(text)) return TypesetCodePage::k866;
  return TypesetCodePageOf(settings);
}

// With "/t" and "/r 2" the typeset pass converts the text (a book's too) as
// it reads it, so that it still sees the soft hyphens that 866 has no byte
// for; the code page step then shows its messages and leaves the text to it.
std::int32_t RecodeModeOfStep(const Settings& settings) {
  const bool typeset = settings.line_width > 0 && settings.typeset;
  return typeset && settings.recode_mode == kWin2Dos ? kNoRecode : settings.recode_mode;
}

// Line breaking or typesetting under the one title they share. The last step
// before packing: DoneText stands alone, without a line end.
template <typename Pass>
std::vector<std::uint8_t> LayOutStep(const Messages& messages, platform::Console& console,
                                     Pass pass) {
  WriteLine(console, messages.break_title);
  std::vector<std::uint8_t> lines;
  {
    ProgressPrinter progress(console);
    lines = pass(progress);
  }
  console.Write(messages.done);
  console.Flush();
  return lines;
}

// The refusal of a run whose lines could take `text_size` bytes.
void CheckOutputSizeOf(std::uint64_t text_size) {
  const std::string limit = std::to_string(kMaxOutputSize);
  if (text_size > kMaxOutputSize) {
    throw Error(ErrorKind::kRangeError, "The formatted text would take up to " + std::to_string(text_size) +
                                   " bytes, more than the " + limit + " a container can hold");
  }
  const std::uint64_t container_size = MaxContainerSize(text_size);
  if (container_size > kMaxOutputSize) {
    throw Error(ErrorKind::kRangeError, "The container would take up to " +
                                   std::to_string(container_size) + " bytes, more than the " +
                                   limit + " it can hold");
  }
}

// The kind of book the file is, if it is one.
std::optional<book::BookKind> DetectBookStep(std::span<const std::uint8_t> file,
                                             const Settings& settings) {
  try {
    return book::DetectBook(file, book::ReadOptions{kMaxInputSize});
  } catch (const book::BookError& e) {
    throw Error(e.kind, "Cannot read book " + settings.input_path + ": " + e.what());
  }
}

// The console's words on a book read: what it is, its damage, the options
// it makes pointless.
void TellBook(const book::Book& read, const Settings& settings, const Messages& messages,
              platform::Console& console) {
  std::string line = messages.book_read + std::string(book::BookKindName(read.kind));
  if (!read.title.empty()) line += ": \u00AB" + read.title + "\u00BB";
  for (std::size_t i = 0; i < read.authors.size(); ++i) {
    line += (i == 0 && read.title.empty() ? ": " : ", ") + read.authors[i];
  }
  WriteLine(console, line);
  if (read.damage) {
    WriteLine(console, messages.book_damaged + messages.book_line +
                           std::to_string(read.damage->line) + ": " + read.damage->message);
  }
  if (settings.join_paragraphs) WriteLine(console, messages.book_ignores_join);
  if (settings.input_encoding) WriteLine(console, messages.book_ignores_encoding);
  if (settings.recode_mode == 1) WriteLine(console, messages.book_ignores_dos2win);
}

// A book's run: read on a thread of its own while the lines of what it has
// read are made (book_stream.h), and, without "/t", broken and handed to the
// packers as they come. The console is that of reading the book whole and
// running the passes on its text: all of it is written once the book is
// read, for its first line names the book, and the percentages of line
// breaking are of the whole text. A failure anywhere leaves what any run
// leaves: the packers begun are killed and their files removed as `packing`
// goes.
void RunBook(std::vector<std::uint8_t> file, book::BookKind kind, const Settings& settings,
             const PackOptions& options, const Messages& messages, platform::Console& console,
             const PackStep* pack) {
  const bool typeset = settings.line_width > 0 && settings.typeset;
  const bool recodes = settings.recode_mode > 0 && settings.recode_mode != 1;
  std::optional<PackRun> packing;
  // Its packers, even a single one, begin while the book is still read.
  if (pack == nullptr) packing.emplace(options, true);
  const auto renew = [&]() -> OutputFeed* {
    if (!packing) return nullptr;
    packing.reset();  // what it began is void
    return packing.emplace(options, true).feed();
  };
  StreamSettings stream;
  // A soft hyphen is a break place of the typeset pass; without it, shown
  // as it stands, it would read as a hyphen inside a word.
  stream.soft_hyphens = typeset ? SoftHyphens::kKeep : SoftHyphens::kDrop;
  if (settings.line_width > 0 && !typeset) {
    stream.break_width = settings.line_width;
    stream.recode_mode = recodes ? RecodeModeOfStep(settings) : 0;
    stream.max_lines_size = kMaxOutputSize;
  }
  StreamedBook streamed;
  try {
    streamed = ReadBookStreamed(file, kind, book::ReadOptions{kMaxInputSize}, stream,
                                packing ? packing->feed() : nullptr, renew);
  } catch (const book::BookError& e) {
    throw Error(e.kind, "Cannot read book " + settings.input_path + ": " + e.what());
  }
  std::vector<std::uint8_t>().swap(file);
  TellBook(streamed.book, settings, messages, console);
  std::vector<std::uint8_t> work_text;
  if (streamed.broken) {
    const StreamedLines& broken = *streamed.broken;
    CheckOutputSizeOf(MaxBrokenSizeOf(broken.text_size, broken.line_ends, settings.line_width));
    // Each piece was converted before it was broken; the step's words stand
    // where they stood.
    if (recodes) ConvertCodePageStep({}, stream.recode_mode, messages, console);
    work_text = LayOutStep(messages, console, [&](ProgressSink& progress) {
      broken.ShowProgress(progress);
      return std::move(streamed.broken->lines);
    });
  } else {
    work_text = std::move(streamed.laid_out.text);
    CheckOutputSize(work_text, settings.line_width);
    if (recodes) ConvertCodePageStep(work_text, RecodeModeOfStep(settings), messages, console);
    if (typeset) {
      work_text = TypesetBookStep(work_text, streamed.laid_out.styles, settings.line_width,
                                  TypesetCodePageOf(settings), messages, console,
                                  packing ? packing->feed() : nullptr);
    }
  }
  if (packing) {
    packing->Pack(work_text, console);
  } else {
    (*pack)(work_text, options, console);
  }
}

// `pack` null: PackRun, whose packers begin while the lines are made.
int Run(std::span<const std::string> args, const Messages& messages, platform::Console& console,
        const PackStep* pack) {
  WriteLine(console, messages.banner);
  const std::optional<Settings> settings = ReadCommandLine(args);
  if (!settings) {
    WriteLine(console, messages.usage);
    console.Flush();
    return kExitSuccess;
  }
  CheckLineWidth(*settings);
  CheckOutputIsNotInput(*settings);
  CheckRecodeAfterEncoding(*settings);
  // The packing step reads it again; a bad value is told before any work.
  (void)JobsFromEnvironment();
  // From the read of the input to the run's end a stop signal ends the run
  // with its report (run_stop.h): the read sees it between its blocks, the
  // steps before the lines at their ends, the typeset pass within its stop
  // checks, packing at each chunk and in every wait.
  const platform::StopGuard stop_guard;

  // Without "/p" the loaded bytes are the working text as they stand. A
  // book is laid out as a joined text is, in 1251: "/e" and "/p" pass it by.
  std::vector<std::uint8_t> work_text = LoadInput(settings->input_path);
  const PackOptions options{settings->output_path, settings->keep_temp_files, "", true};
  if (settings->input_kind == InputKind::kAuto) {
    if (const std::optional<book::BookKind> kind = DetectBookStep(work_text, *settings)) {
      RunBook(std::move(work_text), *kind, *settings, options, messages, console, pack);
      console.Flush();
      return kExitSuccess;
    }
  }
  if (settings->input_encoding) {
    work_text = ConvertInputStep(work_text, *settings->input_encoding, settings->input_path,
                                 messages, console);
  }
  if (settings->join_paragraphs) {
    work_text = JoinLinesStep(work_text, settings->paragraph_indent, messages, console);
  }
  ThrowIfStopped();
  // The sizes are known as soon as the text that line breaking takes is:
  // without "/p" at once, else after joining (which never more than
  // triples the text). The code page step keeps sizes and line ends.
  CheckOutputSize(work_text, settings->line_width);
  if (settings->recode_mode > 0) {
    ConvertCodePageStep(work_text, RecodeModeOfStep(*settings), messages, console);
  }
  ThrowIfStopped();
  std::optional<PackRun> packing;
  if (pack == nullptr) packing.emplace(options);
  OutputFeed* const feed = packing ? packing->feed() : nullptr;
  if (settings->line_width > 0 && settings->typeset) {
    work_text = TypesetStep(work_text, settings->line_width,
                            TextTypesetCodePage(*settings, work_text), messages, console, feed,
                            static_cast<std::size_t>(JobCount(options)));
  } else if (settings->line_width > 0) {
    work_text = BreakLinesStep(work_text, settings->line_width, messages, console, feed);
  }
  if (packing) {
    packing->Pack(work_text, console);
  } else {
    (*pack)(work_text, options, console);
  }
  console.Flush();
  return kExitSuccess;
}

// Run, with any failure reported.
int RunReported(std::span<const std::string> args, platform::Console& console,
                const PackStep* pack) {
  try {
    const Messages messages = ConsoleMessages();
    return Run(args, messages, console, pack);
  } catch (...) {
    return ReportFailure(CurrentFailure(), console);
  }
}

}  // namespace

std::uint64_t MaxContainerSize(std::uint64_t text_size) {
  const std::uint64_t chunks = format::ChunkCountFor(text_size);
  const std::uint64_t full = text_size / format::kContainerChunkSize;
  const std::uint64_t rest = text_size - full * format::kContainerChunkSize;
  const auto packed = [](std::uint64_t size) {
    return format::kHeaderSize + packer::WorstCasePayloadSize(size, kPackerCountBits, kPackerOffsetBits);
  };
  std::uint64_t total = format::TableEnd(chunks) + full * packed(format::kContainerChunkSize);
  if (rest > 0 || text_size == 0) total += packed(rest);
  return total;
}

void CheckOutputSize(std::span<const std::uint8_t> text, std::int32_t line_width) {
  CheckOutputSizeOf(line_width > 0 ? MaxBrokenSize(text, line_width) : std::uint64_t{text.size()});
}

std::vector<std::uint8_t> ConvertInputStep(std::span<const std::uint8_t> input,
                                           InputEncoding encoding, const std::string& path,
                                           const Messages& messages, platform::Console& console) {
  ConvertedInput converted = ConvertInput(input, encoding, path);
  if (const std::optional<Detection>& chosen = converted.detection) {
    WriteLine(console, messages.auto_encoding + std::string(EncodingDisplayName(chosen->encoding)) +
                           " (/e " + std::string(EncodingOptionName(chosen->encoding)) + ")");
    if (chosen->invalid_utf8 > 0) {
      WriteLine(console, messages.invalid_utf8_replaced + std::to_string(chosen->invalid_utf8));
    }
  }
  return std::move(converted.text);
}

std::vector<std::uint8_t> JoinLinesStep(std::span<const std::uint8_t> text,
                                        std::int32_t paragraph_indent, const Messages& messages,
                                        platform::Console& console) {
  WriteLine(console, messages.join_title);
  std::vector<std::uint8_t> joined;
  {
    ProgressPrinter progress(console);
    joined = JoinLines(text, paragraph_indent, progress);
  }
  WriteLine(console, messages.done);
  return joined;
}

void ConvertCodePageStep(std::span<std::uint8_t> text, std::int32_t recode_mode,
                         const Messages& messages, platform::Console& console) {
  WriteLine(console, messages.recode_title);
  ConvertCodePage(text, recode_mode);
  WriteLine(console, messages.done);
}

std::vector<std::uint8_t> BreakLinesStep(std::span<const std::uint8_t> text,
                                         std::int32_t line_width, const Messages& messages,
                                         platform::Console& console, OutputFeed* feed) {
  return LayOutStep(messages, console, [&](ProgressSink& progress) {
    return BreakLines(text, line_width, progress, feed);
  });
}

std::vector<std::uint8_t> TypesetStep(std::span<const std::uint8_t> text, std::int32_t line_width,
                                      TypesetCodePage code_page, const Messages& messages,
                                      platform::Console& console, OutputFeed* feed,
                                      std::size_t threads) {
  // Patterns that cannot be read stop the run before the title is shown.
  const Hyphenator hyphenator = Hyphenator::BuiltIn();
  RunStopCheck stop;
  return LayOutStep(messages, console, [&](ProgressSink& progress) {
    return TypesetInRanges(text, line_width, code_page, hyphenator, progress, threads, {}, feed,
                           &stop);
  });
}

std::vector<std::uint8_t> TypesetBookStep(std::span<const std::uint8_t> text,
                                          std::span<const BookLineStyle> styles,
                                          std::int32_t line_width, TypesetCodePage code_page,
                                          const Messages& messages, platform::Console& console,
                                          OutputFeed* feed) {
  const Hyphenator hyphenator = Hyphenator::BuiltIn();
  return LayOutStep(messages, console, [&](ProgressSink& progress) {
    return TypesetBook(text, styles, line_width, code_page, hyphenator, progress, feed);
  });
}

std::vector<std::uint8_t> LoadInput(const std::string& path) {
  auto file = platform::ReadInputFile(path, kMaxInputSize,
                                      [] { return platform::StopGuard::Received() != 0; });
  if (file) return std::move(*file);
  const platform::InputFailure& failure = file.error();
  switch (failure.cause) {
    case platform::InputFailure::Cause::kCannotOpen:
      break;
    case platform::InputFailure::Cause::kTooLarge:
      throw Error(ErrorKind::kFOpenError, "Cannot open file " + path + ": it holds " +
                                              std::to_string(failure.size) + " bytes, more than the " +
                                              std::to_string(kMaxInputSize) + " a text may have");
    case platform::InputFailure::Cause::kReadError:
      throw Error(ErrorKind::kReadError,
                  "Cannot read file " + path + ": " + platform::ReadErrorReason(failure.error));
    case platform::InputFailure::Cause::kStopped:
      throw StopError(platform::StopGuard::Received());
  }
  throw Error(ErrorKind::kFOpenError, "Cannot open file " + path);
}

int ReportFailure(const Error& failure, platform::Console& console) {
  char address[16];
  std::snprintf(address, sizeof address, "%08X", static_cast<unsigned>(kReportAddress));
  std::string report = "Exception " + std::string(failure.KindName()) + " in module " +
                       std::string(kProgramName) + " at " + address + ".\n";
  std::string message = failure.what();
  if (!message.empty() && message.back() != '.') message += '.';
  report += message;
  report += kLineEnd;
  console.Write(report);
  console.Flush();
  return kExitFailure;
}

int RunFormatter(std::span<const std::string> args, platform::Console& console) {
  return RunReported(args, console, nullptr);
}

int RunFormatter(std::span<const std::string> args, platform::Console& console,
                 const PackStep& pack) {
  return RunReported(args, console, &pack);
}

}  // namespace formatter
