/*
 * Builds the two windows in which the user decides what becomes of a word. A button made by
 * AddButton closes its window with the command's number as the dialog's result, and ChangeTo or
 * ReplaceWith then gives the text to put in. The spelling window shows only what ShowWord hands
 * it, while the thesaurus window asks the engine itself in LookUp and keeps the answer in
 * meanings_, from which ShowSynonyms fills the second list. Selecting a suggestion or a synonym
 * copies it into the edit field, so the field, not the list, holds the answer.
 */
#include "shared/ui/spell_check/spell_dialogs.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "shared/text/translate.h"
#include "shared/ui/flat_buttons/flat_button.h"

namespace qv::ui {
namespace {

QString Tr(const char* text) { return QString::fromStdString(shared::Translate(text)); }

QLabel* Label(const char* text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(Tr(text), parent);
  label->setBuddy(buddy);
  return label;
}

// Command is deduced from the map, so both dialogs share this code with their own enumerations.
// The button is a child of the dialog, which owns it; the map only points to it for later changes
// of visibility.
template <typename Command>
TFlatButton* AddButton(QDialog& dialog, QVBoxLayout& column, std::map<Command, TFlatButton*>& buttons,
                       Command command, const char* name, const char* caption) {
  auto* button = new TFlatButton(&dialog);
  button->setObjectName(name);
  button->SetCaption(Tr(caption));
  button->setMinimumWidth(96);
  // The command is captured by value because the parameter is gone by the time of the click; the
  // dialog can be captured by reference because its child button does not outlive it.
  button->OnClick = [&dialog, command](TFlatButton&) { dialog.done(int(command)); };
  column.addWidget(button);
  buttons[command] = button;
  return button;
}

}  // namespace

QString SynonymWord(const QString& synonym) {
  // The thesaurus lists a synonym with its relation after it, as in
  // "contented (related term)"; only the word goes into the text.
  QString word = synonym.trimmed();
  // "contented (related term)" has " (" at 9 and is cut to "contented". Only the last bracket
  // goes, so "a (b) (c)" gives "a (b)". Without " (" the index is -1 and the text stays whole, as
  // for "(x)".
  if (word.endsWith(u')')) {
    const qsizetype open = word.lastIndexOf(u" (");
    if (open > 0) word.truncate(open);
  }
  return word.trimmed();
}

TfrmSpellCheck::TfrmSpellCheck(QWidget* owner) : TQvBaseForm(owner) {
  setWindowTitle(Tr("Spelling"));
  auto* grid = new QGridLayout(this);
  word_ = new QLineEdit(this);
  word_->setObjectName("NotInDictionary");
  word_->setReadOnly(true);
  change_to_ = new QLineEdit(this);
  change_to_->setObjectName("ChangeTo");
  suggestions_ = new QListWidget(this);
  suggestions_->setObjectName("Suggestions");
  grid->addWidget(Label("Not in Dictionary:", word_, this), 0, 0);
  grid->addWidget(word_, 1, 0);
  grid->addWidget(Label("Change To:", change_to_, this), 2, 0);
  grid->addWidget(change_to_, 3, 0);
  grid->addWidget(Label("Suggestions:", suggestions_, this), 4, 0);
  grid->addWidget(suggestions_, 5, 0);
  auto* column = new QVBoxLayout;
  using C = TSpellDialogCommand;
  AddButton(*this, *column, buttons_, C::sdcIgnore, "Ignore", "Ignore");
  AddButton(*this, *column, buttons_, C::sdcIgnoreAll, "IgnoreAll", "Ignore All");
  AddButton(*this, *column, buttons_, C::sdcAdd, "Add", "Add");
  // Enter takes the proposed change.
  AddButton(*this, *column, buttons_, C::sdcChange, "Change", "Change")->SetDefault(true);
  AddButton(*this, *column, buttons_, C::sdcChangeAll, "ChangeAll", "Change All");
  AddButton(*this, *column, buttons_, C::sdcAutoCorrect, "AutoCorrect", "AutoCorrect");
  AddButton(*this, *column, buttons_, C::sdcCancel, "Cancel", "Cancel")->SetCancel(true);
  column->addStretch();
  // The column of buttons spans the six rows, 0 to 5, that the labels and fields take up on the
  // left.
  grid->addLayout(column, 0, 1, 6, 1);
  connect(suggestions_, &QListWidget::currentTextChanged, change_to_, &QLineEdit::setText);
  connect(suggestions_, &QListWidget::itemDoubleClicked, this, [this] { done(int(TSpellDialogCommand::sdcChange)); });
  resize(sizeHint().expandedTo(QSize(440, 300)));
}

void TfrmSpellCheck::ShowWord(const QString& word, const QStringList& suggestions) {
  word_->setText(word);
  // Clearing the list can change its current text, which the connection made in the constructor
  // passes on to change_to_. The field is therefore filled only after the list, in both branches
  // below.
  suggestions_->clear();
  suggestions_->addItems(suggestions);
  if (suggestions.isEmpty()) {
    change_to_->setText(word);
  } else {
    suggestions_->setCurrentRow(0);
    change_to_->setText(suggestions.front());
  }
}

QString TfrmSpellCheck::ChangeTo() const { return change_to_->text(); }

void TfrmSpellCheck::SetCommandVisible(TSpellDialogCommand command, bool visible) {
  // at() throws for a command that has no button, so a new TSpellDialogCommand also needs its
  // AddButton call in the constructor.
  buttons_.at(command)->setVisible(visible);
  // Without Change (a read-only text), Enter ignores the word.
  const bool change = CommandVisible(TSpellDialogCommand::sdcChange);
  buttons_.at(TSpellDialogCommand::sdcChange)->SetDefault(change);
  buttons_.at(TSpellDialogCommand::sdcIgnore)->SetDefault(!change);
}

bool TfrmSpellCheck::CommandVisible(TSpellDialogCommand command) const {
  // isHidden reads the button's own state, whereas isVisible would also need the dialog to be on
  // the screen. A button switched on by SetCommandVisible thus counts as visible before the dialog
  // opens.
  return !buttons_.at(command)->isHidden();
}

void TfrmSpellCheck::reject() { done(int(TSpellDialogCommand::sdcCancel)); }

// The engine is kept by reference and must outlive the dialog.
TfrmThesaurus::TfrmThesaurus(const TQvSpellEngine& engine, QWidget* owner) : TQvBaseForm(owner), engine_(engine) {
  setWindowTitle(Tr("Thesaurus"));
  auto* grid = new QGridLayout(this);
  looked_up_ = new QLineEdit(this);
  looked_up_->setObjectName("LookedUp");
  looked_up_->setReadOnly(true);
  meanings_list_ = new QListWidget(this);
  meanings_list_->setObjectName("Meanings");
  synonyms_ = new QListWidget(this);
  synonyms_->setObjectName("Synonyms");
  replace_with_ = new QLineEdit(this);
  replace_with_->setObjectName("ReplaceWith");
  grid->addWidget(Label("Looked Up:", looked_up_, this), 0, 0);
  grid->addWidget(looked_up_, 1, 0);
  grid->addWidget(Label("Replace with Synonym:", replace_with_, this), 0, 1);
  grid->addWidget(replace_with_, 1, 1);
  grid->addWidget(Label("Meanings:", meanings_list_, this), 2, 0);
  grid->addWidget(meanings_list_, 3, 0);
  grid->addWidget(Label("Synonyms:", synonyms_, this), 2, 1);
  grid->addWidget(synonyms_, 3, 1);
  auto* column = new QVBoxLayout;
  // Enter replaces the word with the synonym.
  AddButton(*this, *column, buttons_, TThesaurusDialogCommand::tdcReplace, "Replace", "Replace")->SetDefault(true);
  // Not made by AddButton, because a look-up has to leave the dialog open. It takes the word from
  // the replacement field, so the user can go on from synonym to synonym.
  auto* look_up = new TFlatButton(this);
  look_up->setObjectName("LookUp");
  look_up->SetCaption(Tr("Look Up"));
  look_up->OnClick = [this](TFlatButton&) { LookUp(replace_with_->text()); };
  column->addWidget(look_up);
  AddButton(*this, *column, buttons_, TThesaurusDialogCommand::tdcCancel, "Cancel", "Cancel")->SetCancel(true);
  column->addStretch();
  grid->addLayout(column, 0, 2, 4, 1);
  connect(meanings_list_, &QListWidget::currentRowChanged, this, [this](int row) { ShowSynonyms(row); });
  resize(sizeHint().expandedTo(QSize(560, 320)));
  connect(synonyms_, &QListWidget::currentTextChanged, replace_with_,
          [this](const QString& synonym) { replace_with_->setText(SynonymWord(synonym)); });
}

void TfrmThesaurus::LookUp(const QString& word) {
  looked_up_->setText(word);
  meanings_ = engine_.Meanings(word);
  // With signals blocked, refilling the list does not run ShowSynonyms for rows that come and go
  // on the way.
  meanings_list_->blockSignals(true);
  meanings_list_->clear();
  for (const TThesaurusMeaning& meaning : meanings_) meanings_list_->addItem(meaning.definition);
  meanings_list_->blockSignals(false);
  // The word itself is the first proposal. When meanings are found it stands until a synonym
  // becomes current, since ShowSynonyms fills its list with signals blocked.
  replace_with_->setText(word);
  if (meanings_.empty()) {
    synonyms_->clear();
    return;
  }
  meanings_list_->setCurrentRow(0);
  // Called directly as well, because setCurrentRow sends no signal when row 0 is already the
  // current one.
  ShowSynonyms(0);
}

void TfrmThesaurus::ShowSynonyms(int meaning) {
  synonyms_->blockSignals(true);
  synonyms_->clear();
  // Rows match the indexes of meanings_, as LookUp adds them in that order. The row is -1 when
  // none is current, and the list then stays empty.
  if (meaning >= 0 && std::size_t(meaning) < meanings_.size()) synonyms_->addItems(meanings_[std::size_t(meaning)].synonyms);
  synonyms_->blockSignals(false);
}

QString TfrmThesaurus::LookedUp() const { return looked_up_->text(); }
QString TfrmThesaurus::ReplaceWith() const { return replace_with_->text(); }

void TfrmThesaurus::SetCommandVisible(TThesaurusDialogCommand command, bool visible) {
  buttons_.at(command)->setVisible(visible);
}

bool TfrmThesaurus::CommandVisible(TThesaurusDialogCommand command) const {
  return !buttons_.at(command)->isHidden();
}

void TfrmThesaurus::reject() { done(int(TThesaurusDialogCommand::tdcCancel)); }

}  // namespace qv::ui
