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
// What the viewer says of huge.sqz: 2^27 chunks cannot fit in 600 MiB.
constexpr const char* kForgedCount =
    "chunk count 134217728 needs at least 3489660932 bytes (an offset and a 22-byte packed-file "
    "header for each chunk), but the file is 629145600 bytes long";

std::vector<FaultCase> ViewerCases() {
  return {
      // A forged count is refused before anything is allocated for it: in
      // a quarter of a gigabyte, the file beside it is still checked.
      {.name = "check_refuses_a_forged_count_in_little_memory",
       .program = Program::kViewer,
       .args = {"check", "huge.sqz", "good.sqz"},
       .setup = BigAndGoodContainers,
       .exit_code = 1,
       .tail = "huge.sqz: " + std::string(kForgedCount) + "\ngood.sqz: OK, 1 chunks, 5 bytes of text\n",
       .output = "",
       .writes_output = false,
       .memory_limit = kViewerMemory},
      {.name = "text_refuses_a_forged_count_in_little_memory",
       .program = Program::kViewer,
       .args = {"text", "huge.sqz"},
       .setup = BigAndGoodContainers,
       .exit_code = 1,
       .tail = "Pagiview: huge.sqz: " + std::string(kForgedCount) + "\n",
       .output = "",
       .writes_output = false,
       .memory_limit = kViewerMemory},
  };
}

INSTANTIATE_TEST_SUITE_P(Viewer, FaultTable, testing::ValuesIn(ViewerCases()),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace faults
