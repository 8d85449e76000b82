/*
 * Builds a fixed-size dialog laid out in absolute pixel coordinates, with its picture painted in
 * code. The constructor creates the widgets first, then FitCaptions settles their fonts and sizes,
 * and after that the event filter is put on those that close the window. A left click closes on
 * release: eventFilter catches it on the labels and the picture, mouseReleaseEvent when it reaches
 * the window itself, and both call FormClick. Panel and HotLink accept their clicks, which
 * therefore stop there. A click only hides the dialog, so that its widgets and its place last
 * until the next showing.
 */
#include "frontend/about_window.h"

#include "frontend/controls.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <QScreen>

#ifndef PAGIDESK_MAIL_LINK
// A build that defines the two links itself replaces these defaults; each must be a UTF-8 string
// literal, as CreateLabels reads it with fromUtf8.
#define PAGIDESK_MAIL_LINK "mailto:pagidesk@example.org"
#endif
#ifndef PAGIDESK_FORUM_LINK
#define PAGIDESK_FORUM_LINK "https://example.org/forum"
#endif

namespace frontend {
namespace {

// The client width also limits the links in FitCaptions, and both sizes are used to centre the
// window in showEvent.
constexpr int kClientWidth = 395;
constexpr int kClientHeight = 352;
constexpr int kBaseFont = 11;
constexpr int kDescriptionFont = 12;  // 9 pt
constexpr int kLinkFont = 13;         // 10 pt
constexpr int kPictureWidth = 101;
constexpr int kPictureHeight = 80;

// A frame that keeps clicks to itself: a click on it does not close the window.
class Panel : public QFrame {
 public:
  using QFrame::QFrame;

 protected:
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  // The release is the one that counts: left unaccepted, it would pass to the parent window, whose
  // mouseReleaseEvent hides it.
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

// A mailto link is shown as its address without the scheme, another link as its host without the
// path; one that has no host is shown whole.
QString LinkCaption(const QUrl& url) {
  if (url.scheme() == QLatin1String("mailto")) return url.path();
  return url.host().isEmpty() ? url.toString() : url.host();
}

}  // namespace

QImage DrawAboutPicture() {
  QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
  // A new QImage holds undefined pixels, so the whole of it is filled before anything is drawn.
  image.fill(QColor(0xE8, 0xEE, 0xF6));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // An open book on the left...
  p.setPen(QPen(QColor(0x5A, 0x46, 0x32), 1));
  p.setBrush(QColor(0xFF, 0xFB, 0xEE));
  // With antialiasing on, the half coordinates put a one-pixel outline on the middle of the
  // pixels, where it stays sharp instead of spreading over two.
  p.drawRoundedRect(QRectF(6.5, 20.5, 26, 44), 2, 2);
  p.drawRoundedRect(QRectF(32.5, 20.5, 26, 44), 2, 2);
  p.setPen(QColor(0x9A, 0x8A, 0x70));
  for (int y = 27; y < 60; y += 5) {
    p.drawLine(10, y, 29, y);
    p.drawLine(36, y, 55, y);
  }
  // ...an arrow...
  p.setPen(QPen(QColor(0x2E, 0x7D, 0x32), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(61, 42, 70, 42);
  p.setBrush(QColor(0x2E, 0x7D, 0x32));
  p.setPen(Qt::NoPen);
  p.drawPolygon(QPolygonF({QPointF(69, 36), QPointF(75, 42), QPointF(69, 48)}));
  // ...and a phone whose screen shows fixed-width lines.
  p.setPen(QPen(QColor(0x30, 0x30, 0x38), 1));
  p.setBrush(QColor(0x50, 0x55, 0x60));
  p.drawRoundedRect(QRectF(76.5, 6.5, 20, 68), 4, 4);
  p.setBrush(QColor(0xC8, 0xE6, 0xC9));
  p.drawRect(QRectF(79.5, 13.5, 14, 22));
  p.setPen(QColor(0x20, 0x40, 0x20));
  for (int y = 16; y < 34; y += 3) p.drawLine(81, y, 92, y);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xB0, 0xB4, 0xBC));
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 3; ++col) p.drawEllipse(QPointF(81.5 + col * 5, 43.5 + row * 7), 1.8, 1.8);
  }
  return image;
}

QString HelpText() {
  // Lines 3 and 4 name the programs without ".exe"; lines 6 to 8 no longer
  // warn of spaces and long paths, which reach the formatter whole.
  const QStringList lines = {
      QStringLiteral("Quick Help:"),
      QString(),
      QStringLiteral("1. Pagidesk скопировать в папку с самим Paginor и "),
      QStringLiteral("    cmdSquozen"),
      QString(),
      QStringLiteral("2. Выбрать файлы для конвертации (пробелы в имени файла и"),
      QStringLiteral("    длинный путь допустимы, но в имени файла и в пути "),
      QStringLiteral("    не должно быть двойных кавычек)."),
      QString(),
      QStringLiteral("3. Указать путь для выходных файлов."),
      QString(),
      QStringLiteral("Параметры форматирования задаются сразу для всех файлов."),
      QString(),
      QStringLiteral("Не забываем переименовать выходной файл перед загрузкой в "),
      QStringLiteral("телефон: убрать имя файла и скорректировать, если надо, номер файла. "),
      QStringLiteral("*(подробнее о Paginor и его параметрах - в файле README.md)"),
  };
  // CreateHelp splits the text at the same character to measure its rows, so a row must not hold a
  // line break itself.
  return lines.join(QLatin1Char('\n'));
}

HotLink::HotLink(const QString& caption, QUrl url, QWidget* parent)
    : QLabel(caption, parent), url_(std::move(url)) {
  QFont font = DesignFont(kLinkFont);
  setFont(font);
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, Qt::blue);
  setPalette(palette);
  setCursor(Qt::PointingHandCursor);
  // The caption may be only a part of the link, so the tool tip gives all of it.
  setToolTip(url_.toString());
}

// Starts from the font the label has at that moment, so that a size set after construction is kept
// and only the underline changes.
void HotLink::SetUnderline(bool on) {
  QFont f = font();
  f.setUnderline(on);
  setFont(f);
}

void HotLink::enterEvent(QEnterEvent*) { SetUnderline(true); }

void HotLink::leaveEvent(QEvent*) { SetUnderline(false); }

void HotLink::mousePressEvent(QMouseEvent* event) { event->accept(); }

// Accepted before the test, so that a release that opens nothing does not reach the window and
// close it. Qt sends the release to the label that was pressed even when the mouse has left it,
// hence the check against rect(): dragging off the link cancels the click.
void HotLink::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  emit Opened(url_);
  // The result is not examined: the window reports nothing if it fails.
  QDesktopServices::openUrl(url_);
}

TfmAbout::TfmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("fmAbout"));
  setWindowTitle(QStringLiteral("О программе"));
  setFixedSize(kClientWidth, kClientHeight);
  setFont(DesignFont(kBaseFont));
  setSizeGripEnabled(false);
  CreateLabels();
  CreatePicture();
  CreateHelp();
  FitCaptions();
  // Image1 depends on the filter: without it a release on the picture would go on to Panel1, which
  // keeps clicks to itself.
  for (QWidget* w : std::initializer_list<QWidget*>{Image1, Label2, Label3, Label4}) {
    w->installEventFilter(this);
  }
  setFocusProxy(Memo1);
  AddCloseShortcuts(this);
}

void TfmAbout::CreateLabels() {
  Label2 = new QLabel(QStringLiteral("Спасибо автору форматировщика Paginor!"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setGeometry(11, 328, 377, 17);
  Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label2->setWordWrap(true);
  Label3 = new QLabel(QStringLiteral("Оболочка для консольной программы Paginor: "
                                     "тексты для чтения на телефонах SonyEricsson T300/310."),
                      this);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setGeometry(120, 32, 259, 39);
  Label3->setWordWrap(true);
  Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  const QUrl mail(QString::fromUtf8(PAGIDESK_MAIL_LINK));
  // The links get no geometry here; FitCaptions places them, as their width depends on the
  // caption.
  JvHotLink1 = new HotLink(LinkCaption(mail), mail, this);
  JvHotLink1->setObjectName(QStringLiteral("JvHotLink1"));
  const QUrl forum(QString::fromUtf8(PAGIDESK_FORUM_LINK));
  JvHotLink2 = new HotLink(LinkCaption(forum), forum, this);
  JvHotLink2->setObjectName(QStringLiteral("JvHotLink2"));
  Label4 = new QLabel(QStringLiteral("По всем вопросам сюда:"), this);
  Label4->setObjectName(QStringLiteral("Label4"));
  Label4->setGeometry(120, 72, 159, 16);
}

void TfmAbout::CreatePicture() {
  Panel1 = new Panel(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(8, 8, 105, 84);
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Raised);
  Panel1->setLineWidth(1);
  Panel1->setFocusPolicy(Qt::NoFocus);
  Image1 = new QLabel(Panel1);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(QPixmap::fromImage(DrawAboutPicture()));
  // Two pixels in from each edge of Panel1: 2 + 101 + 2 = 105 wide and 2 + 80 + 2 = 84 high, so
  // the picture's size and the panel's must change together.
  Image1->setGeometry(2, 2, kPictureWidth, kPictureHeight);
}

void TfmAbout::CreateHelp() {
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(8, 96, 380, 225);
  Memo1->setReadOnly(true);
  // Must follow setReadOnly, which sets the interaction flags itself and would undo these.
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo1->setPlainText(HelpText());
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette memo_palette = Memo1->palette();
  memo_palette.setColor(QPalette::Base, palette().color(QPalette::Button));
  Memo1->setPalette(memo_palette);
  // The help rows stay one line each: the face is narrowed until the
  // longest row fits the box.
  Memo1->document()->setDocumentMargin(2);
  QFont font = DesignFont(kBaseFont);
  // What a row may take: the box less its frame, the document margin of 2 set above on both sides,
  // and 6 pixels to spare. With a frame of 1 that is 380 - 2 - 4 - 6 = 368.
  const int room = Memo1->width() - 2 * Memo1->frameWidth() - 2 * 2 - 6;
  // Holds font by reference, so that each call measures with the stretch the loop below has just
  // set.
  const auto widest = [&] {
    int w = 0;
    for (const QString& line : HelpText().split(QLatin1Char('\n'))) {
      w = std::max(w, QFontMetrics(font).horizontalAdvance(line));
    }
    return w;
  };
  // Goes down in steps of 2 from 100 to 70 at the narrowest (at 72 it still takes one step). A row
  // too long even then is wrapped by WidgetWidth, and with the scroll bars off the rows pushed
  // below the box do not show.
  for (int stretch = 100; widest() > room && stretch > 70;) font.setStretch(stretch -= 2);
  Memo1->setFont(font);
}

void TfmAbout::FitCaptions() {
  FitCaption(Label2, kLinkFont);
  // Set before the height is asked for, since heightForWidth measures in the label's current font.
  Label3->setFont(DesignFont(kDescriptionFont));
  // Three lines of the face need a few pixels more than the designed 39:
  // the label grows downwards, into Label4's empty top, so that the last
  // line's descenders are not cut off.
  Label3->resize(Label3->width(), std::max(Label3->height(), Label3->heightForWidth(Label3->width())));
  FitCaption(Label4, kLinkFont);
  // The links size themselves to their captions, up to the window's edge.
  JvHotLink1->move(208, 8);
  // At most 395 - 8 - 208 = 179 pixels, which ends the label 8 pixels before the window's right
  // edge; FitCaption follows once the width is settled.
  JvHotLink1->resize(std::min(JvHotLink1->sizeHint().width(), kClientWidth - 8 - 208), 16);
  FitCaption(JvHotLink1, kLinkFont);
  JvHotLink2->move(283, 72);
  // The same right edge from further in: at most 395 - 8 - 283 = 104 pixels.
  JvHotLink2->resize(std::min(JvHotLink2->sizeHint().width(), kClientWidth - 8 - 283), 16);
  FitCaption(JvHotLink2, kLinkFont);
}

// As it is hide() and not accept() or reject(), the dialog's finished signal is not sent.
void TfmAbout::FormClick() { hide(); }

// The cast holds because the type is tested first. Returning true ends the event here, so that
// neither the label nor its parents see it; presses and other buttons take their usual way.
bool TfmAbout::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    FormClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TfmAbout::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) FormClick();
}

void TfmAbout::keyPressEvent(QKeyEvent* event) {
  // Escape closes through the shortcut (whatever has the focus), by hide()
  // as a click does, not by the dialog's reject.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TfmAbout::showEvent(QShowEvent* event) {
  if (!placed_) {
    // Centred on the desktop the first time; after that where it was left.
    placed_ = true;
    // On the screen of the main window, where the user is looking.
    const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : nullptr;
    // With no parent, or no screen for it, the primary screen serves; if there is none either, the
    // window is left where the system puts it, and later showings do not try again.
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
      const QRect area = screen->availableGeometry();
      // On a free area of 1920 x 1040 at the origin the centre is (959, 519) and the window goes
      // to (762, 343). move() places the frame while the sizes are the client area's, so the title
      // bar is not counted in.
      move(area.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }
  }
  QDialog::showEvent(event);
  // Done at every showing, as the focus may have been elsewhere when the window was hidden.
  Memo1->setFocus();
}

}  // namespace frontend
