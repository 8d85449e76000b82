// Typeset mode's pass over the benchmark book (bench/fetch_corpus.sh; the
// folder from PAGI_CORPUS, default build/corpus in the source tree), as a
// run with /p 0 /r 2 gives it the text: joined, in 1251, set as 866 lines
// (the pass converts as it reads), at the widths 25 and 40, beside line
// breaking of the text in 866 at the same widths.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

#include "formatter/break_lines.h"
#include "formatter/convert_code_page.h"
#include "formatter/hyphenation.h"
#include "formatter/join_lines.h"
#include "formatter/typeset.h"

namespace {

std::vector<std::uint8_t> g_text;  // joined, in 1251
std::vector<std::uint8_t> g_text_866;

std::filesystem::path CorpusFolder() {
  if (const char* env = std::getenv("PAGI_CORPUS"); env != nullptr && *env != '\0') return env;
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "build" / "corpus";
}

bool LoadText() {
  const std::filesystem::path path = CorpusFolder() / "book_1251.txt";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "bench_typeset: the book %s is missing; fetch it with bench/fetch_corpus.sh\n",
                 path.string().c_str());
    return false;
  }
  const std::vector<std::uint8_t> book((std::istreambuf_iterator<char>(in)), {});
  formatter::NoProgress quiet;
  g_text = formatter::JoinLines(book, 0, quiet);
  g_text_866 = g_text;
  formatter::ConvertCodePage(g_text_866, formatter::kWin2Dos);
  return true;
}

void BM_TypesetLines(benchmark::State& state) {
  const formatter::Hyphenator hyphenator = formatter::Hyphenator::BuiltIn();
  formatter::NoProgress quiet;
  for (auto _ : state) {
    auto lines = formatter::TypesetLines(g_text, static_cast<std::int32_t>(state.range(0)),
                                         formatter::TypesetCodePage::k1251To866, hyphenator,
                                         quiet);
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_text.size()));
}

// The built-in patterns made ready, once per run.
void BM_BuildHyphenator(benchmark::State& state) {
  for (auto _ : state) {
    auto h = formatter::Hyphenator::BuiltIn();
    benchmark::DoNotOptimize(&h);
  }
}

// The book's words as the pattern walk sees them: runs of letters of one
// alphabet, folded to small letters (1251, or a..z), each once, in the order
// of their first use; `russian` tells which patterns walk it.
struct FoldedWord {
  std::string letters;
  bool russian;
};

std::vector<FoldedWord> DistinctWords() {
  std::vector<FoldedWord> words;
  std::unordered_set<std::string> seen;
  std::string word;
  int alphabets = 0;  // bit 0: Cyrillic, bit 1: Latin
  const auto flush = [&] {
    if (!word.empty() && alphabets != 3 && seen.insert(word).second) {
      words.push_back({word, alphabets == 1});
    }
    word.clear();
    alphabets = 0;
  };
  for (const std::uint8_t b : g_text) {
    if (b >= 0xC0 || b == 0xA8 || b == 0xB8) {
      word += static_cast<char>(b == 0xA8 ? 0xB8 : b < 0xE0 && b >= 0xC0 ? b + 0x20 : b);
      alphabets |= 1;
    } else if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
      word += static_cast<char>(b | 0x20);
      alphabets |= 2;
    } else {
      flush();
    }
  }
  flush();
  return words;
}

// The walk of the patterns alone, once over each distinct word of the book:
// what a pass with a cold word cache pays.
void BM_FindBreaks(benchmark::State& state) {
  const formatter::Hyphenator hyphenator = formatter::Hyphenator::BuiltIn();
  const std::vector<FoldedWord> words = DistinctWords();
  std::uint8_t breaks[formatter::kMaxPatternWord + 1];
  for (auto _ : state) {
    for (const FoldedWord& w : words) {
      const std::size_t n = std::min(w.letters.size(), formatter::kMaxPatternWord);
      (w.russian ? hyphenator.russian() : hyphenator.english())
          .FindBreaks(reinterpret_cast<const std::uint8_t*>(w.letters.data()), n, breaks);
      benchmark::DoNotOptimize(breaks);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * words.size()));
  state.counters["ns_per_word"] = benchmark::Counter(
      static_cast<double>(state.iterations() * words.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BreakLines(benchmark::State& state) {
  formatter::NoProgress quiet;
  for (auto _ : state) {
    auto lines = formatter::BreakLines(g_text_866, static_cast<std::int32_t>(state.range(0)), quiet);
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_text_866.size()));
}

BENCHMARK(BM_TypesetLines)->Arg(25)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildHyphenator)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindBreaks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BreakLines)->Arg(25)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!LoadText()) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
