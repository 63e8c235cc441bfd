#pragma once
// CFrec: the record of every request and answer. An ordered list of name
// and value pairs, plus the record text of one or more records with a read
// cursor over it.
//
// Record text: "{", items "name:value" separated by ",", "}". Values are
// bare, double-quoted (backslash escapes before "\" and '"'), or
// length-prefixed: "\", the length in 8 hexadecimal digits, "\", then that
// many characters as they are. Lengths count UTF-16 units.
//
// Names are compared folding the ASCII letters only. Add never looks for an
// existing name, so a name may occur twice; lookups find the earliest.
// Removal moves the last entry into the freed slot.
//
// Not synchronised: one thread at a time.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/core/records/frec_written.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"

struct VARIANT;

class CFrec {
 public:
  CFrec() = default;
  // Ready for ReadRecord over a copy of the text.
  explicit CFrec(const CBstr& text) { SetText(text); }
  explicit CFrec(const OLECHAR* text) { SetText(text); }
  explicit CFrec(CBstr&& text) { AdoptText(std::move(text)); }

  // Replaces the text, clears the entries and rewinds; a null text drops
  // the text altogether.
  void SetText(WideArg text);
  // The same, taking the text over: a large answer read level by level
  // is not copied at every level.
  void AdoptText(CBstr&& text);
  // The same, false when memory for the text runs out.
  bool TrySetText(WideArg text);
  // Appends raw text and rewinds to the start of the whole text.
  void AppendText(WideArg text);
  // All of the text (empty when there is none).
  CBstr GetText() const { return CBstr(std::u16string_view(text_)); }
  // All of the text, handed over without a copy; the record keeps no text
  // (its entries stay).
  CBstr TakeText();

  // Writers; all return 0.
  int Add(WideArg name, WideArg value);
  // A value pointer not above 0xFFFF is the number of a string of the
  // module's string table, whose text becomes the value.
  int AddString(WideArg name, const OLECHAR* value);
  int AddString(WideArg name, const CBstr& value) { return Add(name, value); }
  int AddLong(WideArg name, LONG value);
  int AddBool(WideArg name, VARIANT_BOOL value);
  // The VARIANT text rule of CBstr.
  int AddVariant(WideArg name, const VARIANT& value);
  // Replaces the value of the first entry with the name, else appends.
  int Set(WideArg name, WideArg value);
  int AddOrReplace(WideArg name, WideArg value) { return Set(name, value); }
  // -1 when the index is out of range, else 0.
  int SetValueAt(int index, WideArg value);
  int Remove(WideArg name);
  int RemoveAt(int index);

  // Readers. A missing name, a null name or an index out of range give the
  // empty text. The reference stays valid until that entry changes (adding
  // further entries leaves it in place) or the record is destroyed.
  const CBstr& Get(WideArg name) const;
  const CBstr& GetValueAt(int index) const;
  const CBstr& GetNameAt(int index) const;
  LONG GetLong(WideArg name) const;
  LONG GetLongAt(int index) const;
  // VARIANT_TRUE when the value begins with "Y" or "y".
  VARIANT_BOOL GetBool(WideArg name) const;
  VARIANT_BOOL GetBoolAt(int index) const;
  // The value of the name handed over without a copy (the entry keeps the
  // empty text); the empty text when the name is missing.
  CBstr TakeValue(WideArg name);
  // Loads the value of the name as the text of `other`, ready for reading.
  void GetRecord(WideArg name, CFrec& other) const;
  bool Exists(WideArg name) const { return IndexOf(name) >= 0; }
  int IndexOf(WideArg name) const;
  int GetCount() const { return static_cast<int>(count_); }

  // The current entries as one record text; the text buffer is untouched.
  CBstr WriteText() const;
  // Appends the current entries as one record to the text and empties the
  // entries, so that the next Add starts the next record.
  void EndRecord();
  // Replaces the entries with the next record of the text:
  //   1  a record was read (possibly empty),
  //   0  no record (end of text, or the next character is not "{"),
  //  -1  syntax error (entries completed before the error stay).
  int ReadRecord();

 private:
  struct Entry {
    CBstr name;
    CBstr value;
  };

  // The slot for the next entry; storage of earlier records is reused.
  Entry& NextSlot() const;
  // Brings entries_ up to the entries kept in their written form.
  void CopyWritten() const;
  // Before an entry changes in place: entries_ holds them all from then on.
  void LeaveWrittenForm();
  void Append(std::u16string_view name, std::u16string_view value);
  void AppendRecordText(std::u16string& out) const;
  void ClearEntries();
  int Scan(std::u16string_view name) const;
  void BuildIndex() const;
  void InsertIntoIndex(std::size_t index) const;

  std::u16string text_;
  std::size_t cursor_ = 0;

  // The current entries: added ones in their written form (written_) as
  // long as nothing but adding happens to them; entries_ holds copies of
  // the first copied_ of them, made as they are asked for. Once an entry
  // changes in place, or a record is read, entries_ holds them all.
  CFrecWritten written_;
  bool inWrittenForm_ = true;
  mutable std::size_t copied_ = 0;

  // A deque: adding entries never moves the ones handed out by reference.
  // entries_.size() is the high-water mark.
  mutable std::deque<Entry> entries_;
  std::size_t count_ = 0;

  // Name index of a record with many entries: open addressing over entry
  // positions + 1 (0 is free); kept only while valid_ is set.
  mutable std::vector<std::uint32_t> slots_;
  mutable bool indexValid_ = false;
};

// True for a null text and for one whose first character is "{".
bool IsRecordText(const OLECHAR* text);

// Orders names as the record compares them (ASCII letters folded).
struct FrecNameLess {
  bool operator()(const CBstr& a, const CBstr& b) const;
};
using FrecMap = std::map<CBstr, CBstr, FrecNameLess>;

// Reads records until ReadRecord answers below 1; each record becomes a
// map (a repeated name keeps its first value) appended to the list.
// Returns the last ReadRecord result: 0 at a clean end, -1 after an error.
int ReadRecordsToMapList(CFrec& record, std::vector<FrecMap>& list);
