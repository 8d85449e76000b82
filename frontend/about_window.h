// The about window fmAbout: a picture, what the program is for, two links,
// the short help and a line of thanks. It is created hidden once and shown
// modally from the main window; a click on its free surface, the picture or
// a label closes it, a click on a link opens the link and leaves it open.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QUrl>

namespace frontend {

// The 101 x 80 picture: a phone with lines of text on its screen.
[[nodiscard]] QImage DrawAboutPicture();

// The help text, one line per row.
[[nodiscard]] QString HelpText();

// A hyperlink label: blue, underlined while the mouse is over it, hand
// cursor; a click opens `url` with the desktop's handler.
class HotLink : public QLabel {
  Q_OBJECT

 public:
  HotLink(const QString& caption, QUrl url, QWidget* parent);
  [[nodiscard]] const QUrl& url() const { return url_; }

 signals:
  void Opened(const QUrl& url);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetUnderline(bool on);
  QUrl url_;
};

class TfmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TfmAbout(QWidget* parent = nullptr);

  QLabel* Label2;
  QLabel* Label3;
  HotLink* JvHotLink1;
  HotLink* JvHotLink2;
  QLabel* Label4;
  QFrame* Panel1;
  QLabel* Image1;
  QPlainTextEdit* Memo1;

 public slots:
  void FormClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The constructor's steps.
  void CreateLabels();
  void CreatePicture();
  void CreateHelp();
  void FitCaptions();

  bool placed_ = false;
};

}  // namespace frontend
