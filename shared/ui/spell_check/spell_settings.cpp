/*
 * Gathers the folders, the language and the path of the user's word file into one TSpellSettings.
 * Nothing here checks that a dictionary is there.
 */
#include "shared/ui/spell_check/spell_settings.h"

#include "platform/files/path_conversion.h"
#include "platform/files/settings_folder.h"
#include "shared/settings/product_settings.h"

namespace qv::ui {
namespace {

std::string DefaultDictionaryFolder() {
  // "Dictionary" is appended without a separator, so the folder has to end in one.
  std::string folder = shared::GetLibraryDir();
  if (!folder.empty()) return folder + "Dictionary";
  if (shared::GetCommonFilesVendorDir(folder)) return sys::ToNativePath(folder + "Nimbrel\\Dictionary");
  return {};
}

}  // namespace

std::vector<std::string> SystemDictionaryFolders() {
  return {"/usr/share/hunspell", "/usr/share/myspell", "/usr/share/myspell/dicts"};
}

std::vector<std::string> SystemThesaurusFolders() { return {"/usr/share/mythes"}; }

TSpellSettings ReadSpellSettings() {
  TSpellSettings settings;
  settings.dictionary_folder = shared::ReadProductRegValue("Spelling", "DictionaryFolder", DefaultDictionaryFolder());
  // Read after the dictionary folder, which serves as its default.
  settings.thesaurus_folder = shared::ReadProductRegValue("Spelling", "ThesaurusFolder", settings.dictionary_folder);
  settings.language = shared::ReadProductRegValue("Spelling", "Language", "en_US");
  settings.system_dictionary_folders = SystemDictionaryFolders();
  settings.system_thesaurus_folders = SystemThesaurusFolders();
  const std::string user_folder = sys::SettingsFolder("", "spelling", sys::HomeLookup::kAccountDatabase);
  // Without a settings folder the path stays empty, and TQvSpellEngine::Add then keeps words for
  // the session only.
  if (!user_folder.empty()) settings.user_dictionary = user_folder + "/user.dic";
  return settings;
}

}  // namespace qv::ui
