/*
 * Asks the server for the tests that represent a requirement's coverage and turns the answer into
 * a list object. The test factory works at both ends: it fills the request with the wanted fields
 * and later builds the list from the answer text, while the link's server interface carries the
 * call in between.
 */
#include "client/core/entities/requirement_coverage.h"

#include <memory>

#include "client/core/records/frec.h"
#include "client/core/errors/global_errors.h"
#include "client/core/project/project_services.h"
#include "client/core/link/server_call_text.h"
#include "client/core/link/server_link.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"

namespace {

// Only VARIANT_TRUE, which is -1, counts as yes; a flag of 1 gives "N".
const char16_t* YesNo(VARIANT_BOOL flag) { return flag == VARIANT_TRUE ? u"Y" : u"N"; }

}  // namespace

HRESULT GetRepresentativeRequirementCoverage(LONG requirementId, VARIANT_BOOL recursive, VARIANT_BOOL others,
                                             VARIANT_BOOL directLinkage, const VARIANT& fields,
                                             const CRemApiLinkXPtr& link, IList** tests) {
  if (!tests) return E_POINTER;
  *tests = nullptr;
  std::shared_ptr<ITestFactoryService> factory;
  HRESULT hr = ProjectServiceMaker()->CreateTestFactory(link, factory);
  if (FAILED(hr)) return hr;
  if (!factory) return E_FAIL;
  CFrec request;
  hr = factory->FillFieldsRequest(request, fields);
  if (FAILED(hr)) return hr;
  request.AddLong(u"ID", requirementId);
  request.Add(u"RECURSIVE", YesNo(recursive));
  request.Add(u"OTHERS", YesNo(others));
  request.Add(u"DIRECT_LINKAGE", YesNo(directLinkage));
  CBstr answer;
  // A failed call is thrown as a ComError and turned here into error information and an HRESULT,
  // keeping the error's own code and description.
  try {
    IQvServerApi4* server = link.operator->();
    const qv::core::InText function(CBstr(u"GetRepresentativeRequirementCoverage"));
    const qv::core::InText text(request.WriteText());
    qv::core::OutText response;
    qv::ThrowIfFailed(server->GenericFRecCall(function, text, response.Out()));
    response.MoveTo(answer);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, IID_NULL, IID_NULL);
  }
  VARIANT list;
  VariantInit(&list);
  hr = factory->BuildList(answer, &list);
  if (SUCCEEDED(hr)) {
    // The VARIANT still owns its reference to the list, so the caller gets a separate one before
    // VariantClear drops the first.
    hr = list.vt == VT_DISPATCH && list.pdispVal
             ? list.pdispVal->QueryInterface(IID_IList, reinterpret_cast<void**>(tests))
             : E_POINTER;
  }
  VariantClear(&list);
  return hr;
}
