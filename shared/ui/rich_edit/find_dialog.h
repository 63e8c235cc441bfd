#pragma once
// The find and the find-and-replace dialog of a text edit. It stays open
// beside its form (not modal) and searches from the caret towards the
// end; a search that finds nothing more tells OnTextNotFound.
#include <QDialog>
#include <QPointer>
#include <functional>

class QCheckBox;
class QLineEdit;
class QTextEdit;

namespace qv::ui {

class TFlatButton;

class TQvFindDialog : public QDialog {
 public:
  TQvFindDialog(QTextEdit& edit, bool replace, QWidget* owner);

  bool ReplaceMode() const { return replace_mode_; }
  QString FindText() const;
  void SetFindText(const QString& text);
  QString ReplaceText() const;
  void SetReplaceText(const QString& text);

  // Selects the next match after the caret; false (and OnTextNotFound)
  // when there is none.
  bool FindNext();
  // Replaces the selected match and finds the next.
  void Replace();
  // Replaces every match from the caret on; answers how many.
  int ReplaceAll();

  std::function<void(const QString& text)> OnTextNotFound;

 private:
  bool SelectionMatches() const;

  QPointer<QTextEdit> edit_;
  bool replace_mode_;
  QLineEdit* find_text_;
  QLineEdit* replace_text_ = nullptr;
  QCheckBox* match_case_;
};

}  // namespace qv::ui
