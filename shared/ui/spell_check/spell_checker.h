#pragma once
// TQvSpellChecker: checks the spelling of any edit control and opens the
// thesaurus on it. One process-wide instance, SpellChecker(), serves every
// control; it is made on first use from the spelling settings. Like the
// controls it checks, it is used on the thread of the user interface only.
#include <QString>
#include <map>

#include "shared/ui/spell_check/spell_engine.h"

class QWidget;

namespace qv::ui {

class TSpellTarget;
class TfrmSpellCheck;

class TQvSpellChecker {
 public:
  explicit TQvSpellChecker(const TSpellSettings& settings);

  // F7.
  int SpellCheckKey() const { return spell_check_key_; }

  // Checks the control's text. Without a selection: from the caret to the
  // end, then from the start to the caret; with one: the selection, then,
  // when the user agrees, the rest after it and the part before it. A
  // read-only control is offered no Change, Change All or AutoCorrect.
  void CheckSpelling(QWidget* control, bool read_only);
  // The thesaurus for the selected word, or the word at the caret; a
  // read-only control is offered no Replace.
  void ShowThesaurus(QWidget* control, bool read_only);
  // CheckSpelling on the focused control, read only when it publishes a
  // "ReadOnly" property that is set.
  void CheckFocusedControl();

  TQvSpellEngine& Engine() { return engine_; }

 private:
  // Checks [from, to) of the text; answers false when the user cancelled.
  // `to` follows the changes made.
  bool CheckRange(TSpellTarget& target, TfrmSpellCheck& dialog, int from, int& to, bool read_only);

  int spell_check_key_;
  TQvSpellEngine engine_;
  // Change All of the check under way.
  std::map<QString, QString> change_all_;
};

TQvSpellChecker& SpellChecker();

}  // namespace qv::ui
