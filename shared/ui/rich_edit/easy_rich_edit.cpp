/*
 * Moves memo text between HTML, RTF, plain text and a QTextDocument. The free functions do the
 * conversions on bare documents, and the editor calls them with its base font and its two mode
 * flags. Stripping mode sends HTML through the program's own importer and exporter, otherwise Qt's
 * are used; RTF takes the program's own classes in either mode. Typed keys, copying and pasting
 * pass through the overrides at the end, so clipboard text follows the same conversions.
 */
#include "shared/ui/rich_edit/easy_rich_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextList>
#include <algorithm>
#include <limits>

#include "shared/text/translate.h"
#include "shared/ui/context/application_errors.h"
#include "shared/ui/html_text/html_exporter.h"
#include "shared/ui/html_text/html_guard.h"
#include "shared/ui/html_text/html_importer.h"
#include "shared/ui/html_text/html_text.h"
#include "shared/ui/rich_edit/rich_text_editor.h"
#include "shared/ui/rtf_text/rtf_exporter.h"
#include "shared/ui/rtf_text/rtf_importer.h"

namespace qv::ui {
namespace {

// Restores the read-only flag however an import ends.
class Writable {
 public:
  explicit Writable(QTextEdit& edit) : edit_(edit), read_only_(edit.isReadOnly()) { edit_.setReadOnly(false); }
  // Runs during stack unwinding too, so an import that throws still leaves the editor as read-only
  // as it was.
  ~Writable() { edit_.setReadOnly(read_only_); }
  Writable(const Writable&) = delete;
  Writable& operator=(const Writable&) = delete;

 private:
  QTextEdit& edit_;
  bool read_only_;
};

}  // namespace

TRtfLimits OwnRichTextLimits() {
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  return TRtfLimits{.max_input_bytes = kNone,
                    .max_depth = std::numeric_limits<int>::max(),
                    .max_groups = kNone,
                    .max_text_chars = kNone,
                    .max_table_entries = kNone};
}

// The names are tried in this order and the first one present decides, even if its data is empty.
QByteArray ClipboardRtf(const QMimeData& data) {
  for (const char* name : {kRtfMimeType, "application/rtf", "text/richtext"})
    if (data.hasFormat(name)) return data.data(name);
  return {};
}

// The exporter takes a whole document, so the selection is first copied into a temporary one. The
// caller owns the returned data.
QMimeData* SelectionMimeData(const QTextCursor& cursor, const TQvFont& base_font) {
  auto* data = new QMimeData;
  const QTextDocumentFragment selection = cursor.selection();
  data->setText(selection.toPlainText());
  TQvRichTextDocument part;
  QTextCursor(&part).insertFragment(selection);
  data->setData(kRtfMimeType, TQvEasyRtfExporter(base_font).Export(part));
  return data;
}

void ReportRefusedPaste(const ERtfError& error) {
  // Wrapping the error in an exception_ptr hands it to the error path without throwing it here.
  HandleApplicationException(std::make_exception_ptr(shared::Exception(
      shared::TranslateFmt("The rich text on the clipboard cannot be pasted: %s", {std::string(error.what())}))));
}

// The cursor is a copy, so the caller's own cursor keeps its position and selection.
void EndBulletsAt(QTextCursor cursor) {
  if (QTextList* list = cursor.block().textList()) list->remove(cursor.block());
  // Read only after the block has left its list: a format taken earlier would still refer to the
  // list, and setting it would put the bullet back.
  QTextBlockFormat format = cursor.blockFormat();
  format.setIndent(0);
  format.setLeftMargin(0);
  format.setTextIndent(0);
  cursor.setBlockFormat(format);
}

void ImportHtmlDocument(QTextDocument& document, const QString& html, const TQvFont& base_font, bool strip) {
  if (strip)
    TQvEasyHtmlImporter(base_font).Import(html, document);
  else
    document.setHtml(GuardedHtml(html));
}

void LoadHtmlDocument(QTextDocument& document, const QString& text, const TQvFont& base_font, bool strip,
                      bool plain_text) {
  if (plain_text || !StartsWithText("<html>", text.left(6))) {
    document.setPlainText(text);
  } else {
    QString html = text;
    // Line ends in the HTML source are dropped before paragraphs are turned into line breaks.
    // DocumentHtml does these two steps in the opposite order.
    html.remove("\r\n");
    ImportHtmlDocument(document, ParagraphsToLineBreaks(html), base_font, strip);
  }
  // A fresh load counts as unmodified, whereas LoadRtf and InsertText mark the document as
  // changed.
  document.setModified(false);
}

QString DocumentHtml(const QTextDocument& document, bool strip, bool plain_text) {
  if (plain_text) {
    // "one\n\n" becomes "one"; empty lines between others stay.
    QString text = document.toPlainText();
    // Trailing line ends go, as the document writes them or as Windows
    // text has them.
    while (text.endsWith("\r\n") || text.endsWith(u'\n')) text.chop(text.endsWith("\r\n") ? 2 : 1);
    return text;
  }
  QString html = strip ? TQvEasyHtmlExporter().Export(document) : document.toHtml();
  html = ParagraphsToLineBreaks(html);
  html.remove("\r\n");
  return html;
}

TQvEasyRichEdit::TQvEasyRichEdit(QWidget* owner) : QTextEdit(owner) {
  // Comes before the other settings because undo and the font must apply to this document, not to
  // the one QTextEdit made for itself.
  setDocument(new TQvRichTextDocument(this));
  setLineWrapMode(QTextEdit::WidgetWidth);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Keeps Qt from pasting HTML. Formatted pastes enter only as RTF, through insertFromMimeData.
  setAcceptRichText(false);
  if (auto* editor = dynamic_cast<TQvCustomRichTextEditor*>(owner)) {
    base_font_ = editor->Font();
    setLayoutDirection(editor->layoutDirection());
    strip_unsupported_tags_ = editor->StripQvUnsupportedTags();
  } else {
    base_font_.name = "Arial";
    base_font_.size = 8;
    base_font_.color = 0;
    base_font_.charset = kDefaultCharset;
    setLayoutDirection(Qt::LeftToRight);
    strip_unsupported_tags_ = false;
  }
  SetWidgetFont(*this, base_font_);
  // Search matches show as a selection does.
  QPalette colors = palette();
  colors.setColor(QPalette::HighlightedText, QApplication::palette().color(QPalette::HighlightedText));
  colors.setColor(QPalette::Highlight, QApplication::palette().color(QPalette::Highlight));
  setPalette(colors);
  document()->setUndoRedoEnabled(true);
}

// Without a cursor the HTML replaces the whole document; with one it goes in there. The stripping
// importer fills a document rather than a cursor, so that case goes through a temporary document
// and a fragment.
void TQvEasyRichEdit::ImportHtml(const QString& html, QTextCursor* at) {
  Writable writable(*this);
  if (at == nullptr) {
    ImportHtmlDocument(*document(), html, base_font_, strip_unsupported_tags_);
  } else if (strip_unsupported_tags_) {
    TQvRichTextDocument part;
    TQvEasyHtmlImporter(base_font_).Import(html, part);
    at->insertFragment(QTextDocumentFragment(&part));
  } else {
    at->insertHtml(GuardedHtml(html));
  }
}

void TQvEasyRichEdit::LoadHtml(const QString& text) {
  Writable writable(*this);
  LoadHtmlDocument(*document(), text, base_font_, strip_unsupported_tags_, plain_text_);
}

QString TQvEasyRichEdit::GetHtml() {
  // The export covers the whole document whatever is selected.
  const QTextCursor selection = textCursor();
  // The selection is cleared on a second cursor, so the first still holds both ends for restoring
  // it after the export.
  QTextCursor none = selection;
  none.clearSelection();
  setTextCursor(none);
  QString html = DocumentHtml(*document(), strip_unsupported_tags_, plain_text_);
  setTextCursor(selection);
  return html;
}

void TQvEasyRichEdit::LoadRtf(const QByteArray& rtf, const TRtfLimits& limits) {
  if (isReadOnly() || plain_text_) return;
  // An ERtfError leaves from here, so the modified flag is not set for refused text.
  TQvEasyRtfImporter(base_font_, limits).Import(rtf, *document());
  document()->setModified(true);
}

QByteArray TQvEasyRichEdit::SaveRtf() { return TQvEasyRtfExporter(base_font_).Export(*document()); }

// The conversion runs through the editor's own document, so its former content is replaced by the
// text being converted.
QByteArray TQvEasyRichEdit::ConvertRtf(const QByteArray& rtf, const TRtfLimits& limits) {
  if (isReadOnly() || plain_text_) return {};
  TQvEasyRtfImporter(base_font_, limits).Import(rtf, *document());
  // A block's length counts its separator, so 1 means an empty line. The blocks "one" and ""
  // become just "one": selecting back from the start of the last block covers the separator before
  // it. Only one empty line goes, and a sole empty block is kept.
  if (strip_unsupported_tags_ && document()->blockCount() > 1 && document()->lastBlock().length() <= 1) {
    QTextCursor last(document()->lastBlock());
    last.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    last.removeSelectedText();
  }
  return SaveRtf();
}

void TQvEasyRichEdit::InsertText(const QString& text, int position) {
  QTextCursor cursor = textCursor();
  // characterCount includes the final paragraph separator, so "abc" counts 4 and its end is 3. A
  // position of 10 is then clamped to 3, and an empty document gives 0.
  const int end = document()->characterCount() - 1;
  cursor.setPosition(position < 0 ? end : std::clamp(position, 0, end));
  if (plain_text_) {
    cursor.insertText(text);
  } else {
    const QString html = StartsWithText("<HTML>", text) ? text : "<HTML>" + text + "</HTML>";
    // Must precede the import, so that the inserted HTML lands in a paragraph already free of
    // bullet and indent.
    EndBulletsAt(cursor);
    ImportHtml(html, &cursor);
  }
  if (position < 0) cursor.setPosition(std::max(0, document()->characterCount() - 2));
  setTextCursor(cursor);
  document()->setModified(true);
}

// Counts are UTF-16 units. With capacity 4, "hello" puts "hel" in the buffer, the terminating 0 at
// index 3, and returns 3. A null buffer returns 0.
int TQvEasyRichEdit::GetTextBuffer(char16_t* buffer, int capacity) {
  if (buffer == nullptr || capacity < 1) return 0;
  const QString html = GetHtml();
  const int count = std::min(int(html.size()), capacity - 1);
  std::copy_n(reinterpret_cast<const char16_t*>(html.utf16()), count, buffer);
  buffer[count] = u'\0';
  return count;
}

void TQvEasyRichEdit::keyPressEvent(QKeyEvent* event) {
  // Enter on the number pad carries KeypadModifier, which is masked out so that Shift with either
  // Enter key matches.
  const bool shift_enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                           (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
  // The base class handles the key first, so the bullets end in the paragraph where the cursor
  // stands afterwards.
  QTextEdit::keyPressEvent(event);
  if (shift_enter) EndBulletsAt(textCursor());
}

// RTF is accepted here explicitly, since the base class does not know the editor can read it.
bool TQvEasyRichEdit::canInsertFromMimeData(const QMimeData* source) const {
  return !ClipboardRtf(*source).isEmpty() || QTextEdit::canInsertFromMimeData(source);
}

void TQvEasyRichEdit::insertFromMimeData(const QMimeData* source) {
  const QByteArray rtf = ClipboardRtf(*source);
  // Read-only and plain-text editors, and data without RTF, get the base class's handling.
  if (isReadOnly() || plain_text_ || rtf.isEmpty()) return QTextEdit::insertFromMimeData(source);
  // Insert reads the whole text before it touches the cursor, so refused
  // clipboard data (another program's) pastes nothing and never leaves the
  // event handler.
  QTextCursor cursor = textCursor();
  try {
    // No limits are passed, so the importer's default bounds apply to clipboard text, not those of
    // OwnRichTextLimits.
    TQvEasyRtfImporter(base_font_).Insert(rtf, cursor);
  } catch (const ERtfError& error) {
    ReportRefusedPaste(error);
    return;
  }
  setTextCursor(cursor);
  document()->setModified(true);
}

QMimeData* TQvEasyRichEdit::createMimeDataFromSelection() const {
  return SelectionMimeData(textCursor(), base_font_);
}

}  // namespace qv::ui
