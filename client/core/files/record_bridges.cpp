/*
 * Turns walk items into record text and back. Both text makers fill their record through Write,
 * and FRecMakeFileInfo reads the same keys, so a key changed on one side must change on the other.
 * One implementation serves both forms: long_, set by the constructor, is the only state and
 * decides whether the extra fields take part.
 */
#include "client/core/files/record_bridges.h"

#include <cstdlib>

#include "client/core/files/exception.h"
#include "client/core/records/frec.h"

namespace NAuxiliary {
namespace {

// Characters outside ASCII become '?', which ends the number: digits before it count, and a text
// without leading digits gives 0.
long long Number(const CBstr& text) {
  std::string narrow;
  for (char16_t c : text.View()) narrow += c < 128 ? static_cast<char>(c) : '?';
  return std::strtoll(narrow.c_str(), nullptr, 10);
}

CBstr Decimal(long long value) { return CBstr(DecimalText(value)); }

}  // namespace

// The instance is built on the first call and shared from then on; it is const, so callers cannot
// change each other's form.
const CFRecFileInfoShort& CFRecFileInfoShort::Instance() {
  static const CFRecFileInfoShort instance;
  return instance;
}

const CFRecFileInfoLong& CFRecFileInfoLong::Instance() {
  static const CFRecFileInfoLong instance;
  return instance;
}

CFileInfo CFRecFileInfoShort::FRecMakeFileInfo(const CFrec& record) const {
  const CBstr& name = record.Get(u"N");
  if (name.IsEmpty()) {
    ThrowServerException(long_ ? "CFRecFileInfoLong::FRecMakeFileInfo" : "CFRecFileInfoShort::FRecMakeFileInfo",
                         E_INVALIDARG, u"Attribute '%s' is missing", {u"N"});
  }
  CFileInfo item;
  item.name = name.Str();
  item.flags = static_cast<unsigned>(Number(record.Get(u"F")));
  item.level = static_cast<int>(Number(record.Get(u"F2")));
  if (long_) {
    item.time = Number(record.Get(u"D"));
    item.sizeLow = static_cast<std::uint32_t>(Number(record.Get(u"S")));
    item.sizeHigh = static_cast<std::uint32_t>(Number(record.Get(u"P2")));
    item.errorText = record.Get(u"E2").Str();
    item.errorCode = static_cast<std::int32_t>(Number(record.Get(u"E")));
    // A text without a code is still a failure.
    if (item.errorCode == 0 && !item.errorText.empty()) item.errorCode = E_FAIL;
  }
  return item;
}

void CFRecFileInfoShort::Write(const CFileInfo& item, CFrec& record) const {
  record.Add(u"N", CBstr(item.name));
  record.Add(u"F", Decimal(item.flags));
  record.Add(u"F2", Decimal(item.level));
  if (!long_) return;
  record.Add(u"D", Decimal(item.time));
  // Folders carry no size. A file's size is split into 32-bit halves, the high one written only
  // from 4 GB on: 5368709120 bytes give S 1073741824 and P2 1.
  if (!(item.flags & kItemFolder)) {
    record.Add(u"S", Decimal(item.sizeLow));
    if (item.sizeHigh != 0) record.Add(u"P2", Decimal(item.sizeHigh));
  }
  // The text is written only beside a nonzero code; an item with code 0 counts as free of errors.
  if (item.errorCode != 0) {
    record.Add(u"E", Decimal(item.errorCode));
    record.Add(u"E2", CBstr(item.errorText));
  }
}

CBstr CFRecFileInfoShort::FRecMakeEntered(const CFileInfo& folder, const CBstr& children) const {
  if (children.IsEmpty()) {
    ThrowServerException(long_ ? "CFRecFileInfoLong::FRecMakeEntered" : "CFRecFileInfoShort::FRecMakeEntered",
                         E_INVALIDARG, u"The children list is empty for the folder '%s'", {folder.name});
  }
  CFrec record;
  Write(folder, record);
  record.Add(u"I", children);
  return record.WriteText();
}

CBstr CFRecFileInfoShort::FRecMakeRecord(const CFileInfo& item) const {
  CFrec record;
  Write(item, record);
  return record.WriteText();
}

}  // namespace NAuxiliary
