/*
 * Splits texts into words and judges them against a hunspell dictionary, the words accepted in
 * this session and the user's own word file, and looks up meanings in a MyThes thesaurus. The
 * constructor finds and loads the files once; each later call checks whether its part was loaded,
 * so a missing dictionary makes every word correct and a missing thesaurus gives no meanings.
 * FindMisspelling joins the two halves: WordsOf yields the ranges and IsCorrect tests them. Words
 * pass through ToDictionary and FromDictionary on the way to and from hunspell, which works in the
 * dictionary's own encoding.
 */
#include "shared/ui/spell_check/spell_engine.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <filesystem>
#include <hunspell.hxx>
#include <mythes.hxx>

#include "shared/log/private_files.h"

namespace qv::ui {
namespace {

// The user's own dictionary is small; a larger file is not ours to read.
constexpr qint64 kMaxUserDictionaryBytes = 1 << 20;

// Marks count as part of a word so that a letter followed by a combining accent is not split in
// two.
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c.isMark(); }
bool IsApostrophe(QChar c) { return c == u'\'' || c == QChar(0x2019); }

bool Exists(const std::string& path) {
  // With the error code a folder that cannot be read counts as holding no file, instead of
  // throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool IsUtf8(const char* encoding) {
  const QByteArray name = QByteArray(encoding != nullptr ? encoding : "").toUpper();
  return name == "UTF-8" || name == "UTF8";
}

}  // namespace

std::vector<TWordRange> WordsOf(const QString& text, int from, int to) {
  std::vector<TWordRange> words;
  const int size = int(text.size());
  from = std::clamp(from, 0, size);
  to = std::clamp(to, 0, size);
  int i = from;
  // A word cut by `from` belongs to the text before it.
  while (i > 0 && i < size && IsWordChar(text[i - 1]) && IsWordChar(text[i])) ++i;
  // `to` limits only where a word may start; the inner loop runs to the end of the text. In "hello
  // you" with `to` at 2 the result is one word, start 0 and length 5.
  while (i < to) {
    if (!IsWordChar(text[i])) {
      ++i;
      continue;
    }
    const int start = i;
    // An apostrophe needs a letter on both sides: "don't" is one word, "dogs'" gives "dogs", and
    // "90's" gives "90" and "s". Reading text[i - 1] is in range, as the first character of a word
    // is never an apostrophe.
    while (i < size && (IsWordChar(text[i]) || (IsApostrophe(text[i]) && i + 1 < size && text[i + 1].isLetter() &&
                                                 text[i - 1].isLetter())))
      ++i;
    words.push_back({start, i - start});
  }
  return words;
}

std::optional<TWordRange> WordAt(const QString& text, int position) {
  const int size = int(text.size());
  position = std::clamp(position, 0, size);
  int start = position;
  // Walks back to the start of the word by the same apostrophe rule as WordsOf, which would
  // otherwise skip a word cut in the middle. For "don't" with the position at 5 the start moves
  // over the "t", the apostrophe and "don" to 0.
  while (start > 0 && (IsWordChar(text[start - 1]) || (IsApostrophe(text[start - 1]) && start > 1 &&
                                                        text[start - 2].isLetter() && start < size &&
                                                        text[start].isLetter())))
    --start;
  const std::vector<TWordRange> words = WordsOf(text, start, std::min(size, position + 1));
  if (words.empty() || words.front().start > position) return std::nullopt;
  return words.front();
}

// The first folder, the configured one and then the system's, that holds
// `base` with both extensions; empty when none does. Every folder looked
// in is added to `searched`.
std::string FindPair(const std::string& configured, const std::vector<std::string>& system, const std::string& base,
                     const char* first, const char* second, std::vector<std::string>& searched) {
  std::vector<std::string> folders;
  if (!configured.empty()) folders.push_back(configured);
  folders.insert(folders.end(), system.begin(), system.end());
  for (const std::string& folder : folders) {
    // A configured folder that is also one of the system's is looked in and listed only once.
    if (std::find(searched.begin(), searched.end(), folder) != searched.end()) continue;
    searched.push_back(folder);
    const std::string path = folder + "/" + base;
    if (Exists(path + first) && Exists(path + second)) return path;
  }
  return {};
}

TQvSpellEngine::TQvSpellEngine(const TSpellSettings& settings) : settings_(settings) {
  const std::string base = FindPair(settings.dictionary_folder, settings.system_dictionary_folders, settings.language,
                                    ".aff", ".dic", dictionary_searched_);
  if (!base.empty()) {
    dictionary_ = std::make_unique<Hunspell>((base + ".aff").c_str(), (base + ".dic").c_str());
    // The encoding has to be known before LoadUserDictionary runs, since that converts each word
    // with ToDictionary.
    dictionary_utf8_ = IsUtf8(dictionary_->get_dict_encoding().c_str());
    LoadUserDictionary();
  }
  const std::string thesaurus = FindPair(settings.thesaurus_folder, settings.system_thesaurus_folders,
                                         "th_" + settings.language + "_v2", ".idx", ".dat", thesaurus_searched_);
  if (!thesaurus.empty()) {
    thesaurus_ = std::make_unique<MyThes>((thesaurus + ".idx").c_str(), (thesaurus + ".dat").c_str());
    thesaurus_utf8_ = IsUtf8(thesaurus_->get_th_encoding());
  }
}

// Defined here, where Hunspell and MyThes are complete types; the header only declares them, and
// the unique_ptr members cannot delete an incomplete type.
TQvSpellEngine::~TQvSpellEngine() = default;

std::string TQvSpellEngine::ToDictionary(const QString& word) const {
  return dictionary_utf8_ ? word.toStdString() : word.toLatin1().toStdString();
}

QString TQvSpellEngine::FromDictionary(const std::string& word) const {
  return dictionary_utf8_ ? QString::fromStdString(word) : QString::fromLatin1(word.data(), qsizetype(word.size()));
}

void TQvSpellEngine::LoadUserDictionary() {
  if (settings_.user_dictionary.empty() || !Exists(settings_.user_dictionary) ||
      !shared::OwnedByThisUser(settings_.user_dictionary))
    return;
  QFile file(QString::fromStdString(settings_.user_dictionary));
  // The size is checked before readAll, so that a huge file is never taken into memory. A file
  // that is passed over just leaves the user's words out.
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxUserDictionaryBytes) return;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QString word = QString::fromUtf8(line).trimmed();
    // Needs dictionary_, so the constructor calls this only after loading one. The empty piece
    // after the last line break is skipped.
    if (!word.isEmpty()) dictionary_->add(ToDictionary(word));
  }
}

bool TQvSpellEngine::IsCorrect(const QString& word) const {
  // Ignored words match exactly, case included. They are tested first, so they pass whatever the
  // dictionary says.
  if (word.isEmpty() || ignored_.count(word) != 0) return true;
  for (const QChar c : word)
    if (c.isDigit()) return true;
  if (dictionary_ == nullptr) return true;
  return dictionary_->spell(ToDictionary(word));
}

QStringList TQvSpellEngine::Suggestions(const QString& word) const {
  QStringList suggestions;
  if (dictionary_ == nullptr) return suggestions;
  for (const std::string& suggestion : dictionary_->suggest(ToDictionary(word)))
    suggestions << FromDictionary(suggestion);
  return suggestions;
}

void TQvSpellEngine::IgnoreAll(const QString& word) { ignored_.insert(word); }

bool TQvSpellEngine::Add(const QString& word) {
  const QString clean = word.trimmed();
  if (clean.isEmpty()) return false;
  // The file holds one word per line, so a line break inside a word would turn it into two
  // entries. A word refused here is not accepted for the session either.
  for (const QChar c : clean)
    if (c.unicode() < 0x20) return false;
  // The session accepts the word before the file is touched, so the failures below cost only its
  // permanence.
  if (dictionary_ != nullptr) dictionary_->add(ToDictionary(clean));
  ignored_.insert(clean);
  if (settings_.user_dictionary.empty()) return false;
  const std::string folder = std::filesystem::path(settings_.user_dictionary).parent_path().string();
  if (!shared::EnsurePrivateFolder(folder)) return false;
  // O_NOFOLLOW makes the open fail when the path ends in a symbolic link. Owner and type are then
  // checked on the open descriptor, hence on the very file that is written.
  const int fd = ::open(settings_.user_dictionary.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                        0600);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
  // A file left readable by others by an earlier program is made private.
  if (ok && (info.st_mode & 077) != 0) ok = ::fchmod(fd, 0600) == 0;
  if (ok) {
    const QByteArray line = clean.toUtf8() + '\n';
    ok = ::write(fd, line.constData(), std::size_t(line.size())) == line.size();
  }
  ::close(fd);
  return ok;
}

void TQvSpellEngine::SetAutoCorrection(const QString& word, const QString& replacement) {
  // Each word has at most one entry: a second choice for it overwrites the first.
  for (auto& [from, to] : auto_corrections_) {
    if (from == word) {
      to = replacement;
      return;
    }
  }
  auto_corrections_.emplace_back(word, replacement);
}

std::optional<QString> TQvSpellEngine::AutoCorrection(const QString& word) const {
  for (const auto& [from, to] : auto_corrections_)
    if (from == word) return to;
  return std::nullopt;
}

std::optional<TWordRange> TQvSpellEngine::FindMisspelling(const QString& text, int from, int to) const {
  for (const TWordRange& word : WordsOf(text, from, to))
    if (!IsCorrect(text.mid(word.start, word.length))) return word;
  return std::nullopt;
}

std::vector<TThesaurusMeaning> TQvSpellEngine::Meanings(const QString& word) const {
  std::vector<TThesaurusMeaning> meanings;
  if (thesaurus_ == nullptr || word.isEmpty()) return meanings;
  auto encode = [this](const QString& text) {
    return thesaurus_utf8_ ? text.toUtf8() : text.toLatin1();
  };
  auto decode = [this](const char* text) {
    return thesaurus_utf8_ ? QString::fromUtf8(text) : QString::fromLatin1(text);
  };
  // The word is tried as written and then in lower case, so that "Happy" at the start of a
  // sentence finds "happy". The first form with entries ends the search.
  for (const QString& form : {word, word.toLower()}) {
    const QByteArray key = encode(form);
    // The thesaurus keeps words of limited length only.
    if (key.size() >= MAX_WD_LEN) return meanings;
    mentry* entries = nullptr;
    const int count = thesaurus_->Lookup(key.constData(), int(key.size()), &entries);
    if (count <= 0 || entries == nullptr) continue;
    for (int i = 0; i < count; ++i) {
      TThesaurusMeaning meaning;
      meaning.definition = decode(entries[i].defn != nullptr ? entries[i].defn : "");
      for (int j = 0; j < entries[i].count; ++j)
        if (entries[i].psyns[j] != nullptr) meaning.synonyms << decode(entries[i].psyns[j]);
      meanings.push_back(std::move(meaning));
    }
    // The entries were allocated by Lookup and are given back with the same count. The texts were
    // copied into Qt strings above, so nothing points into them any more.
    thesaurus_->CleanUpAfterLookup(&entries, count);
    break;
  }
  return meanings;
}

}  // namespace qv::ui
