// The "/e" step over a real book of about 3 MB, in each input encoding.
//
// The book comes from bench/fetch_corpus.sh (book_utf8.txt, book_1251.txt,
// book_866.txt); its KOI8-R form is made here from page 1251. The folder is
// taken from the environment variable PAGI_CORPUS (default: build/corpus in
// the source tree). Compare the figures with bench_passes, which times the
// passes that follow on the same book.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formatter/input_encoding.h"
#include "formatter/messages.h"
#include "formatter/run.h"
#include "platform/code_page.h"

namespace {

using formatter::InputEncoding;

// Drops whatever the step writes, so the figures leave out the cost of showing progress.
class NullConsole final : public platform::Console {
 public:
  void Write(std::string_view) override {}
  void Flush() override {}
};

// Filled by main before the first benchmark runs and only read after that; Book hands out
// references to them, so a benchmark that changed one would change the input of those after it.
std::vector<std::uint8_t> g_utf8, g_1251, g_866, g_koi8r;

std::filesystem::path CorpusFolder() {
  // A variable that is set but empty counts as unset; otherwise the path would shrink to the bare
  // file name and be looked up in the working directory.
  if (const char* env = std::getenv("PAGI_CORPUS"); env != nullptr && *env != '\0') return env;
  // Two steps up from this source file, past bench, give the root of the tree. If the compiler was
  // given a relative path, the result depends on the working directory.
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "build" / "corpus";
}

// Replaces the contents of `bytes` with the whole file. An empty file also gives false, but
// without a message.
bool Load(const char* name, std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path path = CorpusFolder() / name;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr,
                 "bench_input_encoding: the book %s is missing.\n"
                 "Fetch it with bench/fetch_corpus.sh [FOLDER], and name that folder in "
                 "PAGI_CORPUS if it is not build/corpus.\n",
                 path.string().c_str());
    return false;
  }
  // The stream-buffer iterators hand over each byte as it is; istream_iterator would skip
  // whitespace.
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !bytes.empty();
}

// The default case serves kCp1251, and would give the same book for kAuto, which names no encoding
// a book could be in.
const std::vector<std::uint8_t>& Book(InputEncoding encoding) {
  switch (encoding) {
    case InputEncoding::kUtf8: return g_utf8;
    case InputEncoding::kKoi8r: return g_koi8r;
    case InputEncoding::kCp866: return g_866;
    default: return g_1251;
  }
}

// The whole step as a run takes it: checks, detection for "auto", conversion.
void BM_ConvertInput(benchmark::State& state, InputEncoding encoding, InputEncoding book) {
  const std::vector<std::uint8_t>& input = Book(book);
  const formatter::Messages messages = formatter::ConsoleMessages();
  NullConsole console;
  for (auto _ : state) {
    // The result is built and freed inside the loop, so both are part of the time measured.
    std::vector<std::uint8_t> out =
        formatter::ConvertInputStep(input, encoding, "book", messages, console);
    benchmark::DoNotOptimize(out.data());
  }
  // Counts bytes of input, not of output. UTF-8 takes two bytes for a Cyrillic letter and the
  // other encodings one, so compare milliseconds rather than bytes per second between them.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_Detect(benchmark::State& state, InputEncoding book) {
  const std::vector<std::uint8_t>& input = Book(book);
  for (auto _ : state) {
    const formatter::Detection found = formatter::DetectInputEncoding(input);
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// What a "/t" run without "/r" and "/e" asks of its text first.
void BM_ReadsAs866(benchmark::State& state, InputEncoding book) {
  const std::vector<std::uint8_t>& input = Book(book);
  for (auto _ : state) {
    const bool in_866 = formatter::ReadsAs866(input);
    benchmark::DoNotOptimize(in_866);
  }
  // The whole input is counted for each call, however much of it the call looks at.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// After the case name comes the encoding asked of the step, then the one the book is in.
BENCHMARK_CAPTURE(BM_ConvertInput, utf8, InputEncoding::kUtf8, InputEncoding::kUtf8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertInput, koi8r, InputEncoding::kKoi8r, InputEncoding::kKoi8r)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertInput, cp866, InputEncoding::kCp866, InputEncoding::kCp866)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertInput, cp1251, InputEncoding::kCp1251, InputEncoding::kCp1251)
    ->Unit(benchmark::kMillisecond);
// Same book as the utf8 case, but its encoding has to be detected first.
BENCHMARK_CAPTURE(BM_ConvertInput, auto_utf8, InputEncoding::kAuto, InputEncoding::kUtf8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertInput, auto_koi8r, InputEncoding::kAuto, InputEncoding::kKoi8r)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Detect, utf8, InputEncoding::kUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Detect, cp866, InputEncoding::kCp866)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadsAs866, cp866, InputEncoding::kCp866)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadsAs866, cp1251, InputEncoding::kCp1251)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadsAs866, utf8, InputEncoding::kUtf8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Loading stops at the first failure, so only one missing book is reported at a time. It comes
  // before the flags are read, so even listing the benchmarks needs the books.
  if (!Load("book_utf8.txt", g_utf8) || !Load("book_1251.txt", g_1251) ||
      !Load("book_866.txt", g_866)) {
    return 1;
  }
  constexpr platform::ByteTable k1251ToKoi8r =
      platform::MakeConversionTable(platform::kCp1251CodePoints, platform::kKoi8rCodePoints);
  // ConvertBytes works in place, so it gets a copy; the cp1251 cases still need g_1251 unchanged.
  g_koi8r = g_1251;
  platform::ConvertBytes(g_koi8r, k1251ToKoi8r);
  // Takes the flags it knows out of argv, so whatever is left is reported as unrecognized and ends
  // the run.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
