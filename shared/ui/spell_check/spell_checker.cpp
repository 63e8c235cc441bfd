/*
 * Walks the text of an edit control from one misspelled word to the next, letting the user decide
 * on each in a modal dialog, and offers a thesaurus for the word at the caret. CheckSpelling
 * splits the text into ranges and CheckRange works through one of them, replacing words through
 * the target and moving the range's end as the text grows or shrinks. Replacements chosen for all
 * occurrences last for one check, while the engine lives as long as the checker, which the whole
 * program shares.
 */
#include "shared/ui/spell_check/spell_checker.h"

#include <QWidget>
#include <memory>

#include "shared/text/translate.h"
#include "shared/ui/flat_buttons/modal_result.h"
#include "shared/ui/form/utilities.h"
#include "shared/ui/message_box/message_dialog.h"
#include "shared/ui/spell_check/spell_dialogs.h"
#include "shared/ui/spell_check/spell_target.h"

namespace qv::ui {
namespace {

constexpr int kVkF7 = 118;

QString Tr(const char* text) { return QString::fromStdString(shared::Translate(text)); }

// The form a dialog shows over: the control's window.
QWidget* OwnerOf(QWidget* control) { return control != nullptr ? control->window() : nullptr; }

// The message for a dictionary that is missing, naming where it was
// looked for, so that the user or the installer knows where to put it.
QString NotFound(const char* format, const std::vector<std::string>& searched) {
  // Folders "A" and "B" become "A, B" in the place of %s.
  std::string folders;
  for (const std::string& folder : searched) folders += (folders.empty() ? "" : ", ") + folder;
  return QString::fromStdString(shared::TranslateFmt(format, {folders}));
}

}  // namespace

TQvSpellChecker::TQvSpellChecker(const TSpellSettings& settings) : spell_check_key_(kVkF7), engine_(settings) {}

// Returns true when the range holds no more misspellings and false when the user ended the check.
// `to` is updated for the caller: replacing a 3-letter word at 10 by 5 letters moves an end of 100
// to 102 and continues at 15, so the replacement itself is not checked again.
bool TQvSpellChecker::CheckRange(TSpellTarget& target, TfrmSpellCheck& dialog, int from, int& to, bool read_only) {
  int position = from;
  // Every round passes at least one character or ends.
  for (int rounds = int(target.Text().size()) + 1; rounds > 0 && position < to; --rounds) {
    // Read anew each round, because a replacement in the round before shifts the offsets.
    const QString text = target.Text();
    const auto found = engine_.FindMisspelling(text, position, to);
    if (!found) return true;
    const QString word = text.mid(found->start, found->length);
    auto replace = [&](const QString& replacement) {
      target.Replace(found->start, found->length, replacement);
      to += int(replacement.size()) - found->length;
      position = found->start + int(replacement.size());
    };
    if (!read_only) {
      // Choices made during this check come before the stored corrections; both are applied
      // without showing the dialog. Read-only text skips them and always asks.
      if (auto it = change_all_.find(word); it != change_all_.end()) {
        replace(it->second);
        continue;
      }
      if (auto correction = engine_.AutoCorrection(word)) {
        replace(*correction);
        continue;
      }
    }
    target.Select(found->start, found->start + found->length);
    dialog.ShowWord(word, engine_.Suggestions(word));
    const auto command = TSpellDialogCommand(ExecModal(dialog));
    // Default for commands that leave the word alone; replace overrides it with the end of the new
    // text.
    position = found->start + found->length;
    switch (command) {
      case TSpellDialogCommand::sdcIgnore:
        break;
      case TSpellDialogCommand::sdcIgnoreAll:
        engine_.IgnoreAll(word);
        break;
      case TSpellDialogCommand::sdcAdd:
        if (!engine_.Add(word))
          MessageDlg(Tr("The word could not be added to your dictionary."), TMsgDlgType::mtWarning,
                     {TMsgDlgBtn::mbOK});
        break;
      case TSpellDialogCommand::sdcChange:
        // The change buttons are hidden for read-only text; the test here keeps the text unchanged
        // even if such a command arrives.
        if (!read_only) replace(dialog.ChangeTo());
        break;
      case TSpellDialogCommand::sdcChangeAll:
        if (!read_only) {
          change_all_[word] = dialog.ChangeTo();
          replace(dialog.ChangeTo());
        }
        break;
      case TSpellDialogCommand::sdcAutoCorrect:
        if (!read_only) {
          engine_.SetAutoCorrection(word, dialog.ChangeTo());
          replace(dialog.ChangeTo());
        }
        break;
      // Any other result, such as closing the dialog, ends the whole check and not just this word.
      default:
        return false;
    }
  }
  return true;
}

void TQvSpellChecker::CheckSpelling(QWidget* control, bool read_only) {
  const std::unique_ptr<TSpellTarget> target = TSpellTarget::For(control);
  if (target == nullptr) return;
  if (!engine_.HasDictionary()) {
    MessageDlg(NotFound("The spelling dictionary could not be found in %s.", engine_.DictionaryFoldersSearched()),
               TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    return;
  }
  // Emptied at the start too, so that choices left by a check that ended in an exception do not
  // carry over.
  change_all_.clear();
  std::unique_ptr<TfrmSpellCheck> dialog(CreateForm<TfrmSpellCheck>(OwnerOf(control)));
  for (const auto command :
       {TSpellDialogCommand::sdcChange, TSpellDialogCommand::sdcChangeAll, TSpellDialogCommand::sdcAutoCorrect})
    dialog->SetCommandVisible(command, !read_only);

  const int start = target->SelectionStart();
  int end = target->SelectionEnd();
  bool completed = true;
  if (start == end) {
    // Without a selection the check goes from the caret to the end and then from the beginning to
    // the caret. Changes in the first part lie behind `start`, so it still holds for the second.
    int to = int(target->Text().size());
    completed = CheckRange(*target, *dialog, start, to, read_only);
    int before = start;
    completed = completed && CheckRange(*target, *dialog, 0, before, read_only);
  } else {
    // `end` comes back adjusted: a selection from 10 to 20 that grows by 2 lets the rest start at
    // 22. Answering No still counts as completed.
    completed = CheckRange(*target, *dialog, start, end, read_only);
    if (completed && MessageDlg(Tr("The selection has been checked. Do you want to check the rest of the text?"),
                                TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes) {
      int to = int(target->Text().size());
      completed = CheckRange(*target, *dialog, end, to, read_only);
      int before = start;
      completed = completed && CheckRange(*target, *dialog, 0, before, read_only);
    }
  }
  change_all_.clear();
  if (completed)
    MessageDlg(Tr("The spelling check is complete."), TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
}

void TQvSpellChecker::ShowThesaurus(QWidget* control, bool read_only) {
  const std::unique_ptr<TSpellTarget> target = TSpellTarget::For(control);
  if (target == nullptr) return;
  if (!engine_.HasThesaurus()) {
    MessageDlg(NotFound("The thesaurus could not be found in %s.", engine_.ThesaurusFoldersSearched()),
               TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    return;
  }
  const QString text = target->Text();
  int start = target->SelectionStart();
  int length = target->SelectionEnd() - start;
  if (length == 0) {
    // If there is no word at the caret either, the length stays 0 and the dialog opens with empty
    // text.
    if (const auto word = WordAt(text, start)) start = word->start, length = word->length;
  }
  std::unique_ptr<TfrmThesaurus> dialog(CreateForm<TfrmThesaurus>(engine_, OwnerOf(control)));
  dialog->SetCommandVisible(TThesaurusDialogCommand::tdcReplace, !read_only);
  dialog->LookUp(text.mid(start, length).trimmed());
  if (TThesaurusDialogCommand(ExecModal(*dialog)) == TThesaurusDialogCommand::tdcReplace && !read_only)
    target->Replace(start, length, dialog->ReplaceWith());
}

void TQvSpellChecker::CheckFocusedControl() {
  QWidget* control = FocusedControl();
  if (control == nullptr) return;
  // A control without the property counts as writable; the flag is read only where the property
  // exists.
  const bool read_only = HasPublishedProperty(*control, "ReadOnly") && GetPublishedFlag(*control, "ReadOnly");
  SpellChecker().CheckSpelling(control, read_only);
}

TQvSpellChecker& SpellChecker() {
  // Built on the first call, which is also when the settings are read here.
  static TQvSpellChecker checker(ReadSpellSettings());
  return checker;
}

}  // namespace qv::ui
