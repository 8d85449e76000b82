// Console output: bytes written as they stand (no newline translation) and
// pushed out on Flush. The formatter writes through this interface, so that
// tests can read back exactly what a run printed.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class Console {
 public:
  virtual ~Console() = default;
  virtual void Write(std::string_view bytes) = 0;
  // Pushes out what was written so far (progress values must show at once).
  virtual void Flush() = 0;
};

// Standard output, buffered until Flush or until the buffer is full.
class StdoutConsole final : public Console {
 public:
  StdoutConsole() = default;
  ~StdoutConsole() override;
  StdoutConsole(const StdoutConsole&) = delete;
  StdoutConsole& operator=(const StdoutConsole&) = delete;
  void Write(std::string_view bytes) override;
  void Flush() override;

 private:
  std::string buffer_;
};

// Keeps everything written, for tests and benchmarks.
class StringConsole final : public Console {
 public:
  void Write(std::string_view bytes) override { text_.append(bytes); }
  void Flush() override { ++flushes_; }
  [[nodiscard]] const std::string& text() const { return text_; }
  [[nodiscard]] int flushes() const { return flushes_; }

 private:
  std::string text_;
  int flushes_ = 0;
};

}  // namespace platform
