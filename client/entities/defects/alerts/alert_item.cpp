/*
 * Converts between the texts of an alert row and the values the alert objects work with: dates,
 * descriptions that may be records, entity types and keys. The functions keep no state and report
 * unreadable input by an empty text or zero instead of an error.
 */
#include "client/entities/defects/alerts/alert_item.h"

#include <cstdio>
#include <string>

#include "client/core/records/frec.h"
#include "platform/automation/oledate.h"
#include "platform/text/utf.h"

namespace qv::alerts {
namespace {

CBstr RecordField(const CBstr& description, std::u16string_view field) {
  CFrec record;
  // A text that doesn't parse, or holds no record, gives an empty field.
  if (!record.TrySetText(description) || record.ReadRecord() != 1) return CBstr();
  return record.Get(field);
}

// The emptiness test must come first, as the first character is read next.
bool IsRecordText(const CBstr& description) { return !description.IsEmpty() && description.View()[0] == u'{'; }

CBstr Decimal(LONG value) { return CBstr(qv::text::Utf8ToUtf16(std::to_string(value))); }

}  // namespace

CBstr FormatAlertDate(const SYSTEMTIME& time) {
  char text[64];
  std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", time.wYear, time.wMonth, time.wDay, time.wHour,
                time.wMinute, time.wSecond);
  return CBstr(qv::text::Utf8ToUtf16(text));
}

DATE AlertDateToDate(const CBstr& text) {
  SYSTEMTIME time{};
  unsigned short parts[6] = {0, 0, 0, 0, 0, 0};
  const std::string narrow = qv::text::Utf16ToUtf8(text.View());
  // The count of parts read isn't needed, because the array starts at zero and unread parts stay
  // so. "2026-12-14" alone gives midnight of that day.
  std::sscanf(narrow.c_str(), "%hu-%hu-%hu %hu:%hu:%hu", &parts[0], &parts[1], &parts[2], &parts[3], &parts[4],
              &parts[5]);
  time.wYear = parts[0];
  time.wMonth = parts[1];
  time.wDay = parts[2];
  time.wHour = parts[3];
  time.wMinute = parts[4];
  time.wSecond = parts[5];
  DATE date = 0;
  if (!SystemTimeToVariantTime(&time, &date)) return 0;
  return date;
}

CBstr AlertDescriptionText(const CBstr& description) {
  return IsRecordText(description) ? RecordField(description, u"DESCRIPTION") : description;
}

CBstr AlertSubjectText(const CBstr& description) {
  return IsRecordText(description) ? RecordField(description, u"SUBJECT") : CBstr(u"Tracebility Alert");
}

// Rests on 0 being no real type number, so a type added to the table below must get another value.
bool IsAlertableEntityType(const CBstr& type) { return AlertEntityTypeCode(type) != 0; }

LONG AlertEntityTypeCode(const CBstr& type) {
  if (type.EqualsNoCase(CBstr(u"BUG"))) return 2;
  if (type.EqualsNoCase(CBstr(u"REQ"))) return 7;
  if (type.EqualsNoCase(CBstr(u"TEST"))) return 10;
  if (type.EqualsNoCase(CBstr(u"TESTCYCL"))) return 12;
  return 0;
}

// The value -1 marks an unset part. Keys 5, -1, -1 give "5", and 5, 3, -1 give "5~3". With 5, -1,
// 4 the middle part is kept to hold its place, giving "5~-1~4".
CBstr AlertEntityKey(const AlertItem& item) {
  CBstr key = Decimal(item.key1);
  if (item.key2 == -1 && item.key3 == -1) return key;
  key += u"~";
  key += Decimal(item.key2);
  if (item.key3 == -1) return key;
  key += u"~";
  key += Decimal(item.key3);
  return key;
}

}  // namespace qv::alerts
