// The formatter's text passes written out step by step, exactly as their
// rules read, on plain strings and one byte or one insertion at a time. The
// optimised passes must agree with them on every text.
#pragma once

#include <cmath>
#include <string>
#include <vector>

namespace formatter_test {

// The rules exactly as stated, one byte at a time on two strings: the
// optimised pass must agree with it on every text. An LF without a CR before
// it is taken as a CR followed by that LF.
inline std::string ReferenceJoin(const std::string& input, int indent, std::vector<int>& percents) {
  const std::string buffer = input + std::string(10, '\0');
  const std::size_t size = input.size();
  std::string joined;
  std::string work;
  bool line_break_seen = true;
  long space_run = 0;
  // One byte c at offset i, with the byte `next` behind it.
  const auto step = [&](char c, char next, std::size_t i) {
    if (c == '\r') line_break_seen = true;
    if (c == ' ') ++space_run;
    if (c == '\n') work += ' ';
    if (c != '\r' && c != '\n' && c != ' ') {
      line_break_seen = false;
      space_run = 0;
      work += c;
      return;
    }
    if (!line_break_seen && space_run > 1) return;
    if (line_break_seen && space_run >= indent && next != ' ') {
      if (!work.empty()) work += "\r\n";
      percents.push_back(size == 1 ? 100 : static_cast<int>(100 * i / (size - 1)));
      if (work.size() > 1000) {
        joined += work;
        work.clear();
      }
      line_break_seen = false;
      space_run = 0;
    } else if (c == ' ' && space_run == 1 && !line_break_seen) {
      work += ' ';
    }
  };
  for (std::size_t i = 0; i < size; ++i) {
    const char c = buffer[i];
    if (c == '\n' && (i == 0 || buffer[i - 1] != '\r')) step('\r', '\n', i);
    step(c, buffer[i + 1], i);
  }
  return joined + work;
}

// The steps exactly as stated, on strings (CurrentLine with its CR LF, a
// space table, insertions, the two line collections), with these changes:
// every byte reaches a line (a cycle is a line inside the text whenever at
// least width + 1 bytes remain); a line end is a CR, or an LF without a CR
// before it, and a CR LF is stepped over whole; and the last bytes of the
// text end at their line ends like any other line, so the loop ends with the
// last line or with a line end that ends the text.
inline std::string ReferenceBreak(const std::string& text, long width, std::vector<int>& percents) {
  std::string earlier, recent;
  const long size = static_cast<long>(text.size());
  long scan = 1;
  bool cut = false;
  const auto at = [&](long p) -> unsigned char { return static_cast<unsigned char>(text[p - 1]); };
  while (true) {
    std::string line;
    if (scan <= size && at(scan) == ' ') ++scan;
    const std::string segment = scan <= size ? text.substr(scan - 1, width) : std::string();
    long r = 0;
    for (std::size_t j = 0; j < segment.size() && segment[j] != '\0'; ++j) {
      if (segment[j] == '\r' || segment[j] == '\n') {
        r = static_cast<long>(j) + 1;
        break;
      }
    }
    bool last = false;
    if (r == 1) {
      // A CR LF whole, a lone CR or LF alone: the byte behind it is kept.
      scan += at(scan) == '\r' && scan < size && at(scan + 1) == '\n' ? 2 : 1;
      if (scan > size) {
        scan = size;
        last = true;
      }
    } else if (size - scan < width && r > 1) {
      cut = false;
      line = segment.substr(0, r - 1) + "\r\n";
      scan += r - 1;
    } else if (size - scan >= width) {
      if (r == 0) {
        cut = true;
        const unsigned char b = at(scan + width);
        const auto seg = [&](long i) { return static_cast<unsigned char>(segment[i]); };
        const unsigned char e = seg(width - 1);
        if (b < 64 || e < 64) {
          line = segment;
          scan += width;
        } else if (seg(width - 3) > 64 && seg(width - 2) > 64 && e > 64) {
          line = segment.substr(0, width - 1) + "-";
          scan += width - 1;
        } else {
          line = segment.substr(0, width - 2);
          scan += width - 2;
        }
        line += "\r\n";
      } else {
        cut = false;
        line = segment.substr(0, r - 1) + "\r\n";
        scan += r - 1;
      }
    } else {
      cut = false;
      line = segment + "\r\n";
      scan = size;
      last = true;
    }
    if (line.size() > 2 && line[line.size() - 3] == ' ') line.erase(line.size() - 3, 1);
    if (cut && static_cast<long>(line.size()) < width + 2) {
      const long missing = width + 2 - static_cast<long>(line.size());
      std::vector<long> spaces;
      for (std::size_t j = 0; j < line.size(); ++j) {
        if (line[j] == ' ') spaces.push_back(static_cast<long>(j));
      }
      if (!spaces.empty()) {
        double step = static_cast<double>(missing) / static_cast<double>(spaces.size());
        long k = 0;
        for (std::size_t i = 0; i < spaces.size() && k < missing; ++i) {
          long d = static_cast<long>(std::nearbyint(step)) - k;
          if (d > missing - k) --d;
          for (long t = 0; t < d && k < missing; ++t) {
            if (static_cast<long>(line.size()) < width + 2) {
              line.insert(static_cast<std::size_t>(spaces[i] + k), 1, ' ');
              ++k;
            }
          }
          step *= 2;
        }
      }
    }
    if (line.size() >= 2) line.resize(line.size() - 2);
    if (!line.empty() && static_cast<long>(line.size()) < width) line.resize(width, ' ');
    recent += line;
    percents.push_back(static_cast<int>(100 * scan / size));
    if (scan % 1000 == 0) {
      earlier += recent;
      recent.clear();
    }
    if (last) break;
  }
  return earlier + recent;
}

}  // namespace formatter_test
