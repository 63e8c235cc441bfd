#pragma once
// CFieldValueMap: an entity's field values, by field name (letter case
// ignored), each kept as text with the value it had before it was first
// changed. A name the entity was not handed in a field group has no entry
// and is unknown to the entity.
//
// Not thread-safe: the entity calls it under its own lock.
#include <cstdint>
#include <limits>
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
    // The count of client changes at this entry's last one, and its value
    // when the latest post mark was taken.
    std::uint64_t changedAt = 0;
    CBstr atMark;
  };

  // A post's record and its answer are not always made under one hold of
  // the entity's lock (a list's post sends the records of all its items,
  // each built and answered apart): the record takes a mark of the
  // client's changes, and the answer clears only the changes up to it. A
  // change made while the record was on the wire stays marked, over the
  // value the server now holds, and the next post sends it.
  static constexpr std::uint64_t kEveryChange = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t TakePostMark();
  // Changes up to the mark are the server's now; a later one stays
  // modified unless it put back what was sent.
  void ClearModifiedUpTo(std::uint64_t mark);

  // An empty, not loaded entry of a group; an existing entry is left as it
  // is.
  void AddEntry(const CBstr& name, int group);
  // An entry of the group: a new one is empty and not loaded, an existing
  // one keeps its value and moves to the group.
  void AddOrRegroup(const CBstr& name, int group);
  bool Has(const CBstr& name) const;

  // The values of a record text: loaded, not kept; an unknown name is
  // ignored unless it holds "VC_VERSION_NUMBER" after its first character,
  // which adds it to the virtual group. An entry the client changed after
  // `mark` keeps the client's value: the record is older than that change.
  void ApplyRecord(const CBstr& recordText, std::uint64_t mark = kEveryChange);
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
  std::uint64_t changes_ = 0;
};
