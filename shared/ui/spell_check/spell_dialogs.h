#pragma once
// The dialogs of spell checking and the thesaurus. Each command is a
// button named after it; choosing one ends the dialog's modal loop with
// the command as its result (Escape and closing the window cancel).
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "shared/ui/form/base_form.h"
#include "shared/ui/spell_check/spell_engine.h"

class QLineEdit;
class QListWidget;

namespace qv::ui {

class TFlatButton;

enum class TSpellDialogCommand { sdcCancel = 0, sdcIgnore, sdcIgnoreAll, sdcChange, sdcChangeAll, sdcAdd, sdcAutoCorrect };
enum class TThesaurusDialogCommand { tdcCancel = 0, tdcReplace };

class TfrmSpellCheck : public TQvBaseForm {
 public:
  explicit TfrmSpellCheck(QWidget* owner = nullptr);

  // The misspelt word and what the dictionary offers for it; the first
  // suggestion is the proposed change.
  void ShowWord(const QString& word, const QStringList& suggestions);
  QString ChangeTo() const;

  void SetCommandVisible(TSpellDialogCommand command, bool visible);
  bool CommandVisible(TSpellDialogCommand command) const;

  void reject() override;

 private:
  QLineEdit* word_;
  QLineEdit* change_to_;
  QListWidget* suggestions_;
  std::map<TSpellDialogCommand, TFlatButton*> buttons_;
};

// The word of a thesaurus entry, without the relation it is listed with.
QString SynonymWord(const QString& synonym);

class TfrmThesaurus : public TQvBaseForm {
 public:
  TfrmThesaurus(const TQvSpellEngine& engine, QWidget* owner = nullptr);

  // Looks the word up: its meanings, and the synonyms of the first.
  void LookUp(const QString& word);
  QString LookedUp() const;
  QString ReplaceWith() const;

  void SetCommandVisible(TThesaurusDialogCommand command, bool visible);
  bool CommandVisible(TThesaurusDialogCommand command) const;

  void reject() override;

 private:
  void ShowSynonyms(int meaning);

  const TQvSpellEngine& engine_;
  std::vector<TThesaurusMeaning> meanings_;
  QLineEdit* looked_up_;
  QListWidget* meanings_list_;
  QListWidget* synonyms_;
  QLineEdit* replace_with_;
  std::map<TThesaurusDialogCommand, TFlatButton*> buttons_;
};

}  // namespace qv::ui
