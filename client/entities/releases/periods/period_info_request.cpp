/*
 * Asks the server for a period's test counts and joins them with figures worked out locally from
 * its dates. The id goes out in a one-column request, the answer supplies the two counts, and
 * FiguresOfPeriod supplies duration, days left and the started flag. The result is handed over as
 * one new info object.
 */
#include "client/entities/releases/periods/period_info_request.h"

#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/records/frec.h"
#include "client/entities/releases/periods/management_info.h"
#include "client/entities/releases/periods/period_figures.h"
#include "client/framework/key_entities/child_entity.h"
#include "platform/errors/com_error.h"

HRESULT AskPeriodManagementInfo(CQvBaseField& period, const CRemApiLinkXPtr& link, const PeriodInfoNames& names,
                                IDispatch** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  LONG id = 0;
  // The id is read first, so a period whose id cannot be read fails before the server is called.
  HRESULT hr = EntityIdAsLong(period, &id);
  if (FAILED(hr)) return hr;
  CFrec request;
  request.AddLong(names.idColumn, id);
  CFrec answer;
  try {
    answer = CFrec(NamedServerCall(link, names.call, request.WriteText()));
  } catch (const qv::ComError& error) {
    // The server call reports failure by exception; here it becomes a result code, and info stays
    // null.
    return Global::MakeQvError(error, period.TypeInfo().typeGuid, GUID{});
  }
  answer.ReadRecord();
  // Both dates begin as 0.0, the empty date, so a read that leaves one untouched gives a duration
  // of -1.
  DATE start = 0.0;
  DATE end = 0.0;
  period.GetFieldDate(CBstr(names.startColumn), &start);
  period.GetFieldDate(CBstr(names.endColumn), &end);
  const PeriodFigures figures = FiguresOfPeriod(start, end);
  CReleaseManagementInfo::Values values;
  values.duration = figures.duration;
  values.daysLeft = figures.daysLeft;
  values.totalTestInstances = answer.GetLong(u"TOTAL_INST");
  values.unexecutedTestInstances = answer.GetLong(u"TOTAL_UNEXECUTED");
  values.started = figures.started;
  return CReleaseManagementInfo::Create(values, info);
}
