#pragma once
// CFieldValueMap: an entity's field values, by field name (letter case
// ignored), each kept as text with the value it had before it was first
// changed. A name the entity was not handed in a field group has no entry
// and is unknown to the entity.
//
// Not thread-safe: the entity calls it under its own lock.
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "platform/text/case.h"

class CFieldValueMap {
 public:
  // Field groups: 3 holds the virtual fields, which are never posted.
  static constexpr int kVirtualGroup = 3;

  struct Entry {
    bool loaded = false;    // the value came from the server or was set as loaded
    bool modified = false;  // the value differs from the original
    bool kept = false;      // a kept value exists
    int group = 0;
    CBstr value;
    CBstr original;
    CBstr keptValue;
  };

  // An empty, not loaded entry of a group; an existing entry is left as it
  // is.
  void AddEntry(const CBstr& name, int group);
  // An entry of the group: a new one is empty and not loaded, an existing
  // one keeps its value and moves to the group.
  void AddOrRegroup(const CBstr& name, int group);
  bool Has(const CBstr& name) const;

  // The values of a record text: loaded, not kept; an unknown name is
  // ignored unless it holds "VC_VERSION_NUMBER" after its first character,
  // which adds it to the virtual group.
  void ApplyRecord(const CBstr& recordText);
  // A client's value; false when the name has no entry. Putting back the
  // original value clears the modified mark (letter case counts).
  bool SetValue(const CBstr& name, const CBstr& value);
  // The current value when the entry exists and is loaded.
  bool GetValue(const CBstr& name, CBstr& value) const;
  // -1 no entry, 0 not loaded, 1 loaded (value set); group set when there
  // is an entry.
  int GetValueAndGroup(const CBstr& name, CBstr& value, int& group) const;
  // The original when modified, else the current value.
  CBstr GetOriginalValue(const CBstr& name) const;
  bool IsModified(const CBstr& name) const;
  bool IsLoaded(const CBstr& name) const;
  bool AnyModified() const;
  // Loaded from the server: value and original, not modified, not kept.
  void SetLoaded(const CBstr& name, const CBstr& value);
  void SetKept(const CBstr& name);
  void UndoEntry(const CBstr& name);
  // Forgets the value (the modified mark stays).
  void Invalidate(const CBstr& name);
  void ClearModified(const CBstr& name);
  void ClearAllModified();
  // The changes to post: name and new value, name and old value (old
  // values only when not empty), of the loaded, modified entries outside
  // the virtual group.
  void CollectNewValues(CFrec& record) const;
  void CollectOldValues(CFrec& record) const;
  void CollectModified(std::vector<std::pair<CBstr, CBstr>>& modified) const;
  bool HasModifiedOtherThan(const CBstr& name) const;
  // Every name, in no particular order.
  std::vector<CBstr> Names() const;

 private:
  struct NoCaseHash {
    std::size_t operator()(const CBstr& name) const;
  };
  struct NoCaseEqual {
    bool operator()(const CBstr& a, const CBstr& b) const;
  };
  struct Named {
    CBstr name;  // as first given
    Entry entry;
  };
  Entry* Find(const CBstr& name);
  const Entry* Find(const CBstr& name) const;
  bool Postable(const Entry& entry) const { return entry.loaded && entry.modified && entry.group != kVirtualGroup; }

  std::unordered_map<CBstr, Named, NoCaseHash, NoCaseEqual> entries_;
};
