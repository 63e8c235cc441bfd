#pragma once
// TQvEasyRichEdit: the editor that converts memo texts between their stored
// HTML and the rich text (RTF) of the editing control, with the importers
// and exporters that decide which formatting survives.
#include <QByteArray>
#include <QString>
#include <QTextEdit>

#include "shared/ui/rtf_text/rtf_importer.h"
#include "shared/ui/style/ui_font.h"

namespace qv::ui {

class TQvCustomRichTextEditor;

class TQvEasyRichEdit : public QTextEdit {
 public:
  // Takes font, reading direction and StripQvUnsupportedTags from an owner
  // that is a rich-text editor; otherwise black 8-point "Arial",
  // left-to-right, and Qt's own conversions.
  explicit TQvEasyRichEdit(QWidget* owner = nullptr);

  bool StripQvUnsupportedTags() const { return strip_unsupported_tags_; }
  void SetStripQvUnsupportedTags(bool value) { strip_unsupported_tags_ = value; }
  bool PlainText() const { return plain_text_; }
  void SetPlainText(bool value) { plain_text_ = value; }
  // The font conversions give every run.
  TQvFont BaseFont() const { return base_font_; }

  // Text that does not start with "<html>" (or any text while PlainText)
  // is taken as plain lines; HTML is imported in place of the document.
  void LoadHtml(const QString& text);
  QString GetHtml();
  // Unless read-only or PlainText: the rich text replaces the document.
  // Raises ERtfError for what the reader refuses within `limits`.
  void LoadRtf(const QByteArray& rtf, const TRtfLimits& limits = {});
  QByteArray SaveRtf();
  // Reads the rich text and writes it again with only what memo texts
  // keep (and, with StripQvUnsupportedTags, without an empty last line).
  // Read-only or PlainText editors give nothing.
  QByteArray ConvertRtf(const QByteArray& rtf, const TRtfLimits& limits = {});
  // Inserts text at the position (-1 the end): HTML (wrapped in "<HTML>"
  // when it is not) into a paragraph without bullet or indent, or plain
  // text with PlainText.
  void InsertText(const QString& text, int position);

  // The text request: `buffer` receives GetHtml cut to capacity - 1
  // characters and a terminating 0; answers the number of characters
  // copied. A capacity below 1 copies nothing.
  int GetTextBuffer(char16_t* buffer, int capacity);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  QMimeData* createMimeDataFromSelection() const override;

 private:
  void ImportHtml(const QString& html, QTextCursor* at);

  TQvFont base_font_;
  bool strip_unsupported_tags_ = false;
  bool plain_text_ = false;
};

// The conversions of stored HTML on a bare document, which lays nothing
// out: what memo texts are loaded and read through. `strip` uses the
// system's importer and exporter rather than Qt's; `plain_text` takes and
// gives the text as it is. Text that does not start with "<html>" loads as
// plain lines.
void LoadHtmlDocument(QTextDocument& document, const QString& text, const TQvFont& base_font, bool strip,
                      bool plain_text);
QString DocumentHtml(const QTextDocument& document, bool strip, bool plain_text);
// HTML in place of the document's content.
void ImportHtmlDocument(QTextDocument& document, const QString& html, const TQvFont& base_font, bool strip);

// The reader's bounds for rich text this program wrote itself from a
// document it holds: none. A memo the program sets is never cut or refused
// by the bounds meant for rich text from outside (the clipboard's).
TRtfLimits OwnRichTextLimits();

// The clipboard's name for rich text.
inline constexpr char kRtfMimeType[] = "text/rtf";
// Rich text of a clipboard's data under any of its names; empty when none.
QByteArray ClipboardRtf(const QMimeData& data);

// What a copy puts on the clipboard: the selection's plain text and its
// rich text (the selection's formatting as memo texts keep it).
QMimeData* SelectionMimeData(const QTextCursor& cursor, const TQvFont& base_font);

// Tells the user, through the application's error path, that the
// clipboard's rich text was refused and nothing was pasted.
void ReportRefusedPaste(const ERtfError& error);

// Switches the bullets of the cursor's paragraph off and sets its left
// indent to 0.
void EndBulletsAt(QTextCursor cursor);

}  // namespace qv::ui
