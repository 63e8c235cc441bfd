/*
 * Builds the request record for a run purge and reads the server's answer into run ids and test
 * instances. The two directions share no state; both work on records of named fields, and the
 * answer's nested lists carry an ID in each record.
 */
#include "client/core/connection/services/connection_services_purge_record.h"

#include <cstdio>

#include "client/core/errors/global_errors.h"
#include "client/core/values/variant_helpers.h"
#include "platform/automation/oledate.h"

namespace {

constexpr LONG kInvalidParameter = 5100;  // QvOLE_INVALID_PARAM
constexpr UINT kInvalidParameterTypeMessage = 234;

// The ID of every record of the nested list under `name`.
std::vector<CBstr> IdsOfList(const CFrec& answer, const OLECHAR* name) {
  CFrec list;
  answer.GetRecord(name, list);
  std::vector<CBstr> ids;
  while (list.ReadRecord() == 1) ids.push_back(list.Get(u"ID"));
  return ids;
}

}  // namespace

HRESULT BuildPurgeRecord(const CPurgeRequest& request, const VARIANT& dateUnit, CFrec& record) {
  record.Add(u"IDS", request.testSetFilter);
  record.AddLong(u"KEEPLAST", request.keepLast);
  record.AddLong(u"UNITS", request.unitCount);
  if (request.stepsOnly) record.Add(u"STEPS_ONLY", u"Y");
  switch (dateUnit.vt) {
    case VT_DATE: {
      SYSTEMTIME date{};
      // On failure the record already holds the fields added above, so the caller must not send
      // it.
      if (!VariantTimeToSystemTime(dateUnit.date, &date)) {
        return Global::MakeQvError(kInvalidParameter, kInvalidParameterTypeMessage, GUID_NULL, GUID_NULL);
      }
      char text[48];
      // The numbers are not zero-padded: 5 March 2024 becomes 3/5/2024.
      std::snprintf(text, sizeof text, "%ld/%ld/%ld", static_cast<long>(date.wMonth), static_cast<long>(date.wDay),
                    static_cast<long>(date.wYear));
      CBstr older;
      older = text;
      record.Add(u"OLDERDATE", older);
      if (request.unitCount == QvDATE_PURGE) record.AddLong(u"QvDATE_PURGE", QvDATE_PURGE);
      break;
    }
    case VT_BSTR:
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
      record.AddVariant(u"OLDERTHAN", dateUnit);
      break;
    // VT_EMPTY, unsigned integers and VT_BYREF forms end up here, and the call still returns S_OK.
    default:
      break;
  }
  record.Add(u"RUNS", request.runFilter);
  return S_OK;
}

CPurgeAnswer ReadPurgeAnswer(const CBstr& answerText) {
  CFrec answer(answerText);
  // Steps to the answer's first record, from which both nested lists are then read.
  answer.ReadRecord();
  CPurgeAnswer result;
  result.runIds = IdsOfList(answer, u"RUNS");
  for (const CBstr& id : IdsOfList(answer, u"TSTESTS")) {
    CPurgeAnswer::TestInstance instance;
    // An ID of "12~3" sets first to 12 and second to 3, and third stays -1.
    ParseTildeTriple(id, instance.first, instance.second, instance.third);
    result.testInstances.push_back(instance);
  }
  return result;
}
