/*
 * Shows an exception to the user in one of two boxes. ShowZephException sorts it by type: one with
 * details goes through ShowDetailedError to the expandable dialog, another to a standard message
 * box, and an abort without a message to neither. The dialog's constructor builds the controls,
 * then Prepare fills in the texts and calls Layout, which sizes the form around the message. The
 * details area lies below the form's edge until ShowDetails makes the form taller.
 */
#include "shared/ui/error_dialog/error_dialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <atomic>

#include "shared/text/translate.h"
#include "shared/ui/context/application_errors.h"
#include "shared/ui/error_dialog/detailed_exceptions.h"
#include "shared/ui/flat_buttons/flat_butt.h"
#include "shared/ui/flat_buttons/flat_button.h"
#include "shared/ui/flat_buttons/modal_result.h"
#include "shared/ui/flat_controls/flat_panel.h"
#include "shared/ui/flat_memo/flat_memo.h"
#include "shared/ui/message_box/dialog_types.h"
#include "shared/ui/message_box/dialogs_res.h"
#include "shared/ui/message_box/message_dialog.h"
#include "shared/ui/message_box/title_panel.h"
#include "shared/ui/style/color.h"
#include "shared/ui/style/ui_font.h"

namespace qv::ui {
namespace {

constexpr TColor kBackground = 15395578;
constexpr TColor kTitleColor = 6053078;
constexpr int kImageSize = 32;
constexpr int kImageLeft = 10;
constexpr int kMarginTop = 18;
constexpr int kTextGap = 20;
constexpr int kButtonGap = 10;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonSpacing = 6;
constexpr int kMemoGap = 4;
constexpr int kBottomBorder = 8;

// Atomic, so that a thread other than the one showing the box may ask for it.
std::atomic<bool>& ErrorBoxFlag() {
  static std::atomic<bool> flag{false};
  return flag;
}

QString Tr(const char* text) { return QString::fromStdString(qv::shared::Translate(text)); }
QString Tr(const QString& text) { return QString::fromStdString(qv::shared::Translate(text.toStdString())); }

// Counts lines of text, not line ends: "a\r\nb\r\n" becomes "a\nb", which has one break and so
// gives 2. One final break adds no line, and empty text gives 0.
int LineCount(const QString& text) {
  if (text.isEmpty()) return 0;
  QString lines = text;
  lines.replace("\r\n", "\n");
  if (lines.endsWith('\n')) lines.chop(1);
  return int(lines.count('\n')) + 1;
}

TFlatButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new TFlatButton(parent);
  button->setObjectName(name);
  button->SetCaption(caption);
  button->resize(kButtonWidth, kButtonHeight);
  return button;
}

}  // namespace

// Builds the controls with their fixed properties only. The message, details, title and final
// geometry come from Prepare, which has to run before the dialog is shown.
TZephExceptionDlg::TZephExceptionDlg(QWidget* owner) : TQvBaseForm(owner) {
  setObjectName("ZephExceptionDlg");
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  resize(417, 169);
  TQvFont design = WidgetFont(*this);
  design.name = "Arial";
  SetWidgetFont(*this, design);
  QPalette colors = palette();
  colors.setColor(QPalette::Window, ToQColor(kBackground, colors));
  setPalette(colors);

  top_ = new TFlatPanel(this);
  top_->setObjectName("TopPanel");
  top_->SetCaption(QString());
  top_->SetColor(kBackground);

  title_ = CreateDialogTitlePanel(*this, QString(), TMsgDlgType::mtError);
  title_->SetColor(kTitleColor);
  if (auto* glyph = title_->findChild<QWidget*>("Close")) glyph->setFocusPolicy(Qt::NoFocus);
  // A frameless window has no system title bar to drag it by, so the title panel and the label on
  // it serve as handles.
  MakeDragHandle(*title_);
  if (auto* label = title_->findChild<QLabel*>("TitleLabel")) MakeDragHandle(*label);

  image_ = new QLabel(top_);
  image_->setObjectName("Image");
  image_->setAttribute(Qt::WA_TranslucentBackground);
  QPixmap bitmap(kImageSize, kImageSize);
  // A new pixmap has undefined content, so it is cleared before the icon goes on. The inner block
  // ends the painter before the label takes the pixmap.
  bitmap.fill(Qt::transparent);
  {
    QPainter painter(&bitmap);
    DialogsDM().Icons.Draw(painter, 0, 0, DialogIconIndex(TMsgDlgType::mtError));
  }
  image_->setPixmap(bitmap);

  message_ = new QLabel(top_);
  message_->setObjectName("Message");
  message_->setWordWrap(true);
  message_->setTextFormat(Qt::PlainText);
  message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  close_ = MakeButton(top_, "btnClose", "Close");
  close_->SetDefault(true);
  close_->SetCancel(true);
  close_->SetModalResult(mrCancel);
  details_button_ = MakeButton(top_, "btnDetails", "Details >>");
  details_button_->OnClick = [this](TFlatButton&) { ShowDetails(); };

  bottom_ = new TFlatPanel(this);
  bottom_->setObjectName("BottomPanel");
  bottom_->SetCaption(QString());
  bottom_->SetColor(kBackground);
  bottom_->SetBorderWidth(kBottomBorder);
  // ShowDetails takes this hidden state as the sign that the details were not opened yet.
  bottom_->hide();
  memo_ = new TFlatMemo(bottom_);
  memo_->setObjectName("Details");
  memo_->setReadOnly(true);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  setTabOrder(close_, details_button_);
  setTabOrder(details_button_, memo_);
}

// Repeats the colours of the constructor and also gives the title's close glyph the title colour,
// which the constructor leaves out. The base class's step runs last.
void TZephExceptionDlg::DoCreate() {
  QPalette colors = palette();
  colors.setColor(QPalette::Window, ToQColor(kBackground, colors));
  setPalette(colors);
  top_->SetColor(kBackground);
  bottom_->SetColor(kBackground);
  title_->SetColor(kTitleColor);
  if (auto* glyph = title_->findChild<TFlatButt*>("Close")) glyph->SetColor(kTitleColor);
  TQvBaseForm::DoCreate();
}

void TZephExceptionDlg::Prepare(const QString& message, const QString& details, const QString& caption) {
  memo_->setPlainText(Tr(details));
  // Counts the translated text as the memo holds it: four lines leave the bar off, five turn it
  // on. The cursor then goes to the start so that the first lines are the ones in view.
  if (LineCount(memo_->toPlainText()) > kLinesWithoutScrollBar) {
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->moveCursor(QTextCursor::Start);
  }
  const QString text = WithFullStop(Tr(message));
  // Layout measures the text it is passed with the label's font, so the label needs its font by
  // now but not yet its text.
  Layout(text);
  message_->setText(text);
  // A caption from the caller is used as it is; only the default is translated.
  const QString title = caption.isEmpty() ? Tr("Error") : caption;
  setWindowTitle(title);
  if (auto* label = title_->findChild<QLabel*>("TitleLabel")) {
    label->setText("  " + title);
    // adjustSize fits both dimensions to the text; the width is kept and the height set back to
    // that of the title strip.
    label->adjustSize();
    label->resize(label->width(), kDialogTitleHeight);
  }
}

// Places everything from left to right, then derives the form's size from the result. For a
// message measured 100 wide and 16 high, the text takes the minimum of 230 and spans 62 to 292;
// the buttons stand at x 302, so the width is 302 + 75 + 10 = 387. Close ends at y 41 and Details
// runs from 47 to 70, so the content height is the larger of 52 and 88.
void TZephExceptionDlg::Layout(const QString& message) {
  const QFontMetrics metrics(message_->font());
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Long messages wrap at half the primary screen's width; without a screen, 640 stands in for
  // that half.
  const int half_screen = screen != nullptr ? screen->geometry().width() / 2 : 640;
  const QRect measured = metrics.boundingRect(QRect(0, 0, half_screen, 0), Qt::TextWordWrap, message);
  const int text_width = std::max(kMinTextWidth, measured.width() + 1);
  image_->setGeometry(kImageLeft, kMarginTop, kImageSize, kImageSize);
  const int text_left = kImageLeft + kImageSize + kTextGap;
  message_->setGeometry(text_left, kMarginTop, text_width, measured.height());
  // QRect's right() and bottom() name the last pixel inside, so 1 is added to get the edge.
  close_->move(message_->geometry().right() + 1 + kButtonGap, kMarginTop);
  details_button_->move(close_->x(), close_->geometry().bottom() + 1 + kButtonSpacing);
  const int content = std::max(message_->geometry().bottom() + 1 + kMarginTop,
                               details_button_->geometry().bottom() + 1 + kMarginTop);
  const int width = close_->geometry().right() + 1 + kButtonGap;
  title_->setGeometry(0, 0, width, kDialogTitleHeight);
  // Qt holds back the resize event of a widget that is not shown yet. Sending one by hand lets the
  // title panel react to its new width now.
  QResizeEvent resized(title_->size(), title_->size());
  QCoreApplication::sendEvent(title_, &resized);
  top_->setGeometry(0, kDialogTitleHeight, width, content);
  bottom_->setGeometry(0, kDialogTitleHeight + content, width, kDetailsHeight);
  // The memo starts just below the top panel and keeps the panel's border
  // on its other sides.
  memo_->setGeometry(kBottomBorder, kMemoGap, width - 2 * kBottomBorder, kDetailsHeight - kMemoGap - kBottomBorder);
  // The height leaves out the bottom panel, which starts exactly at this edge; ShowDetails adds
  // kDetailsHeight to uncover it.
  setFixedSize(width, kDialogTitleHeight + content);
}

void TZephExceptionDlg::ShowDetails() {
  // isHidden looks at the panel's own flag. isVisible would stay false while the form itself is
  // not shown, and a second call then would make the form grow again.
  if (!bottom_->isHidden()) return;
  bottom_->show();
  setFixedSize(width(), height() + kDetailsHeight);
  details_button_->SetCaption(Tr("Details"));
  details_button_->SetEnabled(false);
  memo_->setFocus();
}

QString WithFullStop(const QString& message) {
  if (message.isEmpty()) return message;
  // The stop is itself translated, so the message is compared with the mark of the current
  // language. A text that has passed through here once is not changed by a second pass.
  const QString stop = Tr(".");
  return message.endsWith(stop) ? message : message + stop;
}

TZephExceptionDlg* CreateDetailedErrorDialog(const QString& message, const QString& details, const QString& caption) {
  auto* form = CreateForm<TZephExceptionDlg>();
  form->Prepare(message, details, caption);
  return form;
}

void ShowDetailedError(const QString& message, const QString& details, const QString& caption) {
  // Frees the dialog also when ExecModal raises.
  std::unique_ptr<TZephExceptionDlg> form(CreateDetailedErrorDialog(message, details, caption));
  ExecModal(*form);
}

// Rethrows the exception to learn its type. One with empty details falls out of the first try
// block and gets the standard box. A plain EAbort gets that box too, since only
// EAbortWithNoMessage and its descendants are silent. The caption is used by the details dialog
// alone.
void ShowZephException(std::exception_ptr error, const QString& caption) {
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const EZephException& e) {
    if (!e.Details().empty()) {
      return ShowDetailedError(Tr(QString::fromStdString(e.what())), QString::fromStdString(e.Details()), caption);
    }
  } catch (const EDetailedException& e) {
    if (!e.Details().empty()) {
      return ShowDetailedError(Tr(QString::fromStdString(e.what())), QString::fromStdString(e.Details()), caption);
    }
  } catch (const EAbortWithNoMessage&) {
    return;
  } catch (...) {
  }
  QString message;
  try {
    // A second rethrow fetches the text for the types that the first pass let through; an object
    // that is no std::exception has none to offer.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    message = QString::fromStdString(e.what());
  } catch (...) {
    message = "Unknown error";
  }
  const QString text = WithFullStop(Tr(message));
  // A guard object, so the flag is cleared even when MessageDlg raises.
  struct Flag {
    Flag() { ErrorBoxFlag() = true; }
    ~Flag() { ErrorBoxFlag() = false; }
  } showing;
  MessageDlg(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

bool ErrorBoxShowing() { return ErrorBoxFlag(); }

}  // namespace qv::ui
