// The formatter's three text passes over a real book of about 3 MB.
//
// The book comes from bench/fetch_corpus.sh; the folder is taken from the
// environment variable PAGI_CORPUS (default: build/corpus in the source tree).
// The options are those the window passes by default: /p 0 /r 2 /l 25.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formatter/break_lines.h"
#include "formatter/convert_code_page.h"
#include "formatter/join_lines.h"
#include "formatter/messages.h"
#include "formatter/run.h"

namespace {

constexpr std::int32_t kIndent = 0;
constexpr std::int32_t kWidth = 25;

// Progress and titles as a run writes them: gathered in a buffer and pushed
// out to the null device at every flush (one write per flush, as the
// console of a run does), so that the cost of showing progress is timed.
class NullDeviceConsole final : public platform::Console {
 public:
  NullDeviceConsole() : sink_(std::fopen("/dev/null", "wb")) {}
  ~NullDeviceConsole() override {
    if (sink_ != nullptr) std::fclose(sink_);
  }
  NullDeviceConsole(const NullDeviceConsole&) = delete;
  NullDeviceConsole& operator=(const NullDeviceConsole&) = delete;
  void Write(std::string_view bytes) override { buffer_.append(bytes); }
  void Flush() override {
    if (sink_ != nullptr && !buffer_.empty()) {
      std::fwrite(buffer_.data(), 1, buffer_.size(), sink_);
      std::fflush(sink_);
    }
    buffer_.clear();
  }

 private:
  std::FILE* sink_;
  std::string buffer_;
};

std::vector<std::uint8_t> g_book;

std::filesystem::path CorpusFolder() {
  if (const char* env = std::getenv("PAGI_CORPUS"); env != nullptr && *env != '\0') return env;
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "build" / "corpus";
}

bool LoadBook() {
  const std::filesystem::path path = CorpusFolder() / "book_1251.txt";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr,
                 "bench_passes: the book %s is missing.\n"
                 "Fetch it with bench/fetch_corpus.sh [FOLDER], and name that folder in "
                 "PAGI_CORPUS if it is not build/corpus.\n",
                 path.string().c_str());
    return false;
  }
  g_book.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !g_book.empty();
}

void BM_Copy(benchmark::State& state) {
  std::vector<std::uint8_t> copy(g_book.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), g_book.data(), g_book.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_book.size()));
}

void BM_JoinLines(benchmark::State& state) {
  const formatter::Messages messages = formatter::ConsoleMessages();
  NullDeviceConsole console;
  for (auto _ : state) {
    auto joined = formatter::JoinLinesStep(g_book, kIndent, messages, console);
    benchmark::DoNotOptimize(joined.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_book.size()));
}

void BM_ConvertCodePage(benchmark::State& state) {
  const formatter::Messages messages = formatter::ConsoleMessages();
  NullDeviceConsole console;
  std::vector<std::uint8_t> text = g_book;
  for (auto _ : state) {
    formatter::ConvertCodePageStep(text, formatter::kWin2Dos, messages, console);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_BreakLines(benchmark::State& state) {
  const formatter::Messages messages = formatter::ConsoleMessages();
  NullDeviceConsole console;
  const auto joined = formatter::JoinLinesStep(g_book, kIndent, messages, console);
  for (auto _ : state) {
    auto lines = formatter::BreakLinesStep(joined, kWidth, messages, console);
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * joined.size()));
}

// The three passes as a run does them; bytes counted are the book's.
void BM_ThreePasses(benchmark::State& state) {
  const formatter::Messages messages = formatter::ConsoleMessages();
  NullDeviceConsole console;
  for (auto _ : state) {
    auto text = formatter::JoinLinesStep(g_book, kIndent, messages, console);
    formatter::ConvertCodePageStep(text, formatter::kWin2Dos, messages, console);
    text = formatter::BreakLinesStep(text, kWidth, messages, console);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_book.size()));
}

BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertCodePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BreakLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreePasses)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!LoadBook()) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
