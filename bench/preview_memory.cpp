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

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "frontend/preview_window.h"
#include "format/container_layout.h"
#include "support/container.h"
#include "support/prose.h"

namespace {

constexpr std::size_t kTextSize = 60'000'000;

// VmHWM of /proc/self/status, in kB.
long PeakKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

int Make(const QString& path) {
  // The tests' generated prose (code page 1251), as lines without separators
  // as the formatter leaves them: its line ends become spaces.
  pagi_test::Bytes text = pagi_test::MakeText(kTextSize);
  std::replace_if(text.begin(), text.end(), [](std::uint8_t b) { return b == '\r' || b == '\n'; }, ' ');
  const pagi_test::Bytes out = pagi_test::ContainerOfText(text);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(reinterpret_cast<const char*>(out.data()), static_cast<qint64>(out.size())) !=
          static_cast<qint64>(out.size())) {
    return 1;
  }
  std::printf("container: %zu bytes, %zu chunks, %zu bytes of text\n", out.size(),
              format::ChunkCountFor(text.size()), text.size());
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
    preview.Open(path, 25, viewer::CodePage::k1251);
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
