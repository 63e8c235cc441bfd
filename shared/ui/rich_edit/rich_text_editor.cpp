#include "shared/ui/rich_edit/rich_text_editor.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>

#include "shared/ui/context/application_errors.h"
#include "shared/ui/html_text/html_importer.h"
#include "shared/ui/html_text/html_text.h"
#include "shared/ui/rich_edit/easy_rich_edit.h"
#include "shared/ui/rich_edit/popup_menu_adapter.h"
#include "shared/ui/rich_edit/rich_edit_toolbar.h"
#include "shared/ui/rtf_text/rtf_exporter.h"
#include "shared/ui/rtf_text/rtf_importer.h"
#include "shared/ui/form/base_form.h"
#include "shared/ui/style/style_object.h"

namespace qv::ui {
namespace {

// Sets a flag for the life of a scope, whatever way the scope ends.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// A converter made with the editor's settings that never shows.
class Converter : public TQvEasyRichEdit {
 public:
  explicit Converter(TQvCustomRichTextEditor& editor) : TQvEasyRichEdit(&editor) { hide(); }
};

QString FlatScrollBarSheet() {
  const QString face = ToQColor(StyleObject().ButtonColorBackground()).name();
  const QString thumb = ToQColor(StyleObject().ScrollBoxColorBackground()).name();
  return QString("QScrollBar { border: none; background: %1; }"
                 "QScrollBar:vertical { width: 14px; } QScrollBar:horizontal { height: 14px; }"
                 "QScrollBar::handle { background: %2; border: none; min-height: 16px; min-width: 16px; }"
                 "QScrollBar::add-line, QScrollBar::sub-line { border: none; background: %1; width: 0; height: 0; }")
      .arg(face, thumb);
}

}  // namespace

bool IsDoubleByteUILanguage() {
  switch (GetUICharset()) {
    case 128:  // Japanese
    case 129:  // Korean
    case 134:  // simplified Chinese
    case 136:  // traditional Chinese
      return true;
    default:
      return false;
  }
}

TQvCustomRichTextEditor::TQvCustomRichTextEditor(QWidget* parent) : QTextEdit(parent) {
  setDocument(new TQvRichTextDocument(this));
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  SetBorderColor(StyleObject().FrameColorBorder());
  setLineWrapMode(QTextEdit::WidgetWidth);
  setTabChangesFocus(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Without rich text of its own kind, a paste takes only the text.
  setAcceptRichText(false);
  ApplyLanguageWrapRule();
  ApplyStyleFont(*this, this);
  ApplyScrollBarStyle();
  // The handlers are the host's code, run from Qt's signals.
  connect(this, &QTextEdit::textChanged, this, [this] {
    if (text_loading_) document()->setModified(false);
    if (OnChange) GuardEvent(OnChange);
  });
  connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
    if (OnSelectionChange) GuardEvent(OnSelectionChange);
  });
}

TQvCustomRichTextEditor::~TQvCustomRichTextEditor() { delete toolbar_.data(); }

TfrmRichEditToolbar* TQvCustomRichTextEditor::Toolbar() const { return toolbar_; }

void TQvCustomRichTextEditor::ApplyLanguageWrapRule() {
  if (!IsDoubleByteUILanguage()) return;
  setLineWrapMode(QTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TQvCustomRichTextEditor::ApplyScrollBarStyle() {
  const QString sheet = flat_scroll_bars_ && layoutDirection() == Qt::LeftToRight ? FlatScrollBarSheet() : QString();
  verticalScrollBar()->setStyleSheet(sheet);
  horizontalScrollBar()->setStyleSheet(sheet);
}

void TQvCustomRichTextEditor::SetFlatScrollBars(bool value) {
  if (flat_scroll_bars_ == value) return;
  flat_scroll_bars_ = value;
  ApplyScrollBarStyle();
}

void TQvCustomRichTextEditor::SetBorderColor(TColor color) {
  border_color_ = color;
  // The plain box frame is drawn in the window-text colour; the text
  // itself uses the text colour.
  QPalette colors = palette();
  colors.setColor(QPalette::WindowText, ToQColor(color));
  setPalette(colors);
  update();
}

TQvFont TQvCustomRichTextEditor::Font() const { return WidgetFont(*this); }
void TQvCustomRichTextEditor::SetFont(const TQvFont& font) { SetWidgetFont(*this, font); }

bool TQvCustomRichTextEditor::Modified() const { return document()->isModified(); }
void TQvCustomRichTextEditor::SetModified(bool value) { document()->setModified(value); }

QString TQvCustomRichTextEditor::Text() {
  if (plain_text_) return toPlainText();
  // Converted on a bare document: nothing is laid out on the way.
  TQvRichTextDocument bare;
  TQvEasyRtfImporter(Font(), OwnRichTextLimits()).Import(TQvEasyRtfExporter(Font()).Export(*document()), bare);
  return CleanHtmlForStorage(DocumentHtml(bare, strip_unsupported_tags_, false));
}

void TQvCustomRichTextEditor::SetText(const QString& value) {
  if (plain_text_ || value.isEmpty()) {
    QTextEdit::setPlainText(value);
  } else {
    FlagScope loading(text_loading_);
    // Stored text may come from anywhere: it is read on a bare document,
    // which lays nothing out, and only what the rich text keeps reaches
    // the editor.
    TQvRichTextDocument bare;
    LoadHtmlDocument(bare, value, Font(), strip_unsupported_tags_, false);
    const QByteArray rtf = TQvEasyRtfExporter(Font()).Export(bare);
    TQvEasyRtfImporter(Font(), OwnRichTextLimits()).Import(rtf, *document());
  }
  document()->setModified(false);
  // A load is no edit: undo must never take the memo back to before it.
  document()->clearUndoRedoStacks();
}

void TQvCustomRichTextEditor::Paste() {
  plain_text_paste_ = false;
  paste();
}

void TQvCustomRichTextEditor::PasteAsPlainText() {
  plain_text_paste_ = true;
  paste();
  plain_text_paste_ = false;
}

void TQvCustomRichTextEditor::Undo() { undo(); }

bool TQvCustomRichTextEditor::canInsertFromMimeData(const QMimeData* source) const {
  return !ClipboardRtf(*source).isEmpty() || QTextEdit::canInsertFromMimeData(source);
}

void TQvCustomRichTextEditor::insertFromMimeData(const QMimeData* source) {
  // Called by Qt's paste and drop: nothing raised may reach it.
  GuardEvent([this, source] { PasteMimeData(source); });
}

void TQvCustomRichTextEditor::PasteMimeData(const QMimeData* source) {
  const QByteArray rtf = ClipboardRtf(*source);
  if (isReadOnly() || plain_text_ || rtf.isEmpty()) {
    plain_text_paste_ = false;
    return QTextEdit::insertFromMimeData(source);
  }
  // The clipboard is only read: what the user copied stays there as it was.
  WaitCursor wait;
  const bool as_plain_text = plain_text_paste_;
  plain_text_paste_ = false;
  QString plain;
  QByteArray converted;
  try {
    // The clipboard's rich text comes from another program: only it is
    // read within the reader's bounds.
    TQvRichTextDocument hidden;
    TQvEasyRtfImporter(Font()).Import(rtf, hidden);
    if (as_plain_text) {
      plain = hidden.toPlainText();
    } else {
      Converter converter(*this);
      converted = converter.ConvertRtf(TQvEasyRtfExporter(Font()).Export(hidden), OwnRichTextLimits());
    }
  } catch (const ERtfError& error) {
    // Rich text the reader refuses is not pasted at all, and the user is
    // told so.
    ReportRefusedPaste(error);
    return;
  }
  QTextCursor cursor = textCursor();
  cursor.beginEditBlock();
  cursor.removeSelectedText();
  const int start = cursor.position();
  if (as_plain_text)
    cursor.insertText(plain);
  else
    TQvEasyRtfImporter(Font(), OwnRichTextLimits()).Insert(converted, cursor);
  const int end = cursor.position();
  QTextCursor pasted(document());
  pasted.setPosition(start);
  pasted.setPosition(end, QTextCursor::KeepAnchor);
  QTextCharFormat size;
  size.setFontPointSize(8);
  pasted.mergeCharFormat(size);
  cursor.endEditBlock();
  cursor.setPosition(end);
  setTextCursor(cursor);
}

QMimeData* TQvCustomRichTextEditor::createMimeDataFromSelection() const {
  return SelectionMimeData(textCursor(), Font());
}

bool TQvCustomRichTextEditor::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl+T belongs to the editor, whatever the form binds it to.
    if (key->key() == Qt::Key_T && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
      event->accept();
      return true;
    }
  }
  return QTextEdit::event(event);
}

void TQvCustomRichTextEditor::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (event->key() == Qt::Key_Insert && (modifiers & Qt::ShiftModifier)) {
    QMetaObject::invokeMethod(this, [this] { paste(); }, Qt::QueuedConnection);
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_T && modifiers == Qt::ControlModifier && !isReadOnly()) {
    QTextCursor cursor = textCursor();
    cursor.insertText(QString(8, u' '));
    setTextCursor(cursor);
    event->accept();
    return;
  }
  const bool shift_enter =
      (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::ShiftModifier;
  QTextEdit::keyPressEvent(event);
  if (shift_enter) EndBulletsAt(textCursor());
}

void TQvCustomRichTextEditor::focusInEvent(QFocusEvent* event) {
  QTextEdit::focusInEvent(event);
  if (preparing_toolbar_) return;
  GuardEvent([this] { PrepareToolbar(); });
}

void TQvCustomRichTextEditor::PrepareToolbar() {
  FlagScope preparing(preparing_toolbar_);
  if (toolbar_ == nullptr) {
    // The form itself is never seen: a hidden child of the editor, so that
    // it never takes a place in the layout of the editor's parent (a
    // splitter makes every child a pane).
    toolbar_ = CreateForm<TfrmRichEditToolbar>(this);
    toolbar_->setWindowFlags(Qt::Widget);
    toolbar_->hide();
    toolbar_->Attach(this, nullptr, nullptr);
    // Moving into the toolbar's container took the focus away.
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
  }
  toolbar_->SetToolbarPosition(toolbar_position_);
  toolbar_->ShowToolbar(!isReadOnly() && !plain_text_ && toolbar_visible_);
  toolbar_->UpdateActions();
}

void TQvCustomRichTextEditor::focusOutEvent(QFocusEvent* event) {
  // A pop-up menu or another window taking the keyboard leaves the editor
  // the focus of its form, and the toolbar stays.
  const bool left = event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason;
  if (!preparing_toolbar_ && toolbar_ != nullptr && left) {
    toolbar_position_ = toolbar_->ToolbarPosition();
    if (!isReadOnly()) toolbar_visible_ = toolbar_->ToolbarVisible();
    ReleaseToolbar();
  }
  QTextEdit::focusOutEvent(event);
}

void TQvCustomRichTextEditor::ReleaseToolbar() {
  TfrmRichEditToolbar* toolbar = toolbar_;
  toolbar_ = nullptr;
  toolbar->ShowToolbar(false);
  toolbar->hide();
  toolbar->Attach(nullptr, nullptr, nullptr);
  // Freed once the event that took the focus is over: it may have come
  // from one of the toolbar's own commands.
  toolbar->deleteLater();
}

void TQvCustomRichTextEditor::contextMenuEvent(QContextMenuEvent* event) {
  if (popup_menu_ == nullptr) return QTextEdit::contextMenuEvent(event);
  GuardEvent([this, at = event->globalPos()] { popup_menu_->Popup(at.x(), at.y()); });
  event->accept();
}

void TQvCustomRichTextEditor::SetBiDiMode(Qt::LayoutDirection direction) {
  const bool right_to_left = direction != Qt::LeftToRight;
  SetRightToLeftEditing(right_to_left);
  QTextCursor all(document());
  all.select(QTextCursor::Document);
  QTextBlockFormat alignment;
  alignment.setAlignment(right_to_left ? Qt::AlignRight : Qt::AlignLeft);
  all.mergeBlockFormat(alignment);
  ApplyStyleFont(*this, this);
  setLayoutDirection(direction);
  ApplyScrollBarStyle();
}

void TQvCustomRichTextEditor::Loaded() {
  ApplyLanguageWrapRule();
  const bool modified = Modified();
  ApplyStyleFont(*this, this);
  SetModified(modified);
}

}  // namespace qv::ui
