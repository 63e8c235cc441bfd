#pragma once
// The related data a project keeps of its entities beside their fields
// (the links an item has, values of other tables shown with it and the
// like), as the server sends it with an entity's records when asked for
// INCLUDE_RELATED_DATA: per entity key text, a text under each numeric code
// and indexed texts under a code and an index. Unlike a record of the data
// cache, an entry is read as often as asked and stays until a later answer
// about the entity replaces it or the project closes.
// Not synchronised: the owner calls it under its project lock.
#include <map>
#include <unordered_map>

#include "client/core/project/cache_keys.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"

class CRelatedDataCache {
 public:
  // The index that reads all of a code's indexed texts at once, joined in
  // index order.
  static constexpr LONG kAllIndexes = -1;

  // Replaces the key's entry with what an answer's RELATED_DATA value
  // holds: one record per text, {CODE, DATA} or {CODE, INDEX, DATA}; a
  // record without a numeric CODE, or with a negative INDEX, is left out.
  // A value without records removes the entry: the entity has none.
  void PutAnswer(const CBstr& key, const CBstr& relatedText);
  void Set(const CBstr& key, LONG code, const CBstr& text);
  void SetAt(const CBstr& key, LONG code, LONG index, const CBstr& text);
  // 1 when the key has no entry; else 0 with the code's text, empty when
  // the entry has none under the code.
  int Get(const CBstr& key, LONG code, CBstr& text) const;
  // The same for one index of the code, or kAllIndexes.
  int GetAt(const CBstr& key, LONG code, LONG index, CBstr& text) const;
  void Clear() { entries_.clear(); }
  std::size_t Count() const { return entries_.size(); }

 private:
  struct Entry {
    std::map<LONG, CBstr> texts;
    std::map<LONG, std::map<LONG, CBstr>> indexed;
  };
  std::unordered_map<CBstr, Entry, cbstr_key_hash, cbstr_is_equal> entries_;
};
