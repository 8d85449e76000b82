/*
 * Gives tests a folder of their own and environment changes that undo themselves. The current
 * folder and the environment belong to the whole process, so the destructors put back what was
 * there before.
 */
#include "support/scratch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace pagi_test {

namespace fs = std::filesystem;

namespace {

fs::path ScratchBase() {
  const char* base = std::getenv("TMPDIR");
  std::error_code ec;
  // A relative TMPDIR is passed over, as its meaning would change once Enter moves the current
  // folder.
  if (base != nullptr && base[0] == '/' && fs::is_directory(base, ec)) return base;
  return "/tmp";
}

}  // namespace

ScratchFolder::ScratchFolder(std::string_view prefix) {
  std::string pattern = (ScratchBase() / (std::string(prefix) + ".XXXXXX")).string();
  // mkdtemp replaces the X's in place, so pattern then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a scratch folder " + pattern + ": " +
                             std::strerror(errno));
  }
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  if (old_cwd_) fs::current_path(*old_cwd_, ec);
  const auto all = fs::perms::owner_all;
  fs::permissions(path_, all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // A test may have taken permissions away, and removal needs them. The iterator opens a folder
    // only on the next increment, after this line; links are skipped because the change would
    // reach their targets.
    if (!it->is_symlink(ec) && it->is_directory(ec)) fs::permissions(it->path(), all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

fs::path ScratchFolder::Enter(const fs::path& sub) {
  const fs::path dir = sub.empty() ? path_ : path_ / sub;
  fs::create_directories(dir);
  // Only the first call saves the folder, so repeated calls still lead back to the original one.
  if (!old_cwd_) old_cwd_ = fs::current_path();
  fs::current_path(dir);
  return dir;
}

ScopedEnv::ScopedEnv(std::string name) : name_(std::move(name)) {
  // An unset variable leaves old_ empty, so it is unset again later, unlike one set to an empty
  // text.
  if (const char* value = std::getenv(name_.c_str())) old_ = value;
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : ScopedEnv(std::move(name)) {
  Set(value);
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    Set(*old_);
  } else {
    Unset();
  }
}

void ScopedEnv::Set(const std::string& value) const { ::setenv(name_.c_str(), value.c_str(), 1); }

void ScopedEnv::Unset() const { ::unsetenv(name_.c_str()); }

}  // namespace pagi_test
