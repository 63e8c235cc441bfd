#pragma once
// Where spell checking finds its dictionaries, its thesaurus and the user's
// own words. The folders are settings of the product (registry sub-key
// "Spelling"), so that an installation points them wherever its dictionary
// packages put their files.
#include <string>
#include <vector>

namespace qv::ui {

struct TSpellSettings {
  // Holds <Language>.aff and <Language>.dic. Setting "DictionaryFolder";
  // by default the library's folder followed by "Dictionary", or, when the
  // library's folder cannot be found, the maker's folder under the common
  // files folder followed by "Nimbrel\Dictionary".
  std::string dictionary_folder;
  // Holds th_<Language>_v2.idx and .dat. Setting "ThesaurusFolder"; by
  // default the dictionary folder.
  std::string thesaurus_folder;
  // Setting "Language", "en_US" by default.
  std::string language;
  // Where the system's dictionary packages put their files, searched in
  // this order when the folders above hold no dictionary or thesaurus for
  // the language: hunspell's and MyThes's folders.
  std::vector<std::string> system_dictionary_folders;
  std::vector<std::string> system_thesaurus_folders;
  // The user's own words: "user.dic" in the user's settings folder
  // ("spelling" below the product's configuration folder).
  std::string user_dictionary;
};

TSpellSettings ReadSpellSettings();

// The system's folders of hunspell dictionaries and of MyThes thesauri.
std::vector<std::string> SystemDictionaryFolders();
std::vector<std::string> SystemThesaurusFolders();

}  // namespace qv::ui
