/*
 * Keeps record texts in a map of tables, each a map from key to text and stamp. Put stores a first
 * text as given and merges a later one into it, so an entry gathers fields over several answers.
 * Get copies a text, Take moves it out. Entries leave singly or by age, but their table stays in
 * the outer map until Clear.
 */
#include "client/core/project/data_cache.h"

#include <vector>

#include "client/core/records/frec.h"
#include "platform/text/case.h"

CBstr MergeRecordTexts(const CBstr& oldText, const CBstr& newText) {
  CFrec oldRecord(oldText);
  oldRecord.ReadRecord();
  CFrec newRecord(newText);
  newRecord.ReadRecord();
  // Which new entries went into old ones is tracked beside the values, so
  // that no value (not even one that looks like a marker) is lost.
  std::vector<bool> used(static_cast<std::size_t>(newRecord.GetCount()), false);
  // Old A=1, B=2 and new b=3, C=4 give A=1, B=3, C=4: the old record's order and spelling stay,
  // and C, unmarked in used, is added by the second loop.
  CFrec merged;
  for (int i = 0; i < oldRecord.GetCount(); ++i) {
    const CBstr& name = oldRecord.GetNameAt(i);
    const int match = newRecord.IndexOf(name);
    if (match >= 0) {
      used[static_cast<std::size_t>(match)] = true;
      merged.Add(name, newRecord.GetValueAt(match));
    } else {
      merged.Add(name, oldRecord.GetValueAt(i));
    }
  }
  for (int i = 0; i < newRecord.GetCount(); ++i) {
    if (!used[static_cast<std::size_t>(i)]) merged.Add(newRecord.GetNameAt(i), newRecord.GetValueAt(i));
  }
  return merged.WriteText();
}

bool CDataCache::Put(const CBstr& table, const CBstr& key, const CBstr& text, LONGLONG now) {
  auto [found, tableIsNew] = tables_.try_emplace(table);
  if (tableIsNew) {
    found->second.max_load_factor(1.0f);
  }
  // Both arguments are used only when the key is new; else the entry keeps its old text, which the
  // merge needs.
  auto [entry, keyIsNew] = found->second.try_emplace(key, Entry{text, now});
  if (!keyIsNew) {
    entry->second.text = MergeRecordTexts(entry->second.text, text);
    entry->second.stamp = now;
  }
  return tableIsNew;
}

int CDataCache::Take(const CBstr& table, const CBstr& key, CBstr& text) {
  text = CBstr();
  const auto found = tables_.find(table);
  if (found != tables_.end()) {
    const auto entry = found->second.find(key);
    if (entry != found->second.end()) {
      text = std::move(entry->second.text);
      found->second.erase(entry);
    }
  }
  return text.IsEmpty() ? 1 : 0;
}

int CDataCache::Get(const CBstr& table, const CBstr& key, CBstr& text) const {
  text = CBstr();
  const auto found = tables_.find(table);
  if (found != tables_.end()) {
    const auto entry = found->second.find(key);
    if (entry != found->second.end()) text = entry->second.text;
  }
  return text.IsEmpty() ? 1 : 0;
}

int CDataCache::Invalidate(const CBstr& table, const CBstr& key, LONGLONG maxAge, LONGLONG now) {
  const auto found = tables_.find(table);
  if (key.IsEmpty()) {
    // The emptied table remains known, so the next Put to it returns false.
    if (found != tables_.end()) found->second.clear();
    return 1;
  }
  if (found == tables_.end()) return 1;
  const auto entry = found->second.find(key);
  if (entry == found->second.end()) return 1;
  // With maxAge 60 an entry aged 60 stays and one aged 61 goes, while RemoveAged takes it at 60.
  // The 0 returned below tells that the key was found, even when the entry was kept.
  if (maxAge == 0 || now - entry->second.stamp > maxAge) found->second.erase(entry);
  return 0;
}

std::size_t CDataCache::Count() const {
  std::size_t count = 0;
  for (const auto& [table, entries] : tables_) count += entries.size();
  return count;
}
