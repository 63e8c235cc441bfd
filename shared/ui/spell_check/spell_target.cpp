/*
 * Gives text edits and line edits one interface of plain character positions, through which a text
 * can be read, selected and changed. TSpellTarget::For picks the adapter by the control's class;
 * the adapter refers to the control and must not outlive it.
 */
#include "shared/ui/spell_check/spell_target.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

namespace qv::ui {
namespace {

// Text edits of both kinds: positions of the document's plain text are
// positions of the document.
template <typename Edit>
class DocumentTarget final : public TSpellTarget {
 public:
  explicit DocumentTarget(Edit& edit) : edit_(edit) {}
  QString Text() const override { return edit_.document()->toPlainText(); }
  int SelectionStart() const override { return edit_.textCursor().selectionStart(); }
  int SelectionEnd() const override { return edit_.textCursor().selectionEnd(); }
  void Select(int start, int end) override {
    QTextCursor cursor = edit_.textCursor();
    cursor.setPosition(start);
    // The first setPosition moves the anchor too; KeepAnchor leaves it at start, so the range
    // between becomes the selection.
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    edit_.setTextCursor(cursor);
  }
  void Replace(int start, int length, const QString& text) override {
    QTextCursor cursor(edit_.document());
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    // Leaves the control's caret behind the inserted text.
    edit_.setTextCursor(cursor);
  }

 private:
  Edit& edit_;
};

class LineEditTarget final : public TSpellTarget {
 public:
  explicit LineEditTarget(QLineEdit& edit) : edit_(edit) {}
  QString Text() const override { return edit_.text(); }
  // Without a selection QLineEdit reports -1 as its start, so the caret stands for both ends, as
  // it does in a text cursor.
  int SelectionStart() const override { return edit_.hasSelectedText() ? edit_.selectionStart() : edit_.cursorPosition(); }
  int SelectionEnd() const override { return edit_.hasSelectedText() ? edit_.selectionEnd() : edit_.cursorPosition(); }
  void Select(int start, int end) override { edit_.setSelection(start, end - start); }
  void Replace(int start, int length, const QString& text) override {
    QString value = edit_.text();
    value.replace(start, length, text);
    edit_.setText(value);
    // setText moves the caret to the end of the line, so it is put behind the replacement: start 4
    // with "cats" gives 8.
    edit_.setCursorPosition(start + int(text.size()));
  }

 private:
  QLineEdit& edit_;
};

}  // namespace

// Subclasses of the three controls match as well. A null or any other control gives a null
// pointer, which the caller has to expect.
std::unique_ptr<TSpellTarget> TSpellTarget::For(QWidget* control) {
  if (auto* edit = qobject_cast<QTextEdit*>(control)) return std::make_unique<DocumentTarget<QTextEdit>>(*edit);
  if (auto* edit = qobject_cast<QPlainTextEdit*>(control))
    return std::make_unique<DocumentTarget<QPlainTextEdit>>(*edit);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return std::make_unique<LineEditTarget>(*edit);
  return nullptr;
}

}  // namespace qv::ui
