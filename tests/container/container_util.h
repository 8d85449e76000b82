// Shared helpers of the container tests: a scratch folder per test (also the
// run's TMPDIR and, when asked, its current folder), file helpers, stand-in
// packers written as shell scripts, and containers taken apart by the
// viewer's layout reader.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/container.h"
#include "support/files.h"
#include "support/prose.h"
#include "support/scratch.h"

namespace container_test {

namespace fs = std::filesystem;
using pagi_test::Bytes;

using pagi_test::ContainerParts;
using pagi_test::ListFolder;
using pagi_test::MakeText;
using pagi_test::MakeUnbrokenText;
using pagi_test::ReadBytes;
using pagi_test::SplitContainer;
using pagi_test::WriteBytes;
using pagi_test::WriteScript;
using pagi_test::WriteText;

inline Bytes Slice(const Bytes& text, std::size_t begin, std::size_t end) {
  begin = std::min(begin, text.size());
  end = std::min(end, text.size());
  return Bytes(text.begin() + static_cast<std::ptrdiff_t>(begin),
               text.begin() + static_cast<std::ptrdiff_t>(end));
}

// A folder of the test's own, which is also TMPDIR while the test runs, so
// that a run's temporary folders can be seen and counted.
class ScratchTest : public testing::Test {
 protected:
  void SetUp() override {
    tmpdir_ = root_ / "tmp";
    fs::create_directory(tmpdir_);
    tmpdir_env_.Set(tmpdir_.string());
  }
  // Runs the rest of the test in a fresh current folder.
  fs::path EnterFolder(const std::string& name) { return scratch_.Enter(name); }

 private:
  pagi_test::ScratchFolder scratch_{"container_test"};
  pagi_test::ScopedEnv tmpdir_env_{"TMPDIR"};

 protected:
  fs::path root_ = scratch_.path();
  fs::path tmpdir_;
};

}  // namespace container_test
