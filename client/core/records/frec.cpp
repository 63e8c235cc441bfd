/*
 * Holds one record's name and value entries, together with the source text and the cursor for
 * reading it. After a clear, new entries go to written_; a lookup or positional read copies them
 * into entries_, which the returned references point into. A change in place drops the written
 * form, since it would no longer match. Lookups scan small records and use a hash index, built on
 * demand, for larger ones. The live entries are counted by count_, not entries_.size(), because
 * spent slots are kept for reuse.
 */
#include "client/core/records/frec.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

#include "client/core/records/frec_name.h"
#include "client/core/text/value_text.h"
#include "platform/automation/variant.h"

namespace {

const CBstr& EmptyText() {
  static const CBstr empty;
  return empty;
}

// Below this many entries a scan beats hashing the names.
constexpr std::size_t kIndexThreshold = 16;

}  // namespace

void CFrec::SetText(WideArg text) {
  ClearEntries();
  cursor_ = 0;
  if (text.IsNull()) {
    std::u16string().swap(text_);
    return;
  }
  text_.assign(text.View());
}

void CFrec::AdoptText(CBstr&& text) {
  ClearEntries();
  cursor_ = 0;
  text_ = std::move(text).TakeStr();
}

CBstr CFrec::TakeText() {
  cursor_ = 0;
  return CBstr(std::exchange(text_, std::u16string()));
}

// SetText clears before it assigns, so a failure leaves neither the new text nor the former
// entries.
bool CFrec::TrySetText(WideArg text) {
  try {
    SetText(text);
    return true;
  } catch (const std::bad_alloc&) {
    std::u16string().swap(text_);
    return false;
  } catch (const std::length_error&) {
    std::u16string().swap(text_);
    return false;
  }
}

// Entries already in the record stay, but reading starts over at the head of the joined text.
void CFrec::AppendText(WideArg text) {
  text_.append(text.View());
  cursor_ = 0;
}

// Reuses a slot left by a removed or cleared entry before growing entries_. In the written form
// copied_ marks the next slot, since entries_ may lag behind count_.
CFrec::Entry& CFrec::NextSlot() const {
  const std::size_t next = inWrittenForm_ ? copied_ : count_;
  if (next == entries_.size()) entries_.emplace_back();
  return entries_[next];
}

// Const readers call this and it changes mutable state, so threads sharing a record need a lock
// even for reads. It resumes at copied_: with 5 entries written and 3 copied, only positions 3 and
// 4 are filled.
void CFrec::CopyWritten() const {
  if (!inWrittenForm_) return;
  for (; copied_ < count_; ++copied_) {
    Entry& e = NextSlot();
    e.name = written_.NameAt(copied_);
    e.value = written_.ValueAt(copied_);
  }
}

void CFrec::LeaveWrittenForm() {
  // The copy must come first: once inWrittenForm_ is false CopyWritten does nothing, and entries
  // not yet copied would be lost.
  CopyWritten();
  inWrittenForm_ = false;
  written_.Clear();
}

void CFrec::Append(std::u16string_view name, std::u16string_view value) {
  // The texts may be views of other entries (r.Add(n, r.Get(m))); neither
  // the written form nor a new slot moves them.
  if (inWrittenForm_) {
    written_.Add(name, value);
    ++count_;
    if (!indexValid_) return;
    // The index compares names in entries_, so the new entry has to be there before it is
    // inserted.
    CopyWritten();
  } else {
    Entry& e = NextSlot();
    e.name = name;
    e.value = value;
    ++count_;
    if (!indexValid_) return;
  }
  // Keeps the table at most half full: with 32 slots the 17th entry makes 34 > 32, and the rebuild
  // takes 64.
  if (count_ * 2 > slots_.size()) {
    BuildIndex();  // includes the new entry
  } else {
    InsertIntoIndex(count_ - 1);
  }
}

void CFrec::ClearEntries() {
  count_ = 0;
  indexValid_ = false;
  written_.Clear();
  inWrittenForm_ = true;
  copied_ = 0;
}

int CFrec::Add(WideArg name, WideArg value) {
  Append(name.View(), value.View());
  return 0;
}

int CFrec::AddString(WideArg name, const OLECHAR* value) {
  const CBstr text(value);  // applies the string-number rule
  Append(name.View(), text.View());
  return 0;
}

int CFrec::AddLong(WideArg name, LONG value) {
  Append(name.View(), CBstr(value).View());
  return 0;
}

int CFrec::AddBool(WideArg name, VARIANT_BOOL value) {
  Append(name.View(), value ? u"Y" : u"N");
  return 0;
}

int CFrec::AddVariant(WideArg name, const VARIANT& value) {
  Append(name.View(), CBstr::FromVariant(value));
  return 0;
}

// Only the first entry of a repeated name is changed. The hash index stays valid because it
// depends on names and positions, not values.
int CFrec::Set(WideArg name, WideArg value) {
  const int index = IndexOf(name);
  if (index < 0) return Add(name, value);
  LeaveWrittenForm();
  entries_[static_cast<std::size_t>(index)].value = value.View();
  return 0;
}

int CFrec::SetValueAt(int index, WideArg value) {
  if (index < 0 || static_cast<std::size_t>(index) >= count_) return -1;
  LeaveWrittenForm();
  entries_[static_cast<std::size_t>(index)].value = value.View();
  return 0;
}

int CFrec::Remove(WideArg name) {
  const int index = IndexOf(name);
  if (index < 0) return -1;
  return RemoveAt(index);
}

// The last entry takes the removed one's place: removing position 0 from A, B, C leaves C, B. A
// loop that removes by index must therefore look at the same position again.
int CFrec::RemoveAt(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= count_) return -1;
  LeaveWrittenForm();
  const std::size_t last = count_ - 1;
  // The removed entry's storage moves behind the live ones for reuse.
  if (static_cast<std::size_t>(index) != last) std::swap(entries_[static_cast<std::size_t>(index)], entries_[last]);
  --count_;
  // The index stores positions, and the swap has just changed one.
  indexValid_ = false;
  return 0;
}

// A missing name gives the shared empty text, so the result alone does not tell absent from empty.
// A returned reference points to a reusable slot and may show another entry's text after the
// record is refilled.
const CBstr& CFrec::Get(WideArg name) const {
  if (name.IsNull()) return EmptyText();
  const int index = IndexOf(name);
  return index < 0 ? EmptyText() : entries_[static_cast<std::size_t>(index)].value;
}

const CBstr& CFrec::GetValueAt(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= count_) return EmptyText();
  CopyWritten();
  return entries_[static_cast<std::size_t>(index)].value;
}

const CBstr& CFrec::GetNameAt(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= count_) return EmptyText();
  CopyWritten();
  return entries_[static_cast<std::size_t>(index)].name;
}

LONG CFrec::GetLong(WideArg name) const { return StrToLong(Get(name).View()); }

LONG CFrec::GetLongAt(int index) const { return StrToLong(GetValueAt(index).View()); }

namespace {
// Only the first letter counts: "yes" and "Y" are true, "1" and "true" are false.
VARIANT_BOOL BeginsWithYes(const CBstr& value) {
  return !value.IsEmpty() && (value.View()[0] == u'Y' || value.View()[0] == u'y') ? VARIANT_TRUE
                                                                                 : VARIANT_FALSE;
}
}  // namespace

VARIANT_BOOL CFrec::GetBool(WideArg name) const { return BeginsWithYes(Get(name)); }

VARIANT_BOOL CFrec::GetBoolAt(int index) const { return BeginsWithYes(GetValueAt(index)); }

// The entry remains with an empty value, so the count and the positions do not change.
CBstr CFrec::TakeValue(WideArg name) {
  if (name.IsNull()) return CBstr();
  const int index = IndexOf(name);
  if (index < 0) return CBstr();
  LeaveWrittenForm();
  return std::exchange(entries_[static_cast<std::size_t>(index)].value, CBstr());
}

void CFrec::GetRecord(WideArg name, CFrec& other) const {
  // Copied first: `other` may be this record.
  const CBstr value = Get(name);
  other.SetText(value);
}

// A slot holds position + 1, with 0 for free. The probe starts at the name's hash and steps on
// past other names; a free slot proves the name absent, because insertion would have used it. The
// mask works because the table size is a power of two.
int CFrec::IndexOf(WideArg name) const {
  CopyWritten();
  if (count_ < kIndexThreshold) return Scan(name.View());
  if (!indexValid_) BuildIndex();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = qv::core::FrecNameHash(name.View()) & mask;; i = (i + 1) & mask) {
    const std::uint32_t slot = slots_[i];
    if (slot == 0) return -1;
    if (qv::core::FrecNameEquals(entries_[slot - 1].name.View(), name.View())) return static_cast<int>(slot - 1);
  }
}

int CFrec::Scan(std::u16string_view name) const {
  for (std::size_t i = 0; i < count_; ++i) {
    if (qv::core::FrecNameEquals(entries_[i].name.View(), name)) return static_cast<int>(i);
  }
  return -1;
}

void CFrec::BuildIndex() const {
  std::size_t size = 32;
  while (size < count_ * 2) size *= 2;
  // At least two slots per entry, doubling from 32: 40 entries need 80, so the table gets 128.
  slots_.assign(size, 0);
  indexValid_ = true;
  for (std::size_t i = 0; i < count_; ++i) InsertIntoIndex(i);
}

// The table is at most half full, so a free slot always ends the probe.
void CFrec::InsertIntoIndex(std::size_t index) const {
  const std::size_t mask = slots_.size() - 1;
  const std::u16string_view name = entries_[index].name.View();
  for (std::size_t i = qv::core::FrecNameHash(name) & mask;; i = (i + 1) & mask) {
    const std::uint32_t slot = slots_[i];
    if (slot == 0) {
      slots_[i] = static_cast<std::uint32_t>(index + 1);
      return;
    }
    // The earliest entry of a name stays the one that is found.
    if (qv::core::FrecNameEquals(entries_[slot - 1].name.View(), name)) return;
  }
}

// Null counts as a record and an empty text does not. Only the first character is examined, so
// true does not mean that the text parses.
bool IsRecordText(const OLECHAR* text) { return text == nullptr || text[0] == u'{'; }

bool FrecNameLess::operator()(const CBstr& a, const CBstr& b) const {
  return qv::core::FrecNameCompare(a.View(), b.View()) < 0;
}

// Maps are added behind what the list already holds. The result below 1 that ended the reading is
// returned, and the maps of the records before it stay in the list.
int ReadRecordsToMapList(CFrec& record, std::vector<FrecMap>& list) {
  int result;
  while ((result = record.ReadRecord()) >= 1) {
    FrecMap map;
    for (int i = 0; i < record.GetCount(); ++i) map.emplace(record.GetNameAt(i), record.GetValueAt(i));
    list.push_back(std::move(map));
  }
  return result;
}
