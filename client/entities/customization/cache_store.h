#pragma once
// The cache files of one project's customization: a private folder
// ("Customization", mode 0700, owned by this user) under the project's
// folder in the client's cache folder. It holds one file per section and
// the key that signs them ("Cache.key", mode 0600, made from random bytes
// the first time). A folder or key that another user owns or can reach,
// or a symbolic link in their place, turns the cache off: reads give
// nothing and nothing is written. Files are replaced atomically, so a
// reader never sees half a file.
//
// Not synchronised: the customization calls it under its own lock.
#include <string>
#include <string_view>

#include "client/core/text/cbstr.h"

namespace qv::customization {

class CacheStore {
 public:
  // folder: the private folder itself (native path); enabled: the client's
  // "FileCache" setting is not 0.
  CacheStore(std::string folder, bool enabled);
  // The folder of a project of the session: "<cache folder>/<project
  // folder>/Customization".
  static std::string FolderOf(const CBstr& cacheFolder, const CBstr& projectFolder);

  // The section's text; empty when there is no sound file.
  CBstr Read(std::u16string_view section);
  // Replaces the section's file. A failure is recorded as error
  // information (message 264) and otherwise ignored: the section stays
  // usable in memory.
  void Write(std::u16string_view section, const CBstr& text);
  std::string PathOf(std::u16string_view section) const;

 private:
  // Makes and checks the folder and the key once; false when the cache is
  // off.
  bool Ready();

  const std::string folder_;
  const bool enabled_;
  bool checked_ = false;
  bool ready_ = false;
  std::string key_;
};

}  // namespace qv::customization
