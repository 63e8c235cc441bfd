#pragma once
// The small steps the test's flow operations share: the test's id and
// baseline, a named server operation, the request naming the test and the
// objects of a list.
#include <vector>

#include "client/core/link/server_link.h"
#include "client/core/records/frec.h"
#include "client/entities/test_plan/tests/test_entity.h"
#include "client/idl/factory_base.h"
#include "client/idl/list.h"
#include "platform/com/com_ptr.h"

namespace bp_tests {

HRESULT TestId(CQvBaseBusinessProcess& test, LONG& id);
// The baseline of a test opened from one; false for any other test.
bool BaselineOf(CQvBaseBusinessProcess& test, LONG& baseline);
// Sends a named operation; a failed call is its HRESULT.
HRESULT CallServer(const CRemApiLinkXPtr& link, const char16_t* operation, const CFrec& request, CBstr& answer);
// IDS: the test's id; BASELINE_ID for a test opened from a baseline.
HRESULT IdsRequest(CQvBaseBusinessProcess& test, CFrec& request);
HRESULT SendTestId(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, const char16_t* operation);
HRESULT FirstAnswerValue(const CBstr& answer, const char16_t* name, CBstr& value);
// The list's objects in order (null for an item that is none).
HRESULT ListItems(IList* list, std::vector<CComPtr<IDispatch>>& items);
// The factory's list of the items whose column holds the value.
HRESULT FilteredList(IDispatch* factory, const char16_t* column, const CBstr& value, CComPtr<IList>& list);
// The id of an object through its IBaseField face, as a number.
HRESULT ObjectId(IDispatch* object, LONG& id);

template <class I>
HRESULT FaceOf(IUnknown* object, CComPtr<I>& face) {
  if (!object) return E_POINTER;
  return object->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
}

}  // namespace bp_tests
