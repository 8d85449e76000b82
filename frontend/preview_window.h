// The preview window: a finished run's container shown as the phone's reader
// shows it, screen by screen, before it goes to the phone.
//
// The container is read and checked by the viewer's library (ParseContainer
// decodes every chunk and verifies sizes and checksums); LayOutScreens cuts
// the joined text into lines of the line width, N lines to a screen, and
// records where each chunk begins. The window draws that layout as plain
// text in DejaVu Sans Mono: a heading per screen, each line between bars and
// padded to the width, and a marker line before the line in which a chunk
// begins, with the chunk's first character highlighted. A container that
// cannot be read or is damaged shows the viewer's error text instead.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QString>
#include <QWidget>

#include <optional>
#include <span>
#include <vector>

#include "frontend/batch_command.h"
#include "viewer/container.h"
#include "viewer/pages.h"
#include "viewer/text_decode.h"

namespace frontend {

class PreviewHighlighter;

// Lines per screen the preview starts with: what the phone shows in its
// reader at the usual font.
inline constexpr int kPreviewLinesPerScreen = 8;
// The formatter breaks no line narrower than this ("/l" below it is refused).
inline constexpr int kPreviewMinLineWidth = 3;
// Upper bound of the preview's boxes: far wider and longer than any phone.
inline constexpr int kPreviewMaxValue = 1000;

// The line width of the preview for the main window's width box text: that
// number when it is a whole number from kPreviewMinLineWidth to
// kPreviewMaxValue, else the window's default width.
[[nodiscard]] int PreviewLineWidth(const QString& width_text);

// The code page of the container that a run with these options writes:
// Win2Dos gives 866; Dos2Win gives 1251; no recoding keeps the input's page,
// taken as 1251 (what "/e" turns every input into, and the page of most
// Windows books).
[[nodiscard]] viewer::CodePage PreviewCodePage(Recode recode);

// What the preview shows for a laid-out text: the text, and the rows (block
// numbers) that the window draws in their own way.
struct PreviewText {
  QString text;
  std::vector<int> heading_rows;  // "Экран N ..."
  std::vector<int> mark_rows;     // "── часть N ... ──"
  struct ChunkStart {
    int row;     // the line in which the chunk begins
    int column;  // its first character within that row's text, from 0
  };
  std::vector<ChunkStart> chunk_starts;
};

// The screens as the preview shows them. Control bytes are drawn as their
// visible symbols, so that no byte can break the layout.
[[nodiscard]] PreviewText RenderPreview(std::span<const viewer::Screen> screens,
                                        viewer::PageLayout layout, viewer::CodePage code_page);

class TfmPreview : public QWidget {
  Q_OBJECT

 public:
  explicit TfmPreview(QWidget* parent = nullptr);
  ~TfmPreview() override;

  // Reads `container_path` and shows it with this width and code page; the
  // lines per screen stay as the user left them.
  void Open(const QString& container_path, int line_width, viewer::CodePage code_page);

  [[nodiscard]] QString ContainerPath() const { return path_; }
  // True when the container was read and checked.
  [[nodiscard]] bool Loaded() const { return container_.has_value(); }
  // What the window shows now: the screens' text, or the message.
  [[nodiscard]] QString Shown() const;

  QLabel* SummaryLabel;
  QLabel* LinesLabel;
  QSpinBox* LinesBox;
  QLabel* WidthLabel;
  QSpinBox* WidthBox;
  QComboBox* CodePageBox;
  QPushButton* ReloadButton;
  QStackedWidget* Pages;
  QPlainTextEdit* ScreensView;
  QLabel* MessageLabel;

 public slots:
  // Reads the container again (a run may have finished since).
  void Reload();

 private:
  // The constructor's steps.
  void CreateControls();
  void LayOutControls();

  void LayOut();
  [[nodiscard]] viewer::CodePage SelectedCodePage() const;

  QString path_;
  std::optional<viewer::Container> container_;
  PreviewHighlighter* highlighter_;
};

}  // namespace frontend
