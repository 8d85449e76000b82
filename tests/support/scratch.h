// A test's own folder and environment, given back when the test ends.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pagi_test {

// A fresh private folder under $TMPDIR (or /tmp when TMPDIR is unset or not
// an absolute folder), removed with all it holds when the object goes. Rights
// taken away from folders inside are given back first, so that a test which
// makes a folder unwritable still leaves nothing behind. Throws
// std::runtime_error when the folder cannot be made.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view prefix = "pagi_test");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::filesystem::path operator/(const std::filesystem::path& name) const {
    return path_ / name;
  }

  // Makes `sub` (created when missing; the folder itself when empty) the
  // current folder; the one before comes back when the scratch folder goes.
  std::filesystem::path Enter(const std::filesystem::path& sub = {});

 private:
  std::filesystem::path path_;
  std::optional<std::filesystem::path> old_cwd_;
};

// An environment variable as it was when the object was made, set back
// (or unset again) when it goes.
class ScopedEnv {
 public:
  explicit ScopedEnv(std::string name);
  ScopedEnv(std::string name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void Set(const std::string& value) const;
  void Unset() const;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace pagi_test
