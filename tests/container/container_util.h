// Shared helpers of the container tests: a scratch folder per test (also the
// run's TMPDIR and, when asked, its current folder), file helpers, stand-in
// packers written as shell scripts, and a container parser.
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

#include "support/files.h"
#include "support/prose.h"
#include "support/scratch.h"

namespace container_test {

namespace fs = std::filesystem;
using pagi_test::Bytes;

using pagi_test::ListFolder;
using pagi_test::MakeText;
using pagi_test::MakeUnbrokenText;
using pagi_test::ReadBytes;
using pagi_test::WriteBytes;
using pagi_test::WriteScript;
using pagi_test::WriteText;

inline Bytes Slice(const Bytes& text, std::size_t begin, std::size_t end) {
  begin = std::min(begin, text.size());
  end = std::min(end, text.size());
  return Bytes(text.begin() + static_cast<std::ptrdiff_t>(begin),
               text.begin() + static_cast<std::ptrdiff_t>(end));
}

inline std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

struct Container {
  std::string error;  // empty when the layout holds
  std::uint32_t count = 0;
  std::vector<std::uint32_t> offsets;
  std::vector<Bytes> chunks;  // each packed file as stored
};

// Takes a container apart, checking the layout: the table right after the
// count, the packed files back to back, the last one ending at the end.
inline Container ParseContainer(const Bytes& file) {
  Container c;
  if (file.size() < 4) {
    c.error = "shorter than the count";
    return c;
  }
  c.count = Le32(file, 0);
  if (c.count == 0 || 4 + 4ull * c.count > file.size()) {
    c.error = "count " + std::to_string(c.count) + " does not fit " + std::to_string(file.size());
    return c;
  }
  for (std::uint32_t k = 0; k < c.count; ++k) c.offsets.push_back(Le32(file, 4 + 4 * k));
  if (c.offsets[0] != 4 + 4 * c.count) {
    c.error = "first offset " + std::to_string(c.offsets[0]);
    return c;
  }
  for (std::uint32_t k = 0; k < c.count; ++k) {
    const std::size_t end = k + 1 < c.count ? c.offsets[k + 1] : file.size();
    if (c.offsets[k] > end || end > file.size()) {
      c.error = "offset " + std::to_string(k + 1) + " out of order";
      return c;
    }
    c.chunks.push_back(Slice(file, c.offsets[k], end));
  }
  return c;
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
