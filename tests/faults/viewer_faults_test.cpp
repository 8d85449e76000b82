// Pagiview's faults: containers that cannot be read under a memory limit.
#include "fault_table.h"

namespace faults {
namespace {

// A memory limit cannot hold a program built with the address sanitizer,
// which reserves terabytes of address space at its start.
void SkipUnderSanitizers() {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "no memory limit under the address sanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "no memory limit under the address sanitizer";
#endif
#endif
}

// A container file of 600 MB (sparse, so it costs no disk) whose chunk count
// (2^27) asks for an offset table of 512 MB: it cannot be read under a limit
// of 256 MB, whole or table first. And a good one beside it.
void BigAndGoodContainers(Scene& s) {
  SkipUnderSanitizers();
  if (testing::Test::IsSkipped()) return;
  Write(s, "book.txt", "hello");
  const RunResult made = RunProgram({kBin + "/Paginor", "book.txt", "good.sqz"},
                                    {s.work(), s.tmp(), RLIM_INFINITY, {}, std::chrono::seconds(60)});
  ASSERT_EQ(made.exit_code, 0) << made.output;
  s.Write("huge.sqz", {0, 0, 0, 8});  // 2^27, little-endian
  fs::resize_file(s.work() / "huge.sqz", std::uintmax_t{600} << 20);
}

constexpr rlim_t kViewerMemory = rlim_t{256} << 20;

std::vector<FaultCase> ViewerCases() {
  return {
      {.name = "check_runs_out_of_memory_on_one_file",
       .program = Program::kViewer,
       .args = {"check", "huge.sqz", "good.sqz"},
       .setup = BigAndGoodContainers,
       .exit_code = 1,
       .tail = "huge.sqz: out of memory\ngood.sqz: OK, 1 chunks, 5 bytes of text\n",
       .output = "",
       .writes_output = false,
       .memory_limit = kViewerMemory},
      {.name = "text_runs_out_of_memory",
       .program = Program::kViewer,
       .args = {"text", "huge.sqz"},
       .setup = BigAndGoodContainers,
       .exit_code = 1,
       .tail = "Pagiview: huge.sqz: out of memory\n",
       .output = "",
       .writes_output = false,
       .memory_limit = kViewerMemory},
  };
}

INSTANTIATE_TEST_SUITE_P(Viewer, FaultTable, testing::ValuesIn(ViewerCases()),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace faults
