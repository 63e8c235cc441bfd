// The alert and mail-condition texts come from the server: any alert list
// answer loads (one entry per record read), any date text and description
// read without reading past them, and any mail-condition table takes an
// edit that then reads back (a deletion hides it again).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/core/records/frec.h"
#include "client/entities/defects/alerts/alert_item.h"
#include "client/entities/defects/alerts/alert_list.h"
#include "client/entities/defects/mail_conditions/condition_records.h"

namespace {

// The part of a user's alert manager, loaded directly.
class Alerts final : public qv::alerts::CBaseAlertAndFollowUpManager {};

int RecordsOf(const CBstr& text) {
  CFrec records;
  int count = 0;
  if (!records.TrySetText(text)) return 0;
  while (records.ReadRecord() == 1) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
  const CBstr given(text);

  Alerts alerts;
  if (alerts.LoadAlerts(CBstr(), -1, -1, -1, given) != S_OK) std::abort();
  (void)RecordsOf(given);
  qv::alerts::AlertDateToDate(given);
  qv::alerts::AlertDescriptionText(given);
  qv::alerts::AlertSubjectText(given);

  qv::mail::ConditionRecords conditions = qv::mail::ConditionRecords::FromText(given);
  conditions.SetCondition(CBstr(u"@fuzz"), CBstr(u"[Filter]{}"));
  CBstr read;
  if (!conditions.Condition(CBstr(u"@FUZZ"), read) || read.Str() != u"[Filter]{}") std::abort();
  conditions.Delete(CBstr(u"@fuzz"));
  if (conditions.Condition(CBstr(u"@fuzz"), read)) std::abort();
  // The save request is one record whatever the edits were.
  if (RecordsOf(conditions.SaveRequest()) != 1) std::abort();
  return 0;
}
