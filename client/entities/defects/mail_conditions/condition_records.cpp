/*
 * Holds edits as marks on the records until a save request is built from them. FromText fills the
 * list, SetCondition and Delete rewrite the Changed entry, and the queries skip what is marked
 * "D". SaveRequest sorts the records by mark and leaves out unmarked ones. It clears no marks, so
 * building the request again gives the same edits.
 */
#include "client/entities/defects/mail_conditions/condition_records.h"

#include "client/core/records/frec.h"

namespace qv::mail {
namespace {

constexpr const char16_t* kUser = u"MC_USER";
constexpr const char16_t* kCondition = u"MC_CONDITION";
constexpr const char16_t* kChanged = u"Changed";

// The result refers into the record, or to a static empty value if the entry is missing, so it
// must not be used after the record changes.
const CBstr& ValueOf(const ConditionRecord& record, const char16_t* name) {
  static const CBstr kNone;
  for (const auto& [entry, value] : record)
    if (entry == name) return value;
  return kNone;
}

void SetValue(ConditionRecord& record, const char16_t* name, const CBstr& value) {
  for (auto& [entry, old] : record) {
    if (entry == name) {
      old = value;
      return;
    }
  }
  record.emplace_back(CBstr(name), value);
}

// The mark moves to the end of the record, as the server reads it.
void Mark(ConditionRecord& record, const char16_t* mark) {
  // Erasing every old mark first leaves exactly one in the record.
  std::erase_if(record, [](const auto& entry) { return entry.first == kChanged; });
  record.emplace_back(CBstr(kChanged), CBstr(mark));
}

bool MarkedAs(const ConditionRecord& record, const char16_t* mark) {
  return ValueOf(record, kChanged).EqualsNoCase(CBstr(mark));
}

CBstr TextOf(const ConditionRecord& record) {
  CFrec written;
  for (const auto& [entry, value] : record) written.Add(entry, value);
  return written.WriteText();
}

}  // namespace

ConditionRecords ConditionRecords::FromText(const CBstr& text) {
  ConditionRecords records;
  CFrec reader;
  if (text.IsEmpty() || !reader.TrySetText(text)) return records;
  // Any result but 1 ends the reading; the records read so far are kept.
  while (reader.ReadRecord() == 1) {
    ConditionRecord record;
    for (int i = 0; i < reader.GetCount(); ++i) record.emplace_back(reader.GetNameAt(i), reader.GetValueAt(i));
    records.records_.push_back(std::move(record));
  }
  return records;
}

bool ConditionRecords::Condition(const CBstr& name, CBstr& condition) const {
  for (const ConditionRecord& record : records_) {
    // A deleted record does not end the search, so a later live one of the same name is still
    // found.
    if (ValueOf(record, kUser).EqualsNoCase(name) && !MarkedAs(record, u"D")) {
      condition = ValueOf(record, kCondition);
      return true;
    }
  }
  return false;
}

void ConditionRecords::SetCondition(const CBstr& name, const CBstr& condition) {
  bool matched = false;
  for (ConditionRecord& record : records_) {
    if (!ValueOf(record, kUser).EqualsNoCase(name)) continue;
    matched = true;
    SetValue(record, kCondition, condition);
    // An added record keeps "A" and so is still sent as AddValue. One marked "D" becomes "Y",
    // which makes it visible again and sends it as Value.
    if (!MarkedAs(record, u"A")) Mark(record, u"Y");
  }
  if (!matched) records_.push_back({{CBstr(kUser), name}, {CBstr(kCondition), condition}, {CBstr(kChanged), CBstr(u"A")}});
}

void ConditionRecords::Delete(const CBstr& name) {
  bool matched = false;
  for (ConditionRecord& record : records_) {
    if (!ValueOf(record, kUser).EqualsNoCase(name)) continue;
    matched = true;
    // This also replaces "A", so a record added and then deleted is sent as DelValue.
    Mark(record, u"D");
  }
  if (!matched) records_.push_back({{CBstr(kUser), name}, {CBstr(kChanged), CBstr(u"D")}});
}

std::vector<CBstr> ConditionRecords::Names() const {
  std::vector<CBstr> names;
  for (const ConditionRecord& record : records_)
    if (!MarkedAs(record, u"D")) names.push_back(ValueOf(record, kUser));
  return names;
}

CBstr ConditionRecords::SaveRequest() const {
  std::u16string added;
  std::u16string changed;
  std::u16string deleted;
  for (const ConditionRecord& record : records_) {
    const CBstr& mark = ValueOf(record, kChanged);
    // For changed records the first letter decides, while "D" and "A" must be the whole mark.
    if (!mark.IsEmpty() && (mark.View()[0] == u'Y' || mark.View()[0] == u'y')) {
      changed += TextOf(record).Str();
    } else if (mark.EqualsNoCase(CBstr(u"D"))) {
      deleted += TextOf(record).Str();
    } else if (mark.EqualsNoCase(CBstr(u"A"))) {
      added += TextOf(record).Str();
    }
  }
  CFrec request;
  if (!added.empty()) request.Add(u"AddValue", added);
  if (!changed.empty()) request.Add(u"Value", changed);
  if (!deleted.empty()) request.Add(u"DelValue", deleted);
  return request.WriteText();
}

}  // namespace qv::mail
