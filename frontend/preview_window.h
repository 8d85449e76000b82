// The preview window: a finished run's container shown as the phone's reader
// shows it, screen by screen, before it goes to the phone.
//
// The container is read and checked by the viewer's library (ParseContainer
// decodes every chunk and verifies sizes and checksums) on a worker thread,
// under a busy cursor, so that the window program stays responsive with a
// book of tens of megabytes. The joined text is cut into lines of the line
// width, N lines to a screen, and the window draws that layout in DejaVu
// Sans Mono: a heading per screen, each line between bars and padded to the
// width, and a marker line before the line in which a chunk begins, with the
// chunk's first character highlighted. Only the screens in sight are laid out
// and drawn: a screen's rows follow from its number by arithmetic (every
// screen has the same number of lines, the chunk marks are few), so the
// memory is the text and one small table. A container that cannot be read or
// is damaged shows the viewer's error text instead.
#pragma once

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QString>
#include <QThread>
#include <QWidget>

#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "frontend/batch_command.h"
#include "viewer/container.h"
#include "viewer/pages.h"
#include "viewer/text_decode.h"

namespace frontend {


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
  struct LineRow {
    int row;
    std::size_t line;  // the text's line drawn in that row, from 1
  };
  std::vector<LineRow> line_rows;
};

// The screens as the preview shows them. Control bytes are drawn as symbols
// that the window's font has, so that no byte can break the layout.
[[nodiscard]] PreviewText RenderPreview(std::span<const viewer::Screen> screens,
                                        viewer::PageLayout layout, viewer::CodePage code_page);

// A container's text as the preview holds it: the chunks' texts joined, in a
// buffer sized once, and each chunk's size. Counted while it lives, so that a
// test can see that a closed preview holds none.
class PreviewBook {
 public:
  PreviewBook();
  ~PreviewBook();
  PreviewBook(const PreviewBook&) = delete;
  PreviewBook& operator=(const PreviewBook&) = delete;
  [[nodiscard]] static int Live();

  std::vector<std::uint8_t> text;
  std::vector<std::size_t> chunk_sizes;
};

// Reads and checks the container at `path` a chunk at a time (the viewer's
// ContainerReader), so that memory holds its text and one chunk. Throws
// viewer::Error as the viewer does, std::bad_alloc when memory runs out.
[[nodiscard]] std::unique_ptr<PreviewBook> ReadPreviewBook(const std::string& path);

// Where `needle` next occurs in `text` from `from` on (backwards: the last
// start before `from`), letters of either case alike; text.size() when it
// does not. `needle` is in the text's code page.
[[nodiscard]] std::size_t FindInText(std::span<const std::uint8_t> text,
                                     std::span<const std::uint8_t> needle, std::size_t from,
                                     bool backwards, viewer::CodePage code_page);

// `word` in `code_page`, or nothing when a character of it has no byte there.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> EncodeForSearch(const QString& word,
                                                                       viewer::CodePage code_page);

// The screens of a text, laid out one at a time on demand.
class ScreenIndex {
 public:
  ScreenIndex() = default;
  ScreenIndex(std::span<const std::uint8_t> text, std::span<const std::size_t> chunk_sizes,
              viewer::PageLayout layout);
  [[nodiscard]] std::size_t ScreenCount() const { return screens_; }
  // Rows of the whole view: per screen an empty row (but before the first),
  // the heading, the marker lines and the lines.
  [[nodiscard]] std::size_t RowCount() const;
  // The first row of screen `s` (from 0; its empty row, if it has one).
  [[nodiscard]] std::size_t FirstRow(std::size_t s) const;
  // The screen that row `row` belongs to.
  [[nodiscard]] std::size_t ScreenOfRow(std::size_t row) const;
  // Screen `s` (from 0) as LayOutScreens gives it.
  [[nodiscard]] viewer::Screen At(std::size_t s) const;

 private:
  [[nodiscard]] std::size_t MarksBefore(std::size_t line) const;
  std::span<const std::uint8_t> text_;
  viewer::PageLayout layout_;
  std::size_t lines_ = 0;
  std::size_t screens_ = 0;
  std::vector<viewer::ChunkMark> marks_;  // in line order
};

// Draws the rows of a ScreenIndex that are in sight.
class ScreensArea : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit ScreensArea(QWidget* parent);
  void SetScreens(const ScreenIndex* index, viewer::PageLayout layout, viewer::CodePage code_page);
  // Scrolls so that the last row is in sight.
  void ScrollToEnd();
  // Scrolls so that screen `s` (from 0) begins at the top.
  void ScrollToScreen(std::size_t s);
  // The screen whose rows are at the top of the view.
  [[nodiscard]] std::size_t TopScreen() const;
  // Marks `size` bytes of the text from `start` (none: size 0).
  void MarkText(std::size_t start, std::size_t size);
  // The marked bytes' start and size.
  [[nodiscard]] std::pair<std::size_t, std::size_t> Marked() const {
    return {mark_start_, mark_size_};
  }
  // The rows in sight, as drawn: what a test can read.
  [[nodiscard]] QStringList VisibleRows() const;
  [[nodiscard]] bool isReadOnly() const { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Home and Ctrl+Home go to the first screen, End and Ctrl+End to the
  // last; the arrows and page keys scroll as in any scroll area.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Rows {
    PreviewText text;
    QStringList rows;
  };
  // The rows from `first` on, at least `count` of them when the text has them.
  [[nodiscard]] Rows RowsFrom(std::size_t first, std::size_t count) const;
  [[nodiscard]] int RowHeight() const;
  void UpdateScrollBars();

  const ScreenIndex* index_ = nullptr;
  viewer::PageLayout layout_;
  viewer::CodePage code_page_ = viewer::CodePage::k866;
  std::size_t mark_start_ = 0;
  std::size_t mark_size_ = 0;
};

class TfmPreview : public QWidget {
  Q_OBJECT

 public:
  explicit TfmPreview(QWidget* parent = nullptr);
  ~TfmPreview() override;

  // Reads `container_path` (on a worker thread) and shows it with this width
  // and code page; the lines per screen stay as the user left them.
  void Open(const QString& container_path, int line_width, viewer::CodePage code_page);

  [[nodiscard]] QString ContainerPath() const { return path_; }
  // True while the container is being read.
  [[nodiscard]] bool Loading() const { return loading_ != nullptr; }
  // True when the container was read and checked.
  [[nodiscard]] bool Loaded() const { return container_ != nullptr; }
  // What the window shows: all the screens' text (laid out anew: for tests
  // and small books), or the message.
  [[nodiscard]] QString Shown() const;

  QLabel* SummaryLabel;
  QLabel* LinesLabel;
  QSpinBox* LinesBox;
  QLabel* WidthLabel;
  QSpinBox* WidthBox;
  QComboBox* CodePageBox;
  QPushButton* ReloadButton;
  QLabel* ScreenLabel;
  QSpinBox* ScreenBox;  // "go to screen"
  QLabel* FindLabel;
  QLineEdit* FindEdit;
  QPushButton* FindPreviousButton;
  QPushButton* FindNextButton;
  QLabel* FindResultLabel;
  QStackedWidget* Pages;
  ScreensArea* ScreensView;
  QLabel* MessageLabel;

 public slots:
  // Reads the container again (a run may have finished since).
  void Reload();
  // Shows screen `number` (from 1).
  void GoToScreen(int number);
  // Shows the next (previous) place of FindEdit's word and marks it.
  void FindNext();
  void FindPrevious();

 signals:
  // A read has ended: the screens or the message are shown.
  void LoadFinished();

 protected:
  // A closed preview lets its text go; the next Open reads it again.
  void closeEvent(QCloseEvent* event) override;

 private:
  // The constructor's steps.
  void CreateControls();
  void LayOutControls();

  struct Load;
  void LoadEnded(const std::shared_ptr<Load>& load);
  void LayOut();
  [[nodiscard]] viewer::CodePage SelectedCodePage() const;
  [[nodiscard]] viewer::PageLayout SelectedLayout() const;
  void Find(bool backwards);
  void Release();
  void ScreenShown();

  QString path_;
  std::shared_ptr<const PreviewBook> container_;
  // Where the last word found begins, or where a search starts from.
  std::size_t found_ = 0;
  std::size_t found_size_ = 0;
  ScreenIndex index_;
  std::shared_ptr<Load> loading_;  // the read in progress, if any
  QThread* thread_ = nullptr;
};

}  // namespace frontend
