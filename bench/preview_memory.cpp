// The preview window's peak memory on a big book.
//   preview_memory make FILE   writes a generated 60 MB container to FILE
//   preview_memory open FILE   opens FILE in the preview (offscreen), waits
//                              for the first screen and prints the peak
//                              resident memory against the text's size
// Run through bench/preview_memory.sh, so that making the container does not
// count towards the peak.
#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QtEndian>

#include <cstdio>
#include <fstream>
#include <string>

#include "frontend/preview_window.h"
#include "packer/lz_packer.h"

namespace {

constexpr qsizetype kTextSize = 60'000'000;
constexpr qsizetype kChunk = 45000;

// VmHWM of /proc/self/status, in kB.
long PeakKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

void AppendU32(QByteArray& out, quint32 v) {
  char le[4];
  qToLittleEndian(v, le);
  out.append(le, 4);
}

int Make(const QString& path) {
  // Words of Russian (866) and English prose from a fixed pseudo-random walk.
  const QByteArray words[] = {"\xAF\xE0\xA8\xA2\xA5\xE2 ", "\xAC\xA8\xE0 ", "the ", "quick ",
                              "\xE2\xA5\xAA\xE1\xE2 ", "fox, ", "jumps. "};
  QByteArray text;
  text.reserve(kTextSize);
  quint32 seed = 1;
  while (text.size() < kTextSize) {
    seed = seed * 1103515245u + 12345u;
    text += words[(seed >> 16) % 7];
  }
  text.truncate(kTextSize);
  std::vector<std::vector<std::uint8_t>> packed;
  for (qsizetype at = 0; at < text.size(); at += kChunk) {
    const QByteArray chunk = text.mid(at, kChunk);
    packer::LzPacker lz;
    lz.LoadBytes({reinterpret_cast<const std::uint8_t*>(chunk.constData()),
                  static_cast<std::size_t>(chunk.size())});
    lz.Configure(8, 13);
    lz.Compress();
    packed.push_back(lz.PackedFile());
  }
  QByteArray out;
  AppendU32(out, static_cast<quint32>(packed.size()));
  auto offset = static_cast<quint32>(4 + 4 * packed.size());
  for (const auto& p : packed) {
    AppendU32(out, offset);
    offset += static_cast<quint32>(p.size());
  }
  for (const auto& p : packed) out.append(reinterpret_cast<const char*>(p.data()), static_cast<qsizetype>(p.size()));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size()) return 1;
  std::printf("container: %lld bytes, %zu chunks, %lld bytes of text\n",
              static_cast<long long>(out.size()), packed.size(), static_cast<long long>(kTextSize));
  return 0;
}

// Current resident memory (VmRSS), in kB.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Opens the file three times in one preview, as a user who opens a second
// book (or reloads) does, then closes it; the peak after each open and what
// stays after closing.
int Open(const QString& path) {
  const long before = PeakKb();
  frontend::TfmPreview preview;
  for (int open = 1; open <= 3; ++open) {
    preview.show();
    QSignalSpy finished(&preview, &frontend::TfmPreview::LoadFinished);
    preview.Open(path, 25, viewer::CodePage::k866);
    if (!finished.wait(300000) || !preview.Loaded()) return 1;
    preview.ScreensView->ScrollToEnd();
    QApplication::processEvents();
    const long peak = PeakKb();
    std::printf("open %d: peak resident memory %ld kB (%ld kB before the first), text %lld kB: "
                "%.2f x text\n",
                open, peak, before, static_cast<long long>(kTextSize / 1000),
                static_cast<double>(peak) * 1000.0 / static_cast<double>(kTextSize));
  }
  preview.close();
  QApplication::processEvents();
  std::printf("after closing: %ld kB resident\n", ResidentKb());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: preview_memory make|open FILE\n");
    return 2;
  }
  return args[1] == QLatin1String("make") ? Make(args[2]) : Open(args[2]);
}
