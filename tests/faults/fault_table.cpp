// The one test of the fault table; the cases come from each program's file.
#include "fault_table.h"

#include <fstream>

#include "packer/lz_decoder.h"

namespace faults {
namespace {

// Whether process `pid` is gone or is only waiting to be reaped.
bool HasEnded(int pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' ||
         line[close + 2] == 'X';
}

}  // namespace

TEST_P(FaultTable, ReportsAndLosesNothing) {
  const FaultCase& c = GetParam();
  if (c.needs_permissions && !PermissionsApply(root_)) {
    GTEST_SKIP() << "runs here are not held by file permissions";
  }
  Scene scene(root_);
  if (c.setup) c.setup(scene);
  if (IsSkipped()) return;
  const auto before = Snapshot(root_);

  std::vector<std::string> argv = {c.program == Program::kFormatter ? scene.formatter()
                                   : c.program == Program::kPacker  ? kBin + "/cmdSquozen"
                                                                    : kBin + "/Pagiview"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  RunOptions options{scene.work(), scene.tmp(), c.file_size_limit, scene.stop_marker, std::chrono::seconds(60)};
  if (c.while_running) options.while_running = [&](pid_t pid) { c.while_running(scene, pid); };
  options.ignore_sigint = c.ignore_sigint;
  options.memory_limit = c.memory_limit;
  if (!c.jobs.empty()) options.environment.emplace_back("PAGINOR_JOBS", c.jobs);
  const RunResult run = RunProgram(argv, options);
  // Every packer the run started has ended with it (a run that a signal
  // ended leaves its dead children to init, which may not have reaped them yet).
  for (const int pid : scene.packer_pids) {
    EXPECT_TRUE(HasEnded(pid)) << "packer " << pid << " still runs";
  }

  // Long runs print much progress; the end tells the story.
  const std::string shown = run.output.substr(run.output.size() - std::min<std::size_t>(run.output.size(), 800));
  EXPECT_EQ(run.exit_code, c.exit_code) << shown;
  const std::string tail = c.tail_of ? c.tail_of(scene) : c.tail;
  EXPECT_TRUE(run.output.ends_with(tail)) << "output ends:\n" << shown << "\nexpected end:\n" << tail;

  if (!scene.stop_marker.empty()) fs::remove(scene.stop_marker);  // the test's own
  auto after = Snapshot(root_);
  auto before_kept = before;
  for (const std::string& prefix : c.may_write) {
    std::erase_if(after, [&](const auto& e) { return e.first.starts_with("work/" + prefix); });
    std::erase_if(before_kept, [&](const auto& e) { return e.first.starts_with("work/" + prefix); });
  }
  if (c.check_after) c.check_after(scene);
  const std::string output_key = "work/" + c.output;
  if (c.writes_output) {
    const fs::path output = scene.work() / c.output;
    ASSERT_TRUE(fs::is_regular_file(output));
    if (c.program == Program::kFormatter) {
      const RunResult check = RunProgram({kBin + "/Pagiview", "check", output.string()},
                                          {scene.work(), scene.tmp(), RLIM_INFINITY, {}, std::chrono::seconds(60)});
      EXPECT_EQ(check.exit_code, 0) << check.output;
    } else {
      const Bytes source = ReadBytes(scene.work() / c.args[1]);
      const packer::DecodeResult decoded = packer::DecodePacked(ReadBytes(output));
      EXPECT_TRUE(decoded.ok) << decoded.error;
      EXPECT_EQ(decoded.data, source);
    }
    if (c.verify) c.verify(scene);
    after.erase(output_key);
    auto expected = before_kept;
    expected.erase(output_key);
    EXPECT_EQ(after, expected);
  } else {
    EXPECT_EQ(after, before_kept);
  }
}

}  // namespace faults
