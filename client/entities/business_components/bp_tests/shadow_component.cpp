/*
 * Finds the component that stands for a flow test and works through it: passes the test's locks
 * on, clears its lock after a post, and reads or edits the flow's output parameters.
 * ShadowComponent is the common entry: it tries the per-test slots first, then filters the
 * components of folder -2 by the test's id and keeps what it finds. The lock functions ask it with
 * the missing flag and treat a flow without a component as success. The parameter functions go
 * through OutputParamFactory, whose success may come with a null factory, so they test the pointer
 * as well as the result.
 */
#include "client/entities/business_components/bp_tests/shadow_component.h"

#include "client/core/errors/global_errors.h"
#include "client/entities/business_components/bp_tests/flow_walk.h"
#include "client/entities/business_components/bp_tests/flow_walk_support.h"
#include "client/entities/business_components/bp_tests/per_test_slots.h"
#include "client/entities/business_components/components/component_dispatch.h"
#include "client/entities/business_components/flows/flow_factory.h"
#include "client/entities/business_components/flows/flow_rules.h"
#include "client/entities/test_plan/tests/test_parts.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/idl/component_params.h"
#include "client/idl/flows.h"

namespace bp_tests {
namespace {

constexpr LONG kComponentType = 19;
constexpr LONG kComponentFolderType = 20;
// The folder holding the components that stand for flow tests.
constexpr LONG kShadowFolder = -2;
constexpr LONG kLockRequest = 14;
constexpr LONG kUnlockRequest = 15;

// One set of slots for the process, made on the first call. ShadowComponent reads it before a
// lookup and fills it after one.
const PerTestSlots<IComponent>& Shadows() {
  static const PerTestSlots<IComponent> slots(TestPartSlot::kShadowComponent);
  return slots;
}

HRESULT InvalidKeyValue() {
  return qv::core::RaiseComError(u"Invalid key value.", u"", qv::core::ProductHResult(kInvalidKeyValue));
}

// The value of a column of an object as a number.
HRESULT LongField(IDispatch* object, const char16_t* column, LONG& number) {
  CComPtr<IBaseField> fields;
  HRESULT hr = FaceOf(object, fields);
  if (FAILED(hr)) return hr;
  VARIANT value;
  VariantInit(&value);
  if (FAILED(hr = fields->get_Field(CBstr(column), &value))) return hr;
  // The number is read before value is cleared, and the clear runs whether or not the conversion
  // worked, so what value holds is freed on both ways out.
  const bool read = flows::ToLong(value, number);
  VariantClear(&value);
  return read ? S_OK : E_INVALIDARG;
}

// The object at a 1-based position of a list; 6001 for a position the
// list does not have.
HRESULT ItemAt(IList* list, LONG position, CComPtr<IDispatch>& item) {
  LONG count = 0;
  HRESULT hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  // For a list of 2, positions 1 and 2 pass, while 0 and 3 give 6001 without asking the list for
  // an item.
  if (position < 1 || position > count) return InvalidKeyValue();
  VARIANT value;
  VariantInit(&value);
  if (FAILED(hr = list->get_Item(position, &value))) return hr;
  const VARIANT& object = flows::Deref(value);
  // object may refer into value, so item takes its own reference before value is cleared. An entry
  // that is no object, or a null one, ends as E_UNEXPECTED.
  item = object.vt == VT_DISPATCH ? object.pdispVal : nullptr;
  VariantClear(&value);
  return item ? S_OK : E_UNEXPECTED;
}

// The id of the iteration value that the flow parameter takes in the
// iteration of its row.
HRESULT SourceValueId(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IDispatch* source, LONG iteration,
                      LONG& valueId) {
  LONG rowId = 0;
  LONG paramId = 0;
  HRESULT hr = LongField(source, u"BPP_BPC_ID", rowId);
  // source gives both halves of the search: BPP_BPC_ID names the row, its own id the parameter
  // whose value is wanted.
  if (FAILED(hr) || FAILED(hr = ObjectId(source, paramId))) return hr;
  CComPtr<IBaseFactory> rows;
  CComPtr<IDispatch> rowObject;
  CComPtr<IBPComponent> row;
  CComPtr<IList> iterations;
  // Each step needs the object the one before it produced; the chain stops at the first failure
  // with hr holding its error.
  if (FAILED(hr = OpenTestRows(test, link, false, &rows)) ||
      FAILED(hr = rows->get_Item(component_dispatch::Number(rowId), &rowObject)) ||
      FAILED(hr = FaceOf(rowObject.get(), row)) || FAILED(hr = row->get_Iterations(&iterations))) {
    return hr;
  }
  if (!iterations) return E_UNEXPECTED;
  CComPtr<IDispatch> iterationObject;
  CComPtr<IBPIteration2> chosen;
  CComPtr<IDispatch> values;
  CComPtr<IList> named;
  // iteration counts from 1: in a row with two iterations, 3 ends in ItemAt as 6001. The values of
  // the chosen iteration are then narrowed to those whose BPIP_BPP_ID is paramId.
  if (FAILED(hr = ItemAt(iterations.get(), iteration, iterationObject)) ||
      FAILED(hr = FaceOf(iterationObject.get(), chosen)) || FAILED(hr = chosen->get_BPIterationParamFactory(&values)) ||
      FAILED(hr = FilteredList(values.get(), u"BPIP_BPP_ID", CBstr(paramId), named))) {
    return hr;
  }
  CComPtr<IDispatch> first;
  // An iteration without a value of the parameter gives an empty list, so position 1 fails with
  // 6001 too. If several match, the first is taken.
  if (FAILED(hr = ItemAt(named.get(), 1, first))) return hr;
  return ObjectId(first.get(), valueId);
}

}  // namespace

HRESULT ShadowComponent(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, CComPtr<IComponent>& shadow,
                        bool* missing) {
  shadow = nullptr;
  if (missing) *missing = false;
  // shared may be null; the lookup then still runs, but nothing is read from the slots or kept in
  // them.
  const std::shared_ptr<CQvBaseBusinessProcess> shared = SharedTest(test);
  if (shared && (shadow = Shadows().Get(shared))) return S_OK;
  bool flow = false;
  HRESULT hr = IsFlowTest(test, flow);
  // Both outcomes leave shadow null. A test that is no flow returns with success, so callers have
  // to look at the pointer too.
  if (FAILED(hr) || !flow) return hr;
  LONG id = 0;
  if (FAILED(hr = TestId(test, id))) return hr;
  CComPtr<IDispatch> components;
  const CBstr folderKey = flows::KeyTextInContext(test.GetKeyText(), kShadowFolder, CBstr(u"COMPONENT_FOLDER"));
  if (FAILED(hr = CreateOwnedChildFactory(u"CComponentFactory", kComponentFolderType, folderKey, false, link,
                                          &components))) {
    return hr;
  }
  CComPtr<IList> found;
  if (FAILED(hr = FilteredList(components.get(), u"CO_FLCA_FLOW_TEST_ID", CBstr(id), found))) return hr;
  LONG count = 0;
  if (FAILED(hr = found->get_Count(&count))) return hr;
  // Set once the count is known, so a search that fails earlier leaves it false and callers can
  // tell a broken lookup from a flow that has no component.
  if (missing) *missing = count == 0;
  VARIANT item;
  VariantInit(&item);
  // An empty list answers for its first item with its own error.
  if (FAILED(hr = found->get_Item(1, &item))) return hr;
  const VARIANT& object = flows::Deref(item);
  CComPtr<IComponent> first;
  // The face is fetched while item still holds the object; first then keeps the component alive
  // past the clear.
  hr = object.vt == VT_DISPATCH ? FaceOf(object.pdispVal, first) : E_UNEXPECTED;
  VariantClear(&item);
  if (FAILED(hr)) return hr;
  // Another call may have kept a component between the Get above and this point. The caller gets
  // what KeepFirst returns, not necessarily the one found here.
  shadow = shared ? Shadows().KeepFirst(shared, first) : first;
  return S_OK;
}

HRESULT ForwardLockToShadow(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, bool lock) {
  bool flow = false;
  HRESULT hr = IsFlowTest(test, flow);
  if (FAILED(hr) || !flow) return hr;
  CComPtr<IComponent> shadow;
  bool missing = false;
  // When missing is set, hr carries the list's error for its first item, so missing has to be
  // tested before hr. With the two checks swapped, locking such a flow would fail.
  hr = ShadowComponent(test, link, shadow, &missing);
  // A flow whose component is not there locks alone: refusing would leave
  // it locked out of every change.
  if (missing) return S_OK;
  if (FAILED(hr)) return hr;
  LONG shadowId = 0;
  if (FAILED(hr = ObjectId(shadow.get(), shadowId))) return hr;
  const RefPtr<CProjectData>& project = test.Project();
  if (!project) return E_UNEXPECTED;
  LONG code = lock ? kLockRequest : kUnlockRequest;
  CBstr text(kForwardedLockText);
  // The subscriber is addressed by the component type and the shadow's key in the context of the
  // test's key. A negative answer is passed on as the failure code; zero or a positive one, such
  // as 1, becomes S_OK.
  const LONG answer = project->QuerySubscriber(
      kComponentType, flows::KeyTextInContext(test.GetKeyText(), shadowId, CBstr(u"COMPONENT")), code, text, nullptr);
  return answer < 0 ? answer : S_OK;
}

HRESULT ClearShadowLockAfterPost(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link) {
  LONG id = 0;
  HRESULT hr = TestId(test, id);
  // A test with an id of 0 or below is not stored yet: it returns with success before the flow
  // check and without a lookup.
  if (FAILED(hr) || id <= 0) return hr;
  bool flow = false;
  if (FAILED(hr = IsFlowTest(test, flow)) || !flow) return hr;
  CComPtr<IComponent> shadow;
  bool missing = false;
  hr = ShadowComponent(test, link, shadow, &missing);
  // A flow whose component is not there has no lock of it to forget.
  if (missing) return S_OK;
  if (FAILED(hr)) return hr;
  // The member belongs to the component's fifth face; a shadow that does
  // not answer it holds no lock to forget.
  CComPtr<IComponent5> latest;
  if (SUCCEEDED(shadow->QueryInterface(IComponent5::kIid, reinterpret_cast<void**>(&latest)))) {
    latest->ClearShadowCompLockingAfterPostFlow();
  }
  return S_OK;
}

HRESULT OutputParamFactory(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<IComponent> shadow;
  HRESULT hr = ShadowComponent(test, link, shadow);
  // Success with a null shadow means the test is no flow; *factory is then still null, which the
  // callers check for.
  if (FAILED(hr) || !shadow) return hr;
  LONG shadowId = 0;
  if (FAILED(hr = ObjectId(shadow.get(), shadowId))) return hr;
  return CreateOwnedChildFactory(u"CComponentParamFactory", kComponentType,
                                 flows::KeyTextInContext(test.GetKeyText(), shadowId, CBstr(u"COMPONENT")), false,
                                 link, factory);
}

HRESULT FlowOutputParameters(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  CComPtr<IDispatch> made;
  HRESULT hr = OutputParamFactory(test, link, &made);
  if (FAILED(hr) || !made) return hr;
  CComPtr<IBaseFactory> params;
  if (FAILED(hr = FaceOf(made.get(), params))) return hr;
  return params->NewList(CBstr(), list);
}

HRESULT AddFlowOutputParam(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IDispatch* source,
                           LONG iteration, const CBstr& name, IDispatch** made) {
  if (!made) return E_POINTER;
  *made = nullptr;
  if (!source) return E_POINTER;
  LONG valueId = 0;
  // The source value is resolved before the factory is made, so a bad iteration fails with no
  // parameter begun.
  HRESULT hr = SourceValueId(test, link, source, iteration, valueId);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> factoryObject;
  if (FAILED(hr = OutputParamFactory(test, link, &factoryObject))) return hr;
  // Without its shadow component a flow has nowhere to keep outputs.
  if (!factoryObject) {
    return qv::core::RaiseComError(u"The test has no component standing for it: it has no output parameters.", u"",
                                   E_FAIL);
  }
  CComPtr<IBaseFactory> params;
  // AddItem gets VT_NULL rather than the name; the name and the source are then set on the item it
  // returns.
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  CComPtr<IDispatch> param;
  CComPtr<IBaseParam> named;
  CComPtr<IBaseField> fields;
  VARIANT sourceValue = component_dispatch::Number(valueId);
  // Post comes last so that the parameter is stored with its name and source together. A failure
  // on the way leaves *made null, and param releases the item on return.
  if (FAILED(hr = FaceOf(factoryObject.get(), params)) || FAILED(hr = params->AddItem(none, &param)) ||
      FAILED(hr = FaceOf(param.get(), named)) || FAILED(hr = named->put_Name(name)) ||
      FAILED(hr = FaceOf(param.get(), fields)) ||
      FAILED(hr = fields->put_Field(CBstr(u"FP_SOURCE_PARAM_ID"), sourceValue)) || FAILED(hr = fields->Post())) {
    return hr;
  }
  *made = param.Detach();
  return S_OK;
}

HRESULT DeleteFlowOutputParam(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IDispatch* param) {
  CComPtr<IDispatch> factoryObject;
  HRESULT hr = OutputParamFactory(test, link, &factoryObject);
  if (FAILED(hr) || !factoryObject) return hr;
  CComPtr<IBaseFactory> params;
  if (FAILED(hr = FaceOf(factoryObject.get(), params))) return hr;
  // object borrows the caller's pointer without adding a reference. It must not be cleared here:
  // VariantClear would release a reference that the caller owns.
  VARIANT object;
  VariantInit(&object);
  object.vt = VT_DISPATCH;
  object.pdispVal = param;
  return params->RemoveItem(object);
}

}  // namespace bp_tests
