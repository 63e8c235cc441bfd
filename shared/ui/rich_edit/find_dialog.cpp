/*
 * Searches and replaces in a text editor from a small dialog, which gains the replacement box and
 * two more buttons in replace mode. The editor's own selection is the shared state: FindNext
 * selects a match, Replace checks that the selection is still a match before changing it, and
 * ReplaceAll starts from it. Searches run forward to the end of the document without wrapping, and
 * a failed one is reported through OnTextNotFound when that is set.
 */
#include "shared/ui/rich_edit/find_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "shared/text/translate.h"
#include "shared/ui/flat_buttons/flat_button.h"

namespace qv::ui {
namespace {

QString Tr(const char* text) { return QString::fromStdString(shared::Translate(text)); }

// The object name stays untranslated while the caption is translated. The button is returned so
// that the caller can make it the default or cancel button.
TFlatButton* Button(QWidget* parent, QVBoxLayout* column, const char* name, const char* caption,
                    std::function<void()> click) {
  auto* button = new TFlatButton(parent);
  button->setObjectName(name);
  button->SetCaption(Tr(caption));
  button->setMinimumWidth(96);
  button->OnClick = [click = std::move(click)](TFlatButton&) { click(); };
  column->addWidget(button);
  return button;
}

}  // namespace

TQvFindDialog::TQvFindDialog(QTextEdit& edit, bool replace, QWidget* owner)
    : QDialog(owner), edit_(&edit), replace_mode_(replace) {
  setWindowTitle(Tr(replace ? "Replace" : "Find"));
  // Closing destroys the dialog, so it must be created with new and not used after close().
  setAttribute(Qt::WA_DeleteOnClose);
  auto* grid = new QGridLayout(this);
  find_text_ = new QLineEdit(this);
  find_text_->setObjectName("FindText");
  grid->addWidget(new QLabel(Tr("Find what:"), this), 0, 0);
  grid->addWidget(find_text_, 0, 1);
  int row = 1;
  if (replace) {
    replace_text_ = new QLineEdit(this);
    replace_text_->setObjectName("ReplaceText");
    grid->addWidget(new QLabel(Tr("Replace with:"), this), row, 0);
    grid->addWidget(replace_text_, row++, 1);
  }
  match_case_ = new QCheckBox(Tr("Match case"), this);
  match_case_->setObjectName("MatchCase");
  grid->addWidget(match_case_, row, 1);
  auto* column = new QVBoxLayout;
  // Enter searches, from the text box or anywhere in the dialog.
  Button(this, column, "FindNext", "Find Next", [this] { FindNext(); })->SetDefault(true);
  if (replace) {
    Button(this, column, "Replace", "Replace", [this] { Replace(); });
    Button(this, column, "ReplaceAll", "Replace All", [this] { ReplaceAll(); });
  }
  Button(this, column, "Cancel", "Cancel", [this] { close(); })->SetCancel(true);
  column->addStretch();
  // The button column spans all rows used: in find mode row is 1, giving 2 rows, and in replace
  // mode it is 2, giving 3.
  grid->addLayout(column, 0, 2, row + 1, 1);
  // Opens wide enough for a phrase, rather than at the least its layout
  // allows.
  resize(sizeHint().expandedTo(QSize(420, 0)));
}

QString TQvFindDialog::FindText() const { return find_text_->text(); }
void TQvFindDialog::SetFindText(const QString& text) { find_text_->setText(text); }
// The replacement box exists only in replace mode; without it the text reads as empty and setting
// it does nothing.
QString TQvFindDialog::ReplaceText() const { return replace_text_ != nullptr ? replace_text_->text() : QString(); }
void TQvFindDialog::SetReplaceText(const QString& text) {
  if (replace_text_ != nullptr) replace_text_->setText(text);
}

// An empty search text returns false without calling OnTextNotFound.
bool TQvFindDialog::FindNext() {
  const QString text = FindText();
  if (text.isEmpty() || edit_ == nullptr) return false;
  QTextDocument::FindFlags flags;
  if (match_case_->isChecked()) flags |= QTextDocument::FindCaseSensitively;
  QTextCursor from = edit_->textCursor();
  // Starting behind the selection makes repeated calls advance. In "ab ab" a search for "ab" from
  // the start selects 0 to 2, then 3 to 5, and the third call finds nothing.
  from.setPosition(from.selectionEnd());
  const QTextCursor found = edit_->document()->find(text, from, flags);
  if (found.isNull()) {
    if (OnTextNotFound) OnTextNotFound(text);
    return false;
  }
  edit_->setTextCursor(found);
  return true;
}

// Compares with the same case setting as the search, so a selection the user made by hand counts
// if its text matches.
bool TQvFindDialog::SelectionMatches() const {
  if (edit_ == nullptr) return false;
  const QString selected = edit_->textCursor().selectedText();
  return !selected.isEmpty() &&
         selected.compare(FindText(), match_case_->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

// With no match selected, the first press only finds one and the next press replaces it. A
// read-only editor is searched but not changed.
void TQvFindDialog::Replace() {
  if (edit_ != nullptr && !edit_->isReadOnly() && SelectionMatches()) {
    QTextCursor cursor = edit_->textCursor();
    // The cursor ends behind the new text with nothing selected, so the FindNext below does not
    // search the replacement itself.
    cursor.insertText(ReplaceText());
    edit_->setTextCursor(cursor);
  }
  FindNext();
}

int TQvFindDialog::ReplaceAll() {
  if (edit_ == nullptr || edit_->isReadOnly() || FindText().isEmpty()) return 0;
  int count = 0;
  QTextDocument::FindFlags flags;
  if (match_case_->isChecked()) flags |= QTextDocument::FindCaseSensitively;
  QTextCursor cursor = edit_->textCursor();
  // Starting at the selection's start includes a match that is already selected. Text before it is
  // left alone.
  cursor.setPosition(cursor.selectionStart());
  // The edit block belongs to the document, so replacements made through the other cursor also
  // join into one undo step.
  cursor.beginEditBlock();
  // Every replacement moves the search past itself, so the loop ends.
  for (QTextCursor found = edit_->document()->find(FindText(), cursor, flags); !found.isNull();
       found = edit_->document()->find(FindText(), found, flags)) {
    // Leaves the cursor behind the inserted text, where the next search begins: replacing "a" by
    // "aa" in "a a" gives "aa aa" and a count of 2.
    found.insertText(ReplaceText());
    ++count;
  }
  cursor.endEditBlock();
  if (count == 0 && OnTextNotFound) OnTextNotFound(FindText());
  return count;
}

}  // namespace qv::ui
