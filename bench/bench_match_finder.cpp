// The match finder against the exhaustive scan, measured in one run.
//
// A coding run ("Compress-equivalent") is Reset plus the greedy loop of the
// coder over Find; LzPacker's Compress and its settings search are timed
// beside it. Inputs: the 45000-byte prose slice in code page 1251 from
// bench/fetch_corpus.sh (folder from PAGI_CORPUS, default build/corpus in the
// source tree), a chunk of the formatter's own 25-column justified lines
// (chunk_25col.txt in the same folder, made by bench/packer_chunks.sh; left
// out when missing), and made-up hard inputs of the same size. After the
// timings the program prints the ratios the finder is held to.
//   build/bench/bench_match_finder [--benchmark_min_time=...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "packer/lz_packer.h"
#include "packer/match_finder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The formatter's widths: CountBits 8, OffsetBits 13.
constexpr std::uint16_t kCountBits = 8;
constexpr std::uint16_t kOffsetBits = 13;
constexpr std::uint32_t kWindow = (1u << kOffsetBits) - 1;
constexpr std::uint32_t kMaxLength = 2 + (1u << kCountBits) - 1;
constexpr std::size_t kChunkSize = 45000;  // one formatter chunk

std::filesystem::path CorpusFolder() {
  if (const char* env = std::getenv("PAGI_CORPUS"); env != nullptr && *env != '\0') return env;
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "build" / "corpus";
}

Bytes LoadCorpusFile(const char* name, bool required) {
  const auto path = CorpusFolder() / name;
  std::ifstream in(path, std::ios::binary);
  if (!in && !required) return {};
  if (!in) {
    std::fprintf(stderr,
                 "bench_match_finder: cannot read %s. Fetch it with bench/fetch_corpus.sh "
                 "[FOLDER], and name that folder in PAGI_CORPUS if it is not build/corpus.\n",
                 path.c_str());
    std::exit(1);
  }
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// The inputs that defeat simple hash chains.
std::map<std::string, Bytes> HardInputs() {
  std::mt19937 rng(2024);
  std::map<std::string, Bytes> inputs;
  inputs["run_of_spaces"] = Bytes(kChunkSize, ' ');
  Bytes justified;  // 25-column lines: a few letters, then a long run of spaces
  while (justified.size() < kChunkSize) {
    const std::size_t letters = 1 + rng() % 10;
    for (std::size_t i = 0; i < letters; ++i) justified.push_back(0xE0 + rng() % 32);
    justified.insert(justified.end(), 25 - letters, ' ');
  }
  justified.resize(kChunkSize);
  inputs["justified_spaces"] = justified;
  for (const std::size_t period : {2, 3, 7, 17}) {
    Bytes periodic(kChunkSize);
    for (std::size_t i = 0; i < kChunkSize; ++i) periodic[i] = "abcdefghijklmnopq"[i % period];
    inputs["period_" + std::to_string(period)] = periodic;
  }
  Bytes random(kChunkSize);
  for (auto& b : random) b = static_cast<std::uint8_t>(rng());
  inputs["random_bytes"] = random;
  Bytes two_letters(kChunkSize);
  for (auto& b : two_letters) b = static_cast<std::uint8_t>('a' + rng() % 2);
  inputs["random_two_letters"] = two_letters;
  // A random block repeated at distances just inside and at the window's edge.
  Bytes edge(kWindow - 1);
  for (auto& b : edge) b = static_cast<std::uint8_t>(rng());
  for (std::size_t distance = kWindow - 1; edge.size() < kChunkSize;
       distance = distance == kWindow ? kWindow - 1 : distance + 1) {
    const std::size_t from = edge.size() - distance;
    for (std::size_t i = 0; i < distance && edge.size() < kChunkSize; ++i) edge.push_back(edge[from + i]);
  }
  inputs["repeat_at_window_edge"] = edge;
  return inputs;
}

// The coder's greedy loop over a finder; returns the number of tokens.
template <typename FindAt>
std::size_t CodeGreedily(std::size_t size, FindAt find_at) {
  std::size_t tokens = 0;
  for (std::uint32_t pos = 0; pos < size; ++tokens) {
    const packer::Match m = find_at(pos);
    std::uint32_t length = m.length;
    if (length == 2 && m.distance - 2 > 255) length = 1;
    pos += std::max<std::uint32_t>(length, 1);
  }
  return tokens;
}

void BM_CodeRunExhaustive(benchmark::State& state, const Bytes& data) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(CodeGreedily(data.size(), [&](std::uint32_t pos) {
      return packer::FindMatchExhaustive(data, pos, std::min(pos, kWindow), kMaxLength);
    }));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// One finder for every run, as the settings search keeps it; the chains are
// built in every run all the same, since the runs take turns between the input
// and a copy that differs in its last byte (the finder keeps chains only for
// the same bytes). Its tables stay paged in, so this times the building and
// the search, not the allocator.
void BM_CodeRunFinder(benchmark::State& state, const Bytes& data) {
  Bytes other = data;
  if (!other.empty()) other.back() ^= 1;
  packer::MatchFinder finder;
  bool turn = false;
  for (auto _ : state) {
    finder.Reset((turn = !turn) ? data : other, kWindow, kMaxLength);
    benchmark::DoNotOptimize(
        CodeGreedily(data.size(), [&](std::uint32_t pos) { return finder.Find(pos); }));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// LzPacker's Configure and Compress, the first run over freshly loaded bytes.
void BM_Compress(benchmark::State& state, const Bytes& data) {
  for (auto _ : state) {
    state.PauseTiming();
    packer::LzPacker packer;
    packer.LoadBytes(data);
    state.ResumeTiming();
    packer.Configure(kCountBits, kOffsetBits);
    benchmark::DoNotOptimize(packer.Compress());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// The settings search and the final run with its choice, as cmdSquozen does them.
void BM_SettingsSearch(benchmark::State& state, const Bytes& data) {
  for (auto _ : state) {
    state.PauseTiming();
    packer::LzPacker packer;
    packer.LoadBytes(data);
    state.ResumeTiming();
    std::uint32_t count_bits = 0;
    std::uint32_t offset_bits = 0;
    packer.FindBestSettings(count_bits, offset_bits);
    packer.Configure(static_cast<std::uint16_t>(count_bits), static_cast<std::uint16_t>(offset_bits));
    benchmark::DoNotOptimize(packer.Compress());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// Keeps every run's time per iteration, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        seconds_[run.run_name.function_name] = run.GetAdjustedRealTime() /
                                         benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Seconds(const std::string& name) const {
    const auto it = seconds_.find(name);
    return it == seconds_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const Bytes prose = LoadCorpusFile("slice_1251.txt", true);
  const Bytes formatted = LoadCorpusFile("chunk_25col.txt", false);
  const std::map<std::string, Bytes> hard = HardInputs();

  benchmark::RegisterBenchmark("exhaustive/prose", BM_CodeRunExhaustive, std::cref(prose))
      ->Unit(benchmark::kMillisecond)->MinTime(1.0);
  benchmark::RegisterBenchmark("finder/prose", BM_CodeRunFinder, std::cref(prose))
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("compress/prose", BM_Compress, std::cref(prose))
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("settings_search/prose", BM_SettingsSearch, std::cref(prose))
      ->Unit(benchmark::kMillisecond);
  if (!formatted.empty()) {
    benchmark::RegisterBenchmark("exhaustive/formatter_chunk", BM_CodeRunExhaustive,
                                 std::cref(formatted))
        ->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::RegisterBenchmark("finder/formatter_chunk", BM_CodeRunFinder, std::cref(formatted))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("compress/formatter_chunk", BM_Compress, std::cref(formatted))
        ->Unit(benchmark::kMillisecond);
  }
  for (const auto& [name, data] : hard) {
    benchmark::RegisterBenchmark(("exhaustive/" + name).c_str(), BM_CodeRunExhaustive,
                                 std::cref(data))
        ->Unit(benchmark::kMillisecond)->MinTime(0.5);
    benchmark::RegisterBenchmark(("finder/" + name).c_str(), BM_CodeRunFinder, std::cref(data))
        ->Unit(benchmark::kMillisecond);
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const double exhaustive = reporter.Seconds("exhaustive/prose");
  const double finder = reporter.Seconds("finder/prose");
  const double compress = reporter.Seconds("compress/prose");
  const double search = reporter.Seconds("settings_search/prose");
  if (exhaustive <= 0 || finder <= 0) return 0;  // filtered out
  std::printf("\nRatios at CountBits %u, OffsetBits %u, on %zu bytes each:\n", kCountBits,
              kOffsetBits, prose.size());
  std::printf("  prose: exhaustive scan / finder coding run       %8.1fx  (target >= 150, aim 300)\n",
              exhaustive / finder);
  if (compress > 0) {
    std::printf("  prose: exhaustive scan / LzPacker Compress       %8.1fx\n", exhaustive / compress);
  }
  const double fmt_exhaustive = reporter.Seconds("exhaustive/formatter_chunk");
  const double fmt_finder = reporter.Seconds("finder/formatter_chunk");
  const double fmt_compress = reporter.Seconds("compress/formatter_chunk");
  if (fmt_exhaustive > 0 && fmt_finder > 0 && fmt_compress > 0) {
    std::printf("  formatter chunk: exhaustive scan / finder coding run  %8.1fx\n",
                fmt_exhaustive / fmt_finder);
    std::printf("  formatter chunk: exhaustive scan / LzPacker Compress  %8.1fx\n",
                fmt_exhaustive / fmt_compress);
    std::printf("  formatter chunk: Compress %.1f MB/s, prose %.1f MB/s\n",
                formatted.size() / fmt_compress / 1e6, prose.size() / compress / 1e6);
  }
  if (compress > 0 && search > 0) {
    std::printf("  prose: settings search and final run / Compress  %8.1fx\n", search / compress);
  }
  std::printf("  hard input              exhaustive/finder  finder time per byte / prose's\n");
  bool all_met = exhaustive / finder >= 150;
  for (const auto& [name, data] : hard) {
    const double e = reporter.Seconds("exhaustive/" + name);
    const double f = reporter.Seconds("finder/" + name);
    if (e <= 0 || f <= 0) continue;
    const double per_byte = (f / data.size()) / (finder / prose.size());
    std::printf("  %-22s  %16.1fx  %30.2fx\n", name.c_str(), e / f, per_byte);
    all_met = all_met && e / f >= 1 && per_byte <= 5;
  }
  std::printf("targets %s\n", all_met ? "met" : "NOT met");
  return 0;
}
