#include "client/entities/test_plan/test_folders/convert_to_test_set.h"

#include "client/core/connection/services/connection_services_calls.h"
#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "platform/errors/com_error.h"

HRESULT ConvertEntityToTestSetImpl(LONG fatherId, const CBstr& name, const CBstr& testFilter, const CBstr& groupBy,
                                   LONG* testSetFolderId, const CRemApiLinkXPtr& link) {
  if (!testSetFolderId) return E_POINTER;
  *testSetFolderId = 0;
  // Callers answer through a COM face: nothing may leave as an exception.
  try {
    CFrec request;
    request.AddLong(u"FATHERID", fatherId);
    request.AddString(u"Name", name);
    if (!testFilter.IsEmpty()) request.AddString(u"TestFilter", testFilter);
    if (!groupBy.IsEmpty()) request.AddString(u"GroupBy", groupBy);
    CBstr answerText;
    GuardedGenericCall(link, CBstr(u"ConvertEntityToTestSet"), request.WriteText(), answerText);
    CFrec answer(answerText);
    answer.ReadRecord();
    const CBstr& id = answer.Get(u"ID");
    // A folder id of 0 would read as made when nothing was: an answer
    // without the id is a failure.
    if (id.IsEmpty()) {
      return Global::MakeQvError(QvOLE_GENERROR, u"The server did not return the new test set folder.", GUID_NULL,
                                 GUID_NULL);
    }
    *testSetFolderId = answer.GetLong(u"ID");
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, GUID_NULL, GUID_NULL);
  } catch (...) {
    return Global::MakeQvError(5000, GUID_NULL, GUID_NULL);
  }
}
