/*
 * Runs the spelling engine, the checker and its dialogs against the dictionary and thesaurus
 * folders set by the build, with a temporary folder as the user's configuration. Engine tests call
 * the engine directly. Checker tests first set up a ModalScript, whose steps answer the modal
 * dialogs in order, and then call CheckSpelling or ShowThesaurus. The steps store what they saw in
 * the test's local variables, which are checked after the call returns.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTextEdit>
#include <QTest>
#include <QAbstractButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "shared/settings/product_settings.h"
#include "shared/ui/spell_check/spell_checker.h"
#include "shared/ui/spell_check/spell_dialogs.h"
#include "shared/ui/spell_check/spell_engine.h"
#include "shared/ui/spell_check/spell_settings.h"
#include "tests/shared/settings/registry_fixture.h"
#include "tests/shared/ui/modal_script.h"

namespace qv::ui {
namespace {

using test::Click;
using test::ModalScript;

class SpellCheckTest : public SettingsTest {
 protected:
  // Points the configuration home at the temporary folder, so that default paths such as that of
  // the user dictionary never lead to the real one.
  SpellCheckTest() : config_env_("XDG_CONFIG_HOME", config_.path()) {}

  TSpellSettings Settings() const {
    TSpellSettings settings;
    settings.dictionary_folder = QV_TEST_HUNSPELL_DIR;
    settings.thesaurus_folder = QV_TEST_MYTHES_DIR;
    settings.language = "en_US";
    // The spelling folder does not exist yet; the engine creates it when the first word is added.
    settings.user_dictionary = config_ / "spelling/user.dic";
    return settings;
  }

  // The order of these two matters: config_env_ is built from the path of config_, so the folder
  // has to be constructed first. On the way out the environment object goes before the folder.
  TempFolder config_;
  sys::ScopedEnv config_env_;
};

// What a step saw of the spelling dialog.
struct Offer {
  QString word;
  // Whether the Change command was visible, which it is not for a read-only control.
  bool change_offered;
};

// Builds a step that logs the offered word, fills in the replacement if one is given, and clicks
// the named command. The log is written before the click, because the click ends the offer. The
// step keeps a reference to seen and bare pointers to the strings, so the vector must outlive the
// script and the strings should be literals.
ModalScript::Step Answer(std::vector<Offer>& seen, const char* command, const char* change_to = nullptr) {
  return [&seen, command, change_to](QDialog& dialog) {
    // Casting to a reference throws if another kind of dialog comes up, so a step that runs out of
    // turn cannot pass unnoticed.
    auto& form = dynamic_cast<TfrmSpellCheck&>(dialog);
    seen.push_back({form.findChild<QLineEdit*>("NotInDictionary")->text(),
                    form.CommandVisible(TSpellDialogCommand::sdcChange)});
    if (change_to != nullptr) form.findChild<QLineEdit*>("ChangeTo")->setText(change_to);
    Click(dialog, command);
  };
}

// Serves each dialog with a Message label: the completion note, the error reports and the question
// about checking the rest. The text is copied before the click closes the dialog.
ModalScript::Step Message(QString& text, const char* button = "OK") {
  return [&text, button](QDialog& dialog) {
    text = dialog.findChild<QLabel*>("Message")->text();
    Click(dialog, button);
  };
}

TEST_F(SpellCheckTest, SettingsComeFromTheProductsSpellingKey) {
  // Read before any value is written, so these are the built-in defaults. The thesaurus folder
  // then equals the dictionary folder.
  TSpellSettings defaults = ReadSpellSettings();
  EXPECT_TRUE(defaults.dictionary_folder.ends_with("Dictionary")) << defaults.dictionary_folder;
  EXPECT_EQ(defaults.thesaurus_folder, defaults.dictionary_folder);
  EXPECT_EQ(defaults.language, "en_US");
  EXPECT_EQ(defaults.user_dictionary, config_ / "quorvane/spelling/user.dic");

  const std::string key = std::string(shared::kProductRegistryRoot) + "Spelling";
  SetString(HKEY_CURRENT_USER, key, "DictionaryFolder", "/opt/words");
  // Written under the machine's root while the other two values go under the user's, which shows
  // that both roots are read.
  SetString(HKEY_LOCAL_MACHINE, key, "ThesaurusFolder", "/opt/thesaurus");
  SetString(HKEY_CURRENT_USER, key, "Language", "en_GB");
  const TSpellSettings set = ReadSpellSettings();
  EXPECT_EQ(set.dictionary_folder, "/opt/words");
  EXPECT_EQ(set.thesaurus_folder, "/opt/thesaurus");
  EXPECT_EQ(set.language, "en_GB");
}

TEST(SpellWords, SplitsTextIntoWords) {
  struct Case {
    const char* text;
    int from, to;
    std::vector<std::pair<int, int>> words;
  };
  // Pairs are start and length in QString characters, not bytes: the accented letter of the first
  // word in the UTF-8 case takes two bytes but counts once, so that word has length 4. An
  // apostrophe inside a word belongs to it, quotes around a word do not, and a hyphen splits. A
  // range that starts behind the end of the text gives no words.
  const Case cases[] = {
      {"Teh cat", 0, 7, {{0, 3}, {4, 3}}},
      {"don't 'quote' it's", 0, 18, {{0, 5}, {7, 5}, {14, 4}}},
      {"well-known, 42x", 0, 15, {{0, 4}, {5, 5}, {12, 3}}},
      {"word cut here", 2, 13, {{5, 3}, {9, 4}}},    // "word" belongs to the part before
      {"word cut here", 0, 6, {{0, 4}, {5, 3}}},     // a word starting before `to` is whole
      {"caf\xc3\xa9 na\xc3\xafve", 0, 10, {{0, 4}, {5, 5}}},
      {"", 0, 0, {}},
      {"abc", 5, 9, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, int>> found;
    for (const TWordRange& word : WordsOf(QString::fromUtf8(c.text), c.from, c.to))
      found.emplace_back(word.start, word.length);
    EXPECT_EQ(found, c.words) << c.text << " " << c.from;
  }
  // Position 6 is in the middle of "hello", yet the whole word comes back: start 4, length 5.
  const auto at = WordAt("say hello there", 6);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->start, 4);
  EXPECT_EQ(at->length, 5);
  // Position 2 lies between the two spaces and touches neither word.
  EXPECT_FALSE(WordAt("a  b", 2));
}

TEST_F(SpellCheckTest, EngineFindsMisspeltWordsAndOffersSuggestions) {
  TQvSpellEngine engine(Settings());
  ASSERT_TRUE(engine.HasDictionary());
  EXPECT_FALSE(engine.IsCorrect("teh"));
  EXPECT_TRUE(engine.Suggestions("teh").contains("the"));
  // A word containing digits is accepted, as "abc123" shows.
  for (const char* word : {"the", "doesn't", "Quality", "abc123"}) EXPECT_TRUE(engine.IsCorrect(word)) << word;
  // "teh" starts at 15, so the range up to 22 finds it and the range up to 14 below does not.
  const auto found = engine.FindMisspelling("The cat sat on teh mat", 0, 22);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->start, 15);
  EXPECT_FALSE(engine.FindMisspelling("The cat sat on teh mat", 0, 14));

  // Missing folders do not make the constructor fail; the engine exists and reports that it has
  // neither dictionary nor thesaurus.
  TSpellSettings missing = Settings();
  missing.dictionary_folder = config_ / "none";
  missing.thesaurus_folder = config_ / "none";
  TQvSpellEngine nothing(missing);
  EXPECT_FALSE(nothing.HasDictionary());
  EXPECT_FALSE(nothing.HasThesaurus());
}

TEST_F(SpellCheckTest, IgnoredWordsLastTheSessionAndAddedWordsGoToThePrivateUserDictionary) {
  {
    // This engine lives only inside the block, so the later one can know a word only through the
    // file on disk.
    TQvSpellEngine engine(Settings());
    engine.IgnoreAll("Quorvanex");
    EXPECT_TRUE(engine.IsCorrect("Quorvanex"));
    ASSERT_TRUE(engine.Add("Zephlink"));
    EXPECT_TRUE(engine.IsCorrect("Zephlink"));
    EXPECT_FALSE(engine.Add("two\nlines"));
  }
  const std::string file = config_ / "spelling/user.dic";
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others. The folder below must be just as closed.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((config_ / "spelling").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A later session knows the added word, not the ignored one.
  TQvSpellEngine later(Settings());
  EXPECT_TRUE(later.IsCorrect("Zephlink"));
  EXPECT_FALSE(later.IsCorrect("Quorvanex"));

  // A dictionary file left open to others is made private again.
  ::chmod(file.c_str(), 0644);
  ASSERT_TRUE(later.Add("Wirespanx"));
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SpellCheckTest, AddingNeverWritesThroughALink) {
  // The folder is prepared with private permissions, which leaves the link as the one thing that
  // can make Add fail.
  std::filesystem::create_directories(config_ / "spelling");
  ::chmod((config_ / "spelling").c_str(), 0700);
  const std::string elsewhere = config_ / "elsewhere.txt";
  std::ofstream(elsewhere) << "kept\n";
  std::filesystem::create_symlink(elsewhere, config_ / "spelling/user.dic");
  TQvSpellEngine engine(Settings());
  // False means that the word was not stored. It is still accepted in memory, so the two results
  // differ.
  EXPECT_FALSE(engine.Add("Zephlink"));
  EXPECT_TRUE(engine.IsCorrect("Zephlink")) << "still accepted for the session";
  // The link's target is read back to show that nothing was appended through it.
  std::ifstream in(elsewhere);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "kept\n");
}

TEST_F(SpellCheckTest, ThesaurusGivesMeaningsWithSynonyms) {
  TQvSpellEngine engine(Settings());
  ASSERT_TRUE(engine.HasThesaurus());
  // Looked up with a capital letter and still found.
  const auto meanings = engine.Meanings("Happy");
  ASSERT_FALSE(meanings.empty());
  bool glad = false;
  // One meaning with the synonym is enough; which meaning holds it depends on the thesaurus data.
  for (const auto& meaning : meanings) glad = glad || meaning.synonyms.contains("glad");
  EXPECT_TRUE(glad);
  EXPECT_TRUE(engine.Meanings("qzxqzx").empty());
  // An overlong word gives an empty result, just like an unknown one.
  EXPECT_TRUE(engine.Meanings(QString(300, 'a')).empty());
}

TEST_F(SpellCheckTest, CheckRunsFromTheCaretToTheEndThenFromTheStart) {
  TQvSpellChecker checker(Settings());
  QTextEdit edit;
  edit.setHtml("<b>Teh</b> cat sat on teh mat");
  QTextCursor cursor = edit.textCursor();
  // Position 8 is the start of "sat". The first pass therefore meets "teh" further on, and only
  // the second pass, from the start, reaches "Teh".
  cursor.setPosition(8);
  edit.setTextCursor(cursor);
  std::vector<Offer> seen;
  QString done;
  ModalScript script({Answer(seen, "Change", "the"), Answer(seen, "Change", "The"), Message(done)});
  checker.CheckSpelling(&edit, false);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].word, "teh");
  EXPECT_EQ(seen[1].word, "Teh");
  EXPECT_EQ(edit.toPlainText(), "The cat sat on the mat");
  EXPECT_EQ(done, "The spelling check is complete.");
  QTextCursor first(edit.document());
  // charFormat() describes the character before the cursor, so position 1 gives the format of the
  // replaced first letter.
  first.setPosition(1);
  EXPECT_EQ(first.charFormat().fontWeight(), QFont::Bold) << "the change keeps the formatting";
  // Nothing remaining and nothing unexpected together mean that exactly the scripted dialogs
  // appeared.
  EXPECT_EQ(script.Remaining(), 0u);
  EXPECT_EQ(script.Unexpected(), 0);
}

TEST_F(SpellCheckTest, IgnoreAllChangeAllAndCancel) {
  TQvSpellChecker checker(Settings());
  QTextEdit edit;
  edit.setPlainText("zorp teh zorp teh blorf");
  std::vector<Offer> seen;
  QString done;
  {
    // Five misspelt words need only three answers: IgnoreAll also covers the second "zorp" and
    // ChangeAll the second "teh". Cancel then stops at "blorf" but keeps the changes already made.
    ModalScript script({Answer(seen, "IgnoreAll"), Answer(seen, "ChangeAll", "the"), Answer(seen, "Cancel")});
    checker.CheckSpelling(&edit, false);
    EXPECT_EQ(script.Unexpected(), 0) << "a cancelled check shows no completion message";
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].word, "zorp");
  EXPECT_EQ(seen[1].word, "teh");
  EXPECT_EQ(seen[2].word, "blorf");
  EXPECT_EQ(edit.toPlainText(), "zorp the zorp the blorf");
}

TEST_F(SpellCheckTest, ReadOnlyControlsAreOfferedNoChanges) {
  TQvSpellChecker checker(Settings());
  QTextEdit edit;
  edit.setPlainText("teh end");
  edit.setReadOnly(true);
  std::vector<Offer> seen;
  QString done;
  // The visible commands can only be checked while the dialog is open, so this step does that
  // first and then runs an Answer step on the same dialog.
  ModalScript script({[&seen](QDialog& dialog) {
                        auto& form = dynamic_cast<TfrmSpellCheck&>(dialog);
                        EXPECT_FALSE(form.CommandVisible(TSpellDialogCommand::sdcChangeAll));
                        EXPECT_FALSE(form.CommandVisible(TSpellDialogCommand::sdcAutoCorrect));
                        EXPECT_TRUE(form.CommandVisible(TSpellDialogCommand::sdcIgnore));
                        EXPECT_TRUE(form.CommandVisible(TSpellDialogCommand::sdcAdd));
                        Answer(seen, "Change")(dialog);  // hidden: clicking it must not change the text
                      },
                      Message(done)});
  checker.CheckSpelling(&edit, true);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].change_offered);
  EXPECT_EQ(edit.toPlainText(), "teh end");
}

TEST_F(SpellCheckTest, ASelectionIsCheckedFirstAndTheRestOnlyWhenTheUserAgrees) {
  for (const bool agree : {false, true}) {
    TQvSpellChecker checker(Settings());
    QLineEdit edit("blorf zorp teh");
    // Selects "zorp": it starts at 6 and has 4 letters.
    edit.setSelection(6, 4);
    std::vector<Offer> seen;
    QString question, done;
    std::deque<ModalScript::Step> steps{Answer(seen, "Ignore"), Message(question, agree ? "Yes" : "No")};
    // Yes brings two more offers before the completion note, while No leads straight to it.
    if (agree) steps.insert(steps.end(), {Answer(seen, "Ignore"), Answer(seen, "Ignore")});
    steps.push_back(Message(done));
    ModalScript script(steps);
    checker.CheckSpelling(&edit, false);
    std::vector<QString> words;
    for (const Offer& offer : seen) words.push_back(offer.word);
    // After Yes the check goes on behind the selection with "teh" and then wraps round to "blorf"
    // at the start.
    const std::vector<QString> expected =
        agree ? std::vector<QString>{"zorp", "teh", "blorf"} : std::vector<QString>{"zorp"};
    EXPECT_EQ(words, expected);
    EXPECT_FALSE(question.isEmpty());
    EXPECT_EQ(done, "The spelling check is complete.");
    EXPECT_EQ(script.Remaining(), 0u);
    EXPECT_EQ(script.Unexpected(), 0);
  }
}

TEST_F(SpellCheckTest, AutoCorrectChangesLaterOccurrencesSilently) {
  TQvSpellChecker checker(Settings());
  QTextEdit edit;
  edit.setPlainText("teh one");
  std::vector<Offer> seen;
  QString done;
  {
    ModalScript script({Answer(seen, "AutoCorrect", "the"), Message(done)});
    checker.CheckSpelling(&edit, false);
  }
  // New text but the same checker, which keeps the correction learned above. Both occurrences
  // change without a dialog, so the script expects only the completion note and seen stays at one
  // entry.
  edit.setPlainText("teh two teh");
  {
    ModalScript script({Message(done)});
    checker.CheckSpelling(&edit, false);
    EXPECT_EQ(script.Unexpected(), 0);
  }
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(edit.toPlainText(), "the two the");
}

TEST_F(SpellCheckTest, ThesaurusReplacesTheWordAtTheCaretUnlessReadOnly) {
  for (const bool read_only : {false, true}) {
    TQvSpellChecker checker(Settings());
    QLineEdit edit("I am happy today");
    // "happy" covers positions 5 to 9, so 7 puts the caret inside it.
    edit.setCursorPosition(7);
    QString looked_up;
    bool replace_offered = false;
    ModalScript script({[&](QDialog& dialog) {
      auto& form = dynamic_cast<TfrmThesaurus&>(dialog);
      looked_up = form.LookedUp();
      replace_offered = form.CommandVisible(TThesaurusDialogCommand::tdcReplace);
      // The user picks a synonym the thesaurus lists with its relation.
      auto* synonyms = form.findChild<QListWidget*>("Synonyms");
      // The list shows the relation in brackets, but only the word itself goes into the text:
      // "contented (related term)" is inserted as "contented".
      const QList<QListWidgetItem*> found = synonyms->findItems("contented (related term)", Qt::MatchExactly);
      // A failed ASSERT leaves only this lambda, not the test, so the checks after ShowThesaurus
      // still run.
      ASSERT_EQ(found.size(), 1);
      // The item has to be scrolled into view before its rectangle is taken, or the click could
      // miss the viewport.
      synonyms->scrollToItem(found.front());
      const QRect place = synonyms->visualItemRect(found.front());
      QTest::mouseClick(synonyms->viewport(), Qt::LeftButton, {}, place.center());
      // Also clicked in the read-only pass, where the command is not offered; the text must then
      // stay as it was.
      QTest::mouseClick(form.findChild<QAbstractButton*>("Replace"), Qt::LeftButton);
    }});
    checker.ShowThesaurus(&edit, read_only);
    EXPECT_EQ(looked_up, "happy");
    EXPECT_EQ(replace_offered, !read_only);
    EXPECT_EQ(edit.text(), read_only ? "I am happy today" : "I am contented today");
  }
}

TEST_F(SpellCheckTest, MissingDictionaryIsReportedWithTheFoldersSearched) {
  TSpellSettings missing = Settings();
  missing.dictionary_folder = config_ / "none";
  missing.thesaurus_folder = config_ / "none";
  // The fallback folders are missing too, so each search fails and has to name both places, the
  // configured folder before the system's.
  missing.system_dictionary_folders = {config_ / "system"};
  missing.system_thesaurus_folders = {config_ / "thesauri"};
  TQvSpellChecker checker(missing);
  QLineEdit edit("teh");
  QString error;
  QString thesaurus_error;
  // Building the checker shows nothing; each command reports its own missing data when it is
  // called.
  ModalScript script({Message(error), Message(thesaurus_error)});
  checker.CheckSpelling(&edit, false);
  checker.ShowThesaurus(&edit, false);
  EXPECT_EQ(error, QString::fromStdString("The spelling dictionary could not be found in " + (config_ / "none") +
                                          ", " + (config_ / "system") + "."));
  EXPECT_EQ(thesaurus_error, QString::fromStdString("The thesaurus could not be found in " + (config_ / "none") +
                                                    ", " + (config_ / "thesauri") + "."));
}

// An installation without dictionaries of its own uses the system's.
TEST_F(SpellCheckTest, DictionariesFallBackToTheSystemsFolders) {
  EXPECT_EQ(ReadSpellSettings().system_dictionary_folders, SystemDictionaryFolders());
  EXPECT_EQ(ReadSpellSettings().system_thesaurus_folders, SystemThesaurusFolders());
  const auto& system = SystemDictionaryFolders();
  EXPECT_NE(std::find(system.begin(), system.end(), std::string(QV_TEST_HUNSPELL_DIR)), system.end());
  const auto& thesauri = SystemThesaurusFolders();
  EXPECT_NE(std::find(thesauri.begin(), thesauri.end(), std::string(QV_TEST_MYTHES_DIR)), thesauri.end());

  TSpellSettings settings = Settings();
  // This folder is never created, so whatever the engine finds must come from the system lists
  // assigned below.
  settings.dictionary_folder = config_ / "Dictionary";
  settings.thesaurus_folder = settings.dictionary_folder;
  settings.system_dictionary_folders = SystemDictionaryFolders();
  settings.system_thesaurus_folders = SystemThesaurusFolders();
  TQvSpellChecker checker(settings);
  EXPECT_TRUE(checker.Engine().HasDictionary());
  EXPECT_TRUE(checker.Engine().HasThesaurus());
  QLineEdit edit("teh");
  std::vector<Offer> seen;
  QString done;
  ModalScript script({Answer(seen, "Change", "the"), Message(done)});
  checker.CheckSpelling(&edit, false);
  EXPECT_EQ(edit.text(), "the");
}

}  // namespace
}  // namespace qv::ui
