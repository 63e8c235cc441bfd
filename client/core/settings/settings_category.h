#pragma once
// The settings of one category as the client holds them between server
// calls, and the cache of categories that settings objects of one kind
// (common or private) share.
//
// A cache's lock guards its map and the contents of every category record
// reached through it. It is taken only around reads and changes, never
// across a server call: a call's progress callbacks reach the connection,
// which may itself be waiting for this lock.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/case.h"
#include "platform/locks/ranked.h"

enum SettingItemState : int {
  kSettingUnchanged = 0,
  kSettingDeleted = 1,
  kSettingNew = 2,
  kSettingChanged = 3,
};

enum SettingCategoryState : int {
  kCategoryUnchanged = 0,
  kCategoryMarkedForDeletion = 1,
  kCategoryChanged = 3,
};

struct CSettingItem {
  std::u16string name;
  std::u16string value;
  // The value was read from the server or set by the caller.
  bool valueKnown = false;
  // "Y" for a built-in, read-only setting.
  std::u16string systemValue = u"N";
  int state = kSettingUnchanged;
};

// One item of a server answer: IS_SYSTEM and Value may be absent.
struct SettingRecord {
  std::u16string name;
  std::optional<std::u16string> value;
  std::optional<std::u16string> isSystem;
};

struct CSettingsCategory {
  explicit CSettingsCategory(std::u16string categoryName) : name(std::move(categoryName)) {}

  // Takes the server's view of items the client has not changed; items the
  // client changed keep the client's view until they are written.
  void Merge(const std::vector<SettingRecord>& records);

  CSettingItem* Find(std::u16string_view itemName);
  bool HasChanges() const { return state == kCategoryChanged; }

  std::u16string name;
  int state = kCategoryUnchanged;
  // Every item of the category has been read, so a missing name does not
  // exist on the server.
  bool complete = false;
  std::map<std::u16string, CSettingItem, qv::text::NoCaseLess> items;
};

using SettingsCategoryPtr = std::shared_ptr<CSettingsCategory>;

class CSettingsCache {
 public:
  qv::locks::Mutex& Mutex() { return lock_; }

  // The members below expect the caller to hold Mutex().
  SettingsCategoryPtr Find(std::u16string_view category) const;
  // Keeps a category already cached under the name.
  void Insert(const SettingsCategoryPtr& category);
  void Replace(const SettingsCategoryPtr& category);
  void Remove(std::u16string_view category);
  void Clear() { categories_.clear(); }
  bool Empty() const { return categories_.empty(); }
  std::vector<SettingsCategoryPtr> Categories() const;

 private:
  qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "settings category cache"};
  std::map<std::u16string, SettingsCategoryPtr, qv::text::NoCaseLess> categories_;
};
