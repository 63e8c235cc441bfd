/*
 * Puts the scheme's colours and a plain string interface on the rich-text editor, and handles F7
 * and Escape before the editor's own key handling. The memo's SetText adds the OnChange call to
 * the base version, so SetBiDiMode uses the base version directly to put the content back.
 */
#include "shared/ui/flat_memo/flat_memo.h"

#include <QKeyEvent>

#include "shared/ui/spell_check/spell_checker.h"
#include "shared/ui/context/application_errors.h"

namespace qv::ui {

TFlatMemo::TFlatMemo(QWidget* parent) : TQvRichTextEditor(parent) {
  SetFlatScrollBars(true);
  ApplyStyle();
}

void TFlatMemo::ApplyStyle() {
  // When the flag is set, background and border stay as they are and only the font follows the
  // scheme.
  if (!ignore_readonly_color_) {
    const TQvStyleObject& style = StyleObject();
    QPalette colors = palette();
    colors.setColor(QPalette::Base, ToQColor(isReadOnly() ? style.MemoColorReadOnly() : style.MemoColorBackground()));
    setPalette(colors);
    SetBorderColor(style.ButtonColorBorder());
  }
  ApplyStyleFont(*this, this);
}

void TFlatMemo::Loaded() {
  TQvRichTextEditor::Loaded();
  ApplyStyleFont(*this, this);
}

void TFlatMemo::showEvent(QShowEvent* event) {
  TQvRichTextEditor::showEvent(event);
  // Once the window exists, as after its creation.
  if (!styled_on_show_) {
    // Show events come at every showing; the flag limits this extra font pass to the first.
    styled_on_show_ = true;
    ApplyStyleFont(*this, this);
  }
}

void TFlatMemo::SetBiDiMode(Qt::LayoutDirection direction) {
  const QString content = Text();
  // Restoring in a destructor brings the content back even if the base call throws. It refers to
  // content, which is declared earlier and so outlives it.
  struct Restore {
    TFlatMemo& memo;
    const QString& content;
    ~Restore() { memo.TQvCustomRichTextEditor::SetText(content); }
  } restore{*this, content};
  TQvRichTextEditor::SetBiDiMode(direction);
}

void TFlatMemo::SetText(const QString& text) {
  // Read before the write, for the comparison below: setting "abc" over "abc" still writes the
  // text but does not call OnChange from here.
  const QString before = Text();
  TQvCustomRichTextEditor::SetText(text);
  if (before != text && OnChange) OnChange();
}

QString TFlatMemo::GetText() { return Text(); }

void TFlatMemo::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F7) {
    // F7 is the spell checker's key; the editor never sees it.
    GuardEvent([this, shift = bool(event->modifiers() & Qt::ShiftModifier)] {
      if (shift)
        SpellChecker().ShowThesaurus(this, isReadOnly());
      else
        SpellChecker().CheckSpelling(this, isReadOnly());
    });
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    // Escape goes on to the form (its cancel button) unless the memo
    // wants it.
    if (want_escapes_)
      event->accept();
    else
      event->ignore();
    return;
  }
  TQvRichTextEditor::keyPressEvent(event);
}

}  // namespace qv::ui
