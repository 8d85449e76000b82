// One run of the formatter, from its parameters to its exit code.
//
// The order is fixed: banner, command line (usage text when fewer than two
// parameters), input file, paragraph joining ("/p"), code page ("/r" > 0),
// line breaking ("/l" > 0), packing. Any failure ends the run at once with
// the two-line failure report and exit code 1.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formatter/book_layout.h"
#include "formatter/error.h"
#include "formatter/input_encoding.h"
#include "formatter/messages.h"
#include "formatter/pack_chunks.h"
#include "formatter/settings.h"
#include "formatter/typeset.h"
#include "platform/console.h"

namespace formatter {

// The largest input the run takes: its sizes and positions are 32-bit.
inline constexpr std::uint64_t kMaxInputSize = 2147483647;

// The most bytes the formatted text and the container may have: the
// container's offsets are 32-bit, written from signed values, and so are the
// formatter's sizes.
inline constexpr std::uint64_t kMaxOutputSize = 2147483647;

// At least as many bytes as the container of a text of `text_size` bytes
// can take, whatever the text: each chunk's packed file at the packer's worst.
[[nodiscard]] std::uint64_t MaxContainerSize(std::uint64_t text_size);

// Refuses (throws ERangeError, with the figure) a text whose lines, at
// `line_width` (0 or less: no line breaking), or whose container could pass
// kMaxOutputSize, before the lines or the container are made.
void CheckOutputSize(std::span<const std::uint8_t> text, std::int32_t line_width);

// The program name the failure report gives.
inline constexpr std::string_view kProgramName = "Paginor";

// args[0] is the program, the parameters follow. Returns the exit code. The
// run packs with PackRun: with more than one packer at once, packing begins
// on the first chunks while the lines are still being made.
int RunFormatter(std::span<const std::string> args, platform::Console& console);

// A last step that a test puts in instead, handed the whole text.
using PackStep = std::function<void(std::span<const std::uint8_t>, const PackOptions&,
                                    platform::Console&)>;
int RunFormatter(std::span<const std::string> args, platform::Console& console,
                 const PackStep& pack);

// A book's lines in typeset mode, with line breaking's title and progress.
[[nodiscard]] std::vector<std::uint8_t> TypesetBookStep(std::span<const std::uint8_t> text,
                                                        std::span<const BookLineStyle> styles,
                                                        std::int32_t line_width,
                                                        TypesetCodePage code_page,
                                                        const Messages& messages,
                                                        platform::Console& console,
                                                        OutputFeed* feed = nullptr);

// The input file whole; throws Error when it cannot be opened, is too large
// or cannot be read.
[[nodiscard]] std::vector<std::uint8_t> LoadInput(const std::string& path);

// "Exception <kind> in module Paginor at <address>." LF, then the message,
// with a full stop added, and CR LF. Returns the exit code 1.
int ReportFailure(const Error& failure, platform::Console& console);

// The run's steps as it prints them; the passes themselves only compute.
// Input conversion prints, for "/e auto", the encoding it chose and the count
// of broken UTF-8 sequences replaced. Joining prints JoinTitle, a percentage
// at every paragraph break, then DoneText; the code page step its title and
// DoneText, each as a line; line breaking BreakTitle as a line, a percentage
// after every cycle, then DoneText without a line end, flushed. Percentages
// go through ProgressPrinter. A new pass takes its text, its settings and a
// ProgressSink and returns bytes; its step here prints around it. The two
// lay-out steps hand the lines they make to `feed` (output_feed.h) as it
// wants them.
[[nodiscard]] std::vector<std::uint8_t> ConvertInputStep(std::span<const std::uint8_t> input,
                                                         InputEncoding encoding,
                                                         const std::string& path,
                                                         const Messages& messages,
                                                         platform::Console& console);
[[nodiscard]] std::vector<std::uint8_t> JoinLinesStep(std::span<const std::uint8_t> text,
                                                      std::int32_t paragraph_indent,
                                                      const Messages& messages,
                                                      platform::Console& console);
void ConvertCodePageStep(std::span<std::uint8_t> text, std::int32_t recode_mode,
                         const Messages& messages, platform::Console& console);
[[nodiscard]] std::vector<std::uint8_t> BreakLinesStep(std::span<const std::uint8_t> text,
                                                       std::int32_t line_width,
                                                       const Messages& messages,
                                                       platform::Console& console,
                                                       OutputFeed* feed = nullptr);
// Typeset mode in place of line breaking, with the same title and progress,
// on `threads` threads (typeset_parallel.h) with the same lines; a stop
// signal, while a platform::StopGuard lives, ends it with StopError.
[[nodiscard]] std::vector<std::uint8_t> TypesetStep(std::span<const std::uint8_t> text,
                                                    std::int32_t line_width,
                                                    TypesetCodePage code_page,
                                                    const Messages& messages,
                                                    platform::Console& console,
                                                    OutputFeed* feed = nullptr,
                                                    std::size_t threads = 1);

}  // namespace formatter
