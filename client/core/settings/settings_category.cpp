/*
 * Keeps setting items and category records in maps whose lookups ignore case. Merge folds a server
 * answer into a category without touching the client's unwritten changes, and the cache methods
 * hand out shared records by name. None of them locks, so the caller holds the cache's mutex
 * throughout, including while it uses an item that Find returned.
 */
#include "client/core/settings/settings_category.h"

void CSettingsCategory::Merge(const std::vector<SettingRecord>& records) {
  for (const SettingRecord& record : records) {
    CSettingItem* item = Find(record.name);
    if (!item) {
      CSettingItem added;
      added.name = record.name;
      added.value = record.value.value_or(u"");
      // A record without a value leaves the value unknown, so that ReadItem asks for it when it is
      // needed.
      added.valueKnown = record.value.has_value();
      added.systemValue = record.isSystem.value_or(u"N");
      items.emplace(record.name, std::move(added));
      continue;
    }
    // This also keeps a deleted item from coming back before its deletion is sent.
    if (item->state != kSettingUnchanged) continue;
    if (record.value) {
      item->value = *record.value;
      item->valueKnown = true;
    }
    item->systemValue = record.isSystem.value_or(u"N");
  }
}

CSettingItem* CSettingsCategory::Find(std::u16string_view itemName) {
  const auto found = items.find(itemName);
  return found == items.end() ? nullptr : &found->second;
}

SettingsCategoryPtr CSettingsCache::Find(std::u16string_view category) const {
  const auto found = categories_.find(category);
  return found == categories_.end() ? nullptr : found->second;
}

void CSettingsCache::Insert(const SettingsCategoryPtr& category) { categories_.emplace(category->name, category); }

void CSettingsCache::Replace(const SettingsCategoryPtr& category) {
  // The stored key keeps the case the category was first cached with.
  const auto found = categories_.find(category->name);
  if (found != categories_.end()) {
    found->second = category;
  } else {
    categories_.emplace(category->name, category);
  }
}

void CSettingsCache::Remove(std::u16string_view category) {
  const auto found = categories_.find(category);
  if (found != categories_.end()) categories_.erase(found);
}

std::vector<SettingsCategoryPtr> CSettingsCache::Categories() const {
  std::vector<SettingsCategoryPtr> all;
  all.reserve(categories_.size());
  for (const auto& entry : categories_) all.push_back(entry.second);
  return all;
}
