/*
 * Tells whether a user is the author of either requirement a trace joins, fetching both
 * requirements from the trace and then comparing author names.
 */
#include "client/entities/customization/permissions/trace_author.h"

#include "client/idl/requirement_faces.h"
#include "client/idl/traces_links_changes.h"
#include "platform/com/com_ptr.h"

namespace qv::customization {
namespace {

// The requirement a trace's member gives; null when it gives none.
CComPtr<IReq> RequirementOf(ITrace& trace, HRESULT (ITrace::*side)(IDispatch**)) {
  CComPtr<IDispatch> object;
  CComPtr<IReq> requirement;
  if (SUCCEEDED((trace.*side)(&object)) && object) {
    // The query's result is not checked because a failure leaves the pointer null, which the
    // caller tests.
    object->QueryInterface(IReq::kIid, reinterpret_cast<void**>(&requirement));
  }
  return requirement;
}

bool IsAuthor(IReq& requirement, const CBstr& user) {
  BSTR author = nullptr;
  const bool same = SUCCEEDED(requirement.get_Author(&author)) && CBstr(qv::BstrView(author)).EqualsNoCase(user);
  // Author is still null if the getter failed without setting it, and SysFreeString accepts null.
  SysFreeString(author);
  return same;
}

}  // namespace

bool IsTraceRequirementAuthor(const CBstr& user, const CBstr& table, IDispatch* item) {
  if (table.View() != u"REQ_TRACE" || !item) return false;
  CComPtr<ITrace> trace;
  if (FAILED(item->QueryInterface(ITrace::kIid, reinterpret_cast<void**>(&trace))) || !trace) return false;
  const CComPtr<IReq> from = RequirementOf(*trace, &ITrace::get_FromReq);
  const CComPtr<IReq> to = RequirementOf(*trace, &ITrace::get_ToReq);
  // Both ends are needed before any author is compared, so one missing requirement gives false
  // even when the user wrote the other.
  if (!from || !to) return false;
  return IsAuthor(*from, user) || IsAuthor(*to, user);
}

}  // namespace qv::customization
