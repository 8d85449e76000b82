// File helpers of the tests: whole files in and out, stand-in programs as
// shell scripts, a folder's names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pagi_test {

using Bytes = std::vector<std::uint8_t>;

// The whole file; no bytes when it cannot be read.
[[nodiscard]] Bytes ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);
void WriteText(const std::filesystem::path& path, std::string_view text);
// A "#!/bin/sh" script of `body`, executable by its owner.
void WriteScript(const std::filesystem::path& path, const std::string& body);
// The names in `dir`, sorted.
[[nodiscard]] std::vector<std::string> ListFolder(const std::filesystem::path& dir);

}  // namespace pagi_test
