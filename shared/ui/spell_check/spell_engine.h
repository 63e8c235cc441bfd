#pragma once
// The words of spell checking: a hunspell dictionary, the words the user
// ignores or adds in this session, the user's own dictionary file and the
// MyThes thesaurus. Texts are Qt strings; the engine converts them to the
// dictionaries' encodings.
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shared/ui/spell_check/spell_settings.h"

class Hunspell;
class MyThes;
class QStringDecoder;

namespace qv::ui {

struct TThesaurusMeaning {
  QString definition;
  QStringList synonyms;
};

// A word of a text: its start and length.
struct TWordRange {
  int start = 0;
  int length = 0;
};

class TQvSpellEngine {
 public:
  // Loads what the settings name; a dictionary or thesaurus that is not
  // there leaves that part unavailable (see HasDictionary, HasThesaurus).
  explicit TQvSpellEngine(const TSpellSettings& settings);
  ~TQvSpellEngine();
  TQvSpellEngine(const TQvSpellEngine&) = delete;
  TQvSpellEngine& operator=(const TQvSpellEngine&) = delete;

  bool HasDictionary() const { return dictionary_ != nullptr; }
  bool HasThesaurus() const { return thesaurus_ != nullptr; }
  // The folders looked in for each, in order: the configured one, then
  // the system's.
  const std::vector<std::string>& DictionaryFoldersSearched() const { return dictionary_searched_; }
  const std::vector<std::string>& ThesaurusFoldersSearched() const { return thesaurus_searched_; }

  // Whether the word is spelt right: in the dictionary, added, ignored, or
  // not a word to check (numbers, words with digits).
  bool IsCorrect(const QString& word) const;
  QStringList Suggestions(const QString& word) const;

  // Passes the word for the rest of the session.
  void IgnoreAll(const QString& word);
  // Accepts the word from now on and writes it to the user's dictionary
  // (a file only the user may read and write). False when the file could
  // not be written; the word is accepted for the session all the same.
  bool Add(const QString& word);

  // The replacement chosen with AutoCorrect for the word, for this session.
  void SetAutoCorrection(const QString& word, const QString& replacement);
  std::optional<QString> AutoCorrection(const QString& word) const;

  // The first misspelt word that starts in [from, to) of the text.
  std::optional<TWordRange> FindMisspelling(const QString& text, int from, int to) const;

  std::vector<TThesaurusMeaning> Meanings(const QString& word) const;

 private:
  void LoadUserDictionary();
  std::string ToDictionary(const QString& word) const;
  QString FromDictionary(const std::string& word) const;

  TSpellSettings settings_;
  std::vector<std::string> dictionary_searched_;
  std::vector<std::string> thesaurus_searched_;
  std::unique_ptr<Hunspell> dictionary_;
  bool dictionary_utf8_ = true;
  std::unique_ptr<MyThes> thesaurus_;
  bool thesaurus_utf8_ = true;
  std::set<QString> ignored_;
  std::vector<std::pair<QString, QString>> auto_corrections_;
};

// The words that start in [from, to) of a text: runs of letters and
// digits, with an apostrophe between two letters kept inside the word. A
// word that `from` cuts is left to the part of the text before it.
std::vector<TWordRange> WordsOf(const QString& text, int from, int to);
// The word around the position (or touching it), if any.
std::optional<TWordRange> WordAt(const QString& text, int position);

}  // namespace qv::ui
