#pragma once
// One entry of an alert list (a row of the server table ALERT as the
// client keeps it) and the readings of the table's texts.
#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"

namespace qv::alerts {

// AT_ALERT_TYPE values.
inline constexpr LONG kTraceabilityAlert = 0;
inline constexpr LONG kFollowUp = 1;
inline constexpr LONG kCommonAlert = 2;

struct AlertItem {
  LONG id = 0;
  LONG type = 0;
  LONG status = 0;  // 0 unread, 1 read
  CBstr description;
  CBstr date;  // the alert date text
  LONG key1 = -1;
  LONG key2 = -1;
  LONG key3 = -1;
  CBstr entityType;
};

// "2026-12-14 09:30:00": the date text alerts are exchanged in.
CBstr FormatAlertDate(const SYSTEMTIME& time);
// Parts missing from the text stay 0 (and the DATE is then 0 as well,
// since no calendar time has a zero month).
DATE AlertDateToDate(const CBstr& text);

// Of a description that is an FRec record (it begins with "{"), that
// record's DESCRIPTION; any other description as it is.
CBstr AlertDescriptionText(const CBstr& description);
// Of such a record its SUBJECT; of a plain description the traceability
// alerts' fixed subject.
CBstr AlertSubjectText(const CBstr& description);

// The entity types a common alert may name as changed: REQ, BUG, TEST and
// TESTCYCL, in any case.
bool IsAlertableEntityType(const CBstr& type);
// The object type number of an alertable entity type (BUG 2, REQ 7, TEST
// 10, TESTCYCL 12); 0 for another type.
LONG AlertEntityTypeCode(const CBstr& type);
// The key text of an alert's entity: "k1", "k1~k2" or "k1~k2~k3", as far
// as its key parts are set.
CBstr AlertEntityKey(const AlertItem& item);

}  // namespace qv::alerts
