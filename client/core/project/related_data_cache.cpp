/*
 * Keeps the texts that came with an entity, under a code or under a code and an index. PutAnswer
 * builds a whole new entry before it replaces the old one, while Set and SetAt change single texts
 * and create a missing entry. The readers tell an unknown key (1) from a known key that lacks the
 * text (0).
 */
#include "client/core/project/related_data_cache.h"

#include <optional>

#include "client/core/records/frec.h"

namespace {

// A decimal number and nothing else; none for any other text.
std::optional<LONG> NumberOf(const CBstr& text) {
  const std::u16string_view digits = text.View();
  // Nine digits always fit a LONG (at most 999999999), so the sum below cannot overflow. A sign or
  // blank fails the digit test.
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  LONG value = 0;
  for (const char16_t c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  return value;
}

}  // namespace

void CRelatedDataCache::PutAnswer(const CBstr& key, const CBstr& relatedText) {
  Entry entry;
  CFrec reader(relatedText);
  // Any result but 1 ends the loop, and the records read until then still form the entry.
  while (reader.ReadRecord() == 1) {
    const std::optional<LONG> code = NumberOf(reader.Get(u"CODE"));
    if (!code) continue;
    if (!reader.Exists(u"INDEX")) {
      entry.texts[*code] = reader.Get(u"DATA");
      continue;
    }
    const std::optional<LONG> index = NumberOf(reader.Get(u"INDEX"));
    if (index) entry.indexed[*code][*index] = reader.Get(u"DATA");
  }
  if (entry.texts.empty() && entry.indexed.empty()) {
    entries_.erase(key);
  } else {
    entries_[key] = std::move(entry);
  }
}

void CRelatedDataCache::Set(const CBstr& key, LONG code, const CBstr& text) { entries_[key].texts[code] = text; }

void CRelatedDataCache::SetAt(const CBstr& key, LONG code, LONG index, const CBstr& text) {
  // A text stored at -1 could not be read back singly, because GetAt takes that index as
  // kAllIndexes.
  if (index < 0) return;
  entries_[key].indexed[code][index] = text;
}

int CRelatedDataCache::Get(const CBstr& key, LONG code, CBstr& text) const {
  text = CBstr();
  const auto entry = entries_.find(key);
  if (entry == entries_.end()) return 1;
  const auto found = entry->second.texts.find(code);
  if (found != entry->second.texts.end()) text = found->second;
  return 0;
}

int CRelatedDataCache::GetAt(const CBstr& key, LONG code, LONG index, CBstr& text) const {
  text = CBstr();
  const auto entry = entries_.find(key);
  if (entry == entries_.end()) return 1;
  const auto texts = entry->second.indexed.find(code);
  if (texts == entry->second.indexed.end()) return 0;
  if (index == kAllIndexes) {
    // The map sorts by number, so index 2 is joined before index 10 whatever order they arrived
    // in.
    for (const auto& [at, one] : texts->second) text += one;
    return 0;
  }
  const auto found = texts->second.find(index);
  if (found != texts->second.end()) text = found->second;
  return 0;
}
