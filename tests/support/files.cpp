/*
 * Moves whole files in and out as raw bytes; the text and script writers both end in WriteBytes.
 */
#include "support/files.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace pagi_test {

namespace fs = std::filesystem;

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A stream that failed to open is at its end at once, so a missing file and an empty one give
  // the same result.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const fs::path& path, std::string_view text) {
  WriteBytes(path, Bytes(text.begin(), text.end()));
}

void WriteScript(const fs::path& path, const std::string& body) {
  WriteText(path, "#!/bin/sh\n" + body + "\n");
  // This replaces the mode by 0750.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

std::vector<std::string> ListFolder(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  // Directory iteration has no fixed order; sorting makes the lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace pagi_test
