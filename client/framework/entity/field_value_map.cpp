/*
 * Tracks each field's current value, its value before the first unsent change, and whether it is
 * to be posted. Server values come in through ApplyRecord or SetLoaded, client changes through
 * SetValue and UndoEntry. The client changes raise one shared counter, which lets an answer be
 * told apart from changes made after its request. A post takes a mark, collects the changes, and
 * clears them with that mark once the answer is in.
 */
#include "client/framework/entity/field_value_map.h"

#include <functional>
#include <string>

// Must fold case the same way as NoCaseEqual, or two spellings of one name would land in different
// buckets and make two entries.
std::size_t CFieldValueMap::NoCaseHash::operator()(const CBstr& name) const {
  return std::hash<std::u16string>()(qv::text::ToUpper(name.View()));
}

bool CFieldValueMap::NoCaseEqual::operator()(const CBstr& a, const CBstr& b) const {
  return qv::text::ToUpper(a.View()) == qv::text::ToUpper(b.View());
}

CFieldValueMap::Entry* CFieldValueMap::Find(const CBstr& name) {
  const auto found = entries_.find(name);
  // The pointer stays good when entries are added, since unordered_map does not move its elements
  // on a rehash.
  return found == entries_.end() ? nullptr : &found->second.entry;
}

const CFieldValueMap::Entry* CFieldValueMap::Find(const CBstr& name) const {
  const auto found = entries_.find(name);
  return found == entries_.end() ? nullptr : &found->second.entry;
}

void CFieldValueMap::AddEntry(const CBstr& name, int group) {
  Named named{name, Entry{}};
  named.entry.group = group;
  // emplace does nothing when the name is present, which keeps the existing entry and its
  // spelling.
  entries_.emplace(name, std::move(named));
}

void CFieldValueMap::AddOrRegroup(const CBstr& name, int group) {
  if (Entry* entry = Find(name)) {
    entry->group = group;
    return;
  }
  AddEntry(name, group);
}

bool CFieldValueMap::Has(const CBstr& name) const { return Find(name) != nullptr; }

void CFieldValueMap::ApplyRecord(const CBstr& recordText, std::uint64_t mark) {
  CFrec record(recordText);
  record.ReadRecord();
  for (int i = 0; i < record.GetCount(); ++i) {
    const CBstr& name = record.GetNameAt(i);
    Entry* entry = Find(name);
    if (!entry) {
      // The search starts at index 1, so "XVC_VERSION_NUMBER" gets an entry while
      // "VC_VERSION_NUMBER" itself is skipped.
      if (qv::text::ToUpper(name.View()).find(u"VC_VERSION_NUMBER", 1) == std::u16string::npos) continue;
      AddEntry(name, kVirtualGroup);
      entry = Find(name);
    }
    // With mark 4, an entry last changed at 5 keeps its value. The default mark is the largest
    // number, so no entry is held back by it.
    if (entry->changedAt > mark) continue;
    entry->value = record.GetValueAt(i);
    entry->loaded = true;
    entry->kept = false;
  }
}

bool CFieldValueMap::SetValue(const CBstr& name, const CBstr& value) {
  Entry* entry = Find(name);
  if (!entry) return false;
  entry->loaded = true;
  // The original is saved at the first change only, and has meaning while modified is set. From
  // "A", setting "B" and then "C" keeps "A" as the original; setting "A" again clears the mark.
  if (!entry->modified) {
    entry->original = entry->value;
    entry->modified = true;
  }
  entry->value = value;
  // Counted even when the original is put back, so that a record older than this change cannot
  // overwrite it.
  entry->changedAt = ++changes_;
  if (entry->value == entry->original) entry->modified = false;
  return true;
}

bool CFieldValueMap::GetValue(const CBstr& name, CBstr& value) const {
  const Entry* entry = Find(name);
  if (!entry || !entry->loaded) return false;
  value = entry->value;
  return true;
}

int CFieldValueMap::GetValueAndGroup(const CBstr& name, CBstr& value, int& group) const {
  const Entry* entry = Find(name);
  if (!entry) return -1;
  group = entry->group;
  if (!entry->loaded) return 0;
  value = entry->value;
  return 1;
}

CBstr CFieldValueMap::GetOriginalValue(const CBstr& name) const {
  const Entry* entry = Find(name);
  if (!entry) return CBstr();
  return entry->modified ? entry->original : entry->value;
}

bool CFieldValueMap::IsModified(const CBstr& name) const {
  const Entry* entry = Find(name);
  return entry && entry->modified;
}

bool CFieldValueMap::IsLoaded(const CBstr& name) const {
  const Entry* entry = Find(name);
  return entry && entry->loaded;
}

bool CFieldValueMap::AnyModified() const {
  for (const auto& [key, named] : entries_) {
    if (named.entry.modified) return true;
  }
  return false;
}

void CFieldValueMap::SetLoaded(const CBstr& name, const CBstr& value) {
  Entry* entry = Find(name);
  if (!entry) return;
  // changedAt is left alone, because a loaded value is not a client change.
  entry->value = entry->original = value;
  entry->loaded = true;
  entry->modified = entry->kept = false;
}

void CFieldValueMap::SetKept(const CBstr& name) {
  Entry* entry = Find(name);
  if (!entry) return;
  // Saves a point for UndoEntry to return to, without touching the modified mark.
  entry->keptValue = entry->value;
  entry->kept = true;
}

void CFieldValueMap::UndoEntry(const CBstr& name) {
  Entry* entry = Find(name);
  if (!entry || !entry->loaded) return;
  // An undo counts as a client change, so an older record does not replace its result.
  entry->changedAt = ++changes_;
  // A kept value wins over the original. Loaded "A", set to "B", kept, then set to "C": undo gives
  // "B", still modified against "A". The kept value remains, so a further undo returns to it
  // again.
  if (entry->kept) {
    entry->value = entry->keptValue;
  } else if (entry->modified) {
    entry->value = entry->original;
    entry->modified = false;
  }
}

void CFieldValueMap::Invalidate(const CBstr& name) {
  Entry* entry = Find(name);
  if (!entry) return;
  // An entry that is not loaded is not posted, even though its modified mark stays and AnyModified
  // still reports it.
  entry->loaded = entry->kept = false;
  entry->value = CBstr();
}

void CFieldValueMap::ClearModified(const CBstr& name) {
  Entry* entry = Find(name);
  // The value stays and becomes the base for the next change, when SetValue copies it into
  // original.
  if (entry) entry->modified = entry->kept = false;
}

void CFieldValueMap::ClearAllModified() {
  for (auto& [key, named] : entries_) named.entry.modified = named.entry.kept = false;
}

std::uint64_t CFieldValueMap::TakePostMark() {
  // Every entry is saved, since it is not yet known which will change while the post is under way.
  // Take the mark under the same hold of the lock as the collecting, or atMark may differ from
  // what was sent.
  for (auto& [key, named] : entries_) named.entry.atMark = named.entry.value;
  return changes_;
}

void CFieldValueMap::ClearModifiedUpTo(std::uint64_t mark) {
  for (auto& [key, named] : entries_) {
    Entry& entry = named.entry;
    if (entry.changedAt <= mark) {
      entry.modified = entry.kept = false;
      continue;
    }
    // Say "B" was sent at mark 7. A change to "C" at 8 leaves the entry modified with original
    // "B"; a change at 8 that ends on "B" again leaves nothing to post.
    entry.original = entry.atMark;
    entry.modified = entry.value != entry.original;
  }
}

void CFieldValueMap::CollectNewValues(CFrec& record) const {
  for (const auto& [key, named] : entries_) {
    if (Postable(named.entry)) record.Add(named.name, named.entry.value);
  }
}

void CFieldValueMap::CollectOldValues(CFrec& record) const {
  for (const auto& [key, named] : entries_) {
    // An entry with an empty original is left out, so this record can hold fewer names than the
    // one from CollectNewValues.
    if (Postable(named.entry) && !named.entry.original.IsEmpty()) record.Add(named.name, named.entry.original);
  }
}

void CFieldValueMap::CollectModified(std::vector<std::pair<CBstr, CBstr>>& modified) const {
  for (const auto& [key, named] : entries_) {
    if (Postable(named.entry)) modified.emplace_back(named.name, named.entry.value);
  }
}

bool CFieldValueMap::HasModifiedOtherThan(const CBstr& name) const {
  for (const auto& [key, named] : entries_) {
    // Looks at the modified mark alone, so virtual fields and entries not loaded count here
    // although they are not posted.
    if (named.entry.modified && !NoCaseEqual()(named.name, name)) return true;
  }
  return false;
}

std::vector<CBstr> CFieldValueMap::Names() const {
  std::vector<CBstr> names;
  names.reserve(entries_.size());
  for (const auto& [key, named] : entries_) names.push_back(named.name);
  return names;
}
