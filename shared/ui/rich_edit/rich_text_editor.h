#pragma once
// TQvRichTextEditor: the editor of memo fields. Its Text is HTML: reading
// converts the document through its rich text (RTF) to the stored HTML,
// writing converts stored HTML back. Rich text pasted from the clipboard
// passes through the same conversions, so that only the formatting memo
// texts keep reaches the document. While the editor has the focus it shows
// the formatting toolbar (TfrmRichEditToolbar) docked at one of its sides.
#include <QPointer>
#include <QString>
#include <QTextEdit>
#include <functional>

#include "shared/ui/rich_edit/dock_control.h"
#include "shared/ui/style/color.h"
#include "shared/ui/style/ui_font.h"

namespace qv::ui {

class TfrmRichEditToolbar;
class TdxPopupMenuAdapter;

class TQvCustomRichTextEditor : public QTextEdit {
 public:
  explicit TQvCustomRichTextEditor(QWidget* parent = nullptr);
  ~TQvCustomRichTextEditor() override;

  // The content as stored HTML (CleanHtmlForStorage), or the plain text
  // with PlainText.
  QString Text();
  // Plain text for PlainText or an empty value; otherwise HTML, or plain
  // lines for text that does not start with "<html>". Clears the modified
  // state, also when the value is the one the editor holds.
  void SetText(const QString& value);

  bool PlainText() const { return plain_text_; }
  void SetPlainText(bool value) { plain_text_ = value; }
  bool StripQvUnsupportedTags() const { return strip_unsupported_tags_; }
  void SetStripQvUnsupportedTags(bool value) { strip_unsupported_tags_ = value; }
  bool FlatScrollBars() const { return flat_scroll_bars_; }
  void SetFlatScrollBars(bool value);
  TColor BorderColor() const { return border_color_; }
  void SetBorderColor(TColor color);
  // The editor's font as the conversions use it.
  TQvFont Font() const;
  void SetFont(const TQvFont& font);

  bool Modified() const;
  void SetModified(bool value);

  // Paste of the clipboard's rich text through the conversions (as plain
  // text for PasteAsPlainText).
  void Paste();
  void PasteAsPlainText();
  void Undo();

  // The change event (also fired while Text is written), and the selection
  // change the toolbar follows.
  std::function<void()> OnChange;
  std::function<void()> OnSelectionChange;

  // The context menu; none gives Qt's own.
  TdxPopupMenuAdapter* PopupMenu() const { return popup_menu_; }
  void SetPopupMenu(TdxPopupMenuAdapter* menu) { popup_menu_ = menu; }

  // The toolbar while the editor has the focus; the position and visibility
  // it had when it was last hidden.
  TfrmRichEditToolbar* Toolbar() const;
  TdxBarDockingStyle RememberedToolbarPosition() const { return toolbar_position_; }
  bool RememberedToolbarVisible() const { return toolbar_visible_; }

  // Changes the reading direction: the thread's right-to-left editing
  // flag, the paragraphs' alignment and the scheme's font follow it.
  virtual void SetBiDiMode(Qt::LayoutDirection direction);

  // After the editor was loaded from a form: the language's wrap rule and
  // the scheme's font, the modified state unchanged.
  virtual void Loaded();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  QMimeData* createMimeDataFromSelection() const override;

 private:
  void ApplyLanguageWrapRule();
  void ApplyScrollBarStyle();
  void ReleaseToolbar();
  void PrepareToolbar();
  void PasteMimeData(const QMimeData* source);

  bool plain_text_ = false;
  bool strip_unsupported_tags_ = true;
  bool flat_scroll_bars_ = true;
  TColor border_color_ = 0;
  TdxBarDockingStyle toolbar_position_ = TdxBarDockingStyle::dsRight;
  bool toolbar_visible_ = true;
  QPointer<TfrmRichEditToolbar> toolbar_;
  TdxPopupMenuAdapter* popup_menu_ = nullptr;
  bool plain_text_paste_ = false;
  bool text_loading_ = false;
  // Set while the toolbar is prepared: moving the editor into its
  // container takes the focus away and back.
  bool preparing_toolbar_ = false;
};

class TQvRichTextEditor : public TQvCustomRichTextEditor {
 public:
  using TQvCustomRichTextEditor::TQvCustomRichTextEditor;
};

// Whether the UI's character set is that of a double-byte language
// (Japanese, Korean, simplified or traditional Chinese).
bool IsDoubleByteUILanguage();

}  // namespace qv::ui
