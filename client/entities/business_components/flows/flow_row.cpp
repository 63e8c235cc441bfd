/*
 * Serves the automation calls on one row of a flow: its place in the test and its groups, its
 * iterations and parameters, and the factories that list or create them. The public calls other
 * than Refresh give kNotAttached when no entity is behind the object; the private helpers rely on
 * that check having been made. Work on iterations and parameters runs through a child factory
 * owned by the row, opened anew for each call by ChildFactoryAs. Failures on that path pass
 * through RaisedAs, which adds the row's id to the error source. Iteration counts and mismatch ids
 * are kept by the entity, not here.
 */
#include "client/entities/business_components/flows/flow_row.h"

#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/values/variant_list.h"
#include "client/entities/business_components/flows/flow_factory.h"
#include "client/entities/business_components/flows/flow_row_factory.h"
#include "client/entities/business_components/flows/flow_rules.h"
#include "client/idl/business_process.h"

namespace {

// The IList's items as VARIANTs; the caller clears them.
HRESULT ListItems(IList* list, std::vector<VARIANT>& items) {
  // IList counts from 1, so the loop runs from 1 to count inclusive. On a failure the items read
  // so far stay in the vector, and the caller still has to clear them.
  LONG count = 0;
  HRESULT hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  for (LONG at = 1; at <= count; ++at) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(hr = list->get_Item(at, &item))) return hr;
    items.push_back(item);
  }
  return S_OK;
}

// Only a VT_DISPATCH value with an object in it is accepted; a null object, a number or a
// VT_UNKNOWN gives E_INVALIDARG. The face holds its own reference, so the variant may be cleared
// afterwards.
template <class I>
HRESULT FaceOf(const VARIANT& item, CComPtr<I>& face) {
  const VARIANT& value = flows::Deref(item);
  IDispatch* object = value.vt == VT_DISPATCH ? value.pdispVal : nullptr;
  if (!object) return E_INVALIDARG;
  return object->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
}

}  // namespace

// A success comes back unchanged, so callers can wrap their final result without testing it first.
HRESULT CBPComponent::RaisedAs(std::u16string_view member, HRESULT hr) {
  return flows::RaiseForMember(hr, u"CBaseBPComponent", InnerEntity(), member);
}

HRESULT CBPComponent::Refresh() {
  const HRESULT hr = Base::Refresh();
  // The caches are dropped whether or not the base refresh succeeded, so a failed refresh does not
  // leave them in use.
  if (InnerEntity()) InnerEntity()->ForgetRefreshedCaches();
  return hr;
}

HRESULT CBPComponent::get_Component(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Component", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->Component(pVal);
}

HRESULT CBPComponent::put_Order(LONG newVal) {
  const CLogRecord trace = WrapperTrace("put_Order", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutFieldLong(CBstr(u"BC_ORDER"), newVal);
}

HRESULT CBPComponent::get_Test(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Test", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->Test(AutomationObject(), pVal);
}

// Finds the group in three steps: the row's parent fields give the group's id, the row's test is
// fetched, and the test is asked for the group of that id. Going through the test is what makes
// the caller get the test's own group object.
HRESULT CBPComponent::get_Group(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Group", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr parentType;
  const HRESULT hr = InnerEntity()->GetFieldString(CBstr(u"BC_PARENT_TYPE"), parentType);
  if (FAILED(hr)) return hr;
  // The parent id means a group only with this parent type. Any other type is no error: the caller
  // gets S_FALSE with a null object, which SUCCEEDED lets through, so the pointer has to be
  // tested.
  if (!parentType.EqualsNoCase(CBstr(u"BPTEST_TO_COMPONENTS"))) return S_FALSE;
  // A row inside a group: the group object is the one its test hands out.
  LONG parentId = 0;
  HRESULT read = InnerEntity()->GetFieldLong(CBstr(u"BC_PARENT_ID"), &parentId);
  if (FAILED(read)) return read;
  CComPtr<IDispatch> test;
  if (FAILED(read = InnerEntity()->Test(AutomationObject(), &test))) return read;
  CComPtr<IBusinessProcess> flow;
  if (!test || FAILED(read = test->QueryInterface(IBusinessProcess::kIid, reinterpret_cast<void**>(&flow)))) {
    // The condition is also true for a null test, where read still holds a success code;
    // E_UNEXPECTED keeps that from being returned as success.
    return test ? read : E_UNEXPECTED;
  }
  CComPtr<IBPGroup> group;
  if (FAILED(read = flow->get_GroupByID(parentId, &group))) return read;
  return group->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
}

// Membership of a group takes both fields, since get_Group ignores the parent id unless the type
// matches. A negative id is refused before either field is touched; 0 is accepted.
HRESULT CBPComponent::put_GroupId(LONG newVal) {
  const CLogRecord trace = WrapperTrace("put_GroupID", this);
  if (!InnerEntity()) return kNotAttached;
  if (newVal < 0) return E_INVALIDARG;
  const HRESULT hr = InnerEntity()->PutFieldLong(CBstr(u"BC_PARENT_ID"), newVal);
  if (FAILED(hr)) return hr;
  return InnerEntity()->PutFieldString(CBstr(u"BC_PARENT_TYPE"), CBstr(u"BPTEST_TO_COMPONENTS"));
}

// Opens a factory owned by this row through the row's key text. InnerEntity is used unchecked, so
// callers test it first. A virtual row is passed on as a new owner.
HRESULT CBPComponent::ChildFactory(const char16_t* factoryClass, bool itemsAutoPost, IDispatch** factory) {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  InnerEntity()->get_Virtual(&isVirtual);
  return flows::OpenFlowFactory(factoryClass, kFlowRowType, InnerEntity()->GetKeyText(), isVirtual != VARIANT_FALSE,
                                ServerLink(), itemsAutoPost, factory);
}

HRESULT CBPComponent::ChildFactoryAs(const char16_t* factoryClass, IBaseFactory** factory) {
  CComPtr<IDispatch> made;
  // The factories the row opens for its own work post what they hand out.
  const HRESULT hr = ChildFactory(factoryClass, true, &made);
  if (FAILED(hr)) return hr;
  return made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
}

// AddIterationAfterLast depends on the ascending BPI_ORDER set here: with another order its last
// item would no longer be the one with the highest number.
HRESULT CBPComponent::IterationsList(IBaseFactory* iterations, IList** list) {
  CBstr text;
  const HRESULT hr = flows::OrderedFilterText(iterations, u"BPI_ORDER", text);
  if (FAILED(hr)) return hr;
  return iterations->NewList(text, list);
}

HRESULT CBPComponent::get_Iterations(IList** pVal) {
  const CLogRecord trace = WrapperTrace("get_Iterations", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CComPtr<IBaseFactory> iterations;
  HRESULT hr = ChildFactoryAs(u"CBPIterationFactory", &iterations);
  if (SUCCEEDED(hr)) hr = IterationsList(iterations.get(), pVal);
  return RaisedAs(u"get_Iterations", hr);
}

HRESULT CBPComponent::AddIteration(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("AddIteration", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return RaisedAs(u"AddIteration", AddIterationAfterLast(pVal));
}

// Reads only the last iteration instead of all of them, works out the next order from it and lets
// the factory create the new iteration from that number.
HRESULT CBPComponent::AddIterationAfterLast(IDispatch** pVal) {
  CComPtr<IBaseFactory> iterations;
  HRESULT hr = ChildFactoryAs(u"CBPIterationFactory", &iterations);
  CComPtr<IList> list;
  if (FAILED(hr) || FAILED(hr = IterationsList(iterations.get(), &list))) return hr;
  LONG count = 0;
  if (FAILED(hr = list->get_Count(&count))) return hr;
  std::vector<LONG> orders;
  if (count > 0) {
    // The list runs by order: its last item has the highest.
    VARIANT last;
    VariantInit(&last);
    // With three iterations this reads item 3, the list counting from 1. With none the block is
    // skipped and NextIterationOrder gets an empty vector.
    hr = list->get_Item(count, &last);
    CComPtr<IBPIteration2> iteration;
    if (SUCCEEDED(hr)) hr = FaceOf(last, iteration);
    // Cleared before the failure check, so the variant is released on both paths; the iteration
    // face keeps the object alive for get_Order.
    VariantClear(&last);
    LONG order = 0;
    if (FAILED(hr) || FAILED(hr = iteration->get_Order(&order))) return hr;
    orders.push_back(order);
  }
  VARIANT order;
  VariantInit(&order);
  order.vt = VT_I4;
  order.lVal = flows::NextIterationOrder(orders);
  CComPtr<IDispatch> made;
  if (FAILED(hr = iterations->AddItem(order, &made))) return hr;
  return made->QueryInterface(IBPIteration2::kIid, reinterpret_cast<void**>(pVal));
}

// The iteration is removed by its ID through a factory of this row; the object passed in serves
// only to supply that ID. The steps are chained on hr so that one VariantClear covers every
// outcome.
HRESULT CBPComponent::DeleteIteration(IDispatch* pIteration) {
  const CLogRecord trace = WrapperTrace("DeleteIteration", this);
  if (!pIteration) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  VARIANT id;
  VariantInit(&id);
  CComPtr<IBaseFactory> iterations;
  HRESULT hr = flows::IdOfObject(pIteration, id);
  if (SUCCEEDED(hr)) hr = ChildFactoryAs(u"CBPIterationFactory", &iterations);
  if (SUCCEEDED(hr)) hr = iterations->RemoveItem(id);
  VariantClear(&id);
  return RaisedAs(u"DeleteIteration", hr);
}

HRESULT CBPComponent::get_BPParams(IList** pVal) {
  const CLogRecord trace = WrapperTrace("get_BPParams", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return RaisedAs(u"Parameters", ArrangedParams(pVal));
}

// Reads order and direction of every parameter first, then builds a second list in the sequence
// ArrangeParams decides. The caller's pointer is set only at the end, so a failure midway leaves
// it null rather than giving a partial list.
HRESULT CBPComponent::ArrangedParams(IList** pVal) {
  CComPtr<IBaseFactory> params;
  HRESULT hr = ChildFactoryAs(u"CBPParamFactory", &params);
  CComPtr<IList> listed;
  if (FAILED(hr) || FAILED(hr = params->NewList(CBstr(), &listed))) return hr;
  // The destructor clears the variants on every way out, including the early returns inside the
  // loops below.
  struct Items {
    std::vector<VARIANT> all;
    ~Items() { flows::ClearElements(all); }
  } items;
  if (FAILED(hr = ListItems(listed.get(), items.all))) return hr;
  std::vector<flows::ParamPlace> places;
  for (const VARIANT& item : items.all) {
    CComPtr<IBPParam> param;
    LONG order = 0;
    LONG isOut = 0;
    if (FAILED(hr = FaceOf(item, param)) || FAILED(hr = param->get_ComponentParamOrder(&order)) ||
        FAILED(hr = param->get_ComponentParamIsOut(&isOut))) {
      return hr;
    }
    // places and items.all must stay index for index in step: ArrangeParams sees only places, and
    // the positions it returns are used to pick from items.all. Skipping an item here without
    // removing it there would shift the result.
    places.push_back({order, isOut != 0});
  }
  CComPtr<IList> result;
  if (FAILED(hr = CVariantList::CreateList(&result))) return hr;
  for (const std::size_t at : flows::ArrangeParams(places)) {
    if (FAILED(hr = result->Add(items.all[at]))) return hr;
  }
  *pVal = result.Detach();
  return S_OK;
}

// The flow parameter is created from the ID of the component parameter, which is the value AddItem
// receives. The result pointer is nulled before the input is checked, so it is defined for a null
// parameter as well.
HRESULT CBPComponent::_AddBPParameter(IDispatch* pComponentParam, IDispatch** ppBPParam) {
  const CLogRecord trace = WrapperTrace("AddBPParameter", this);
  if (!ppBPParam) return E_POINTER;
  *ppBPParam = nullptr;
  if (!pComponentParam) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  VARIANT id;
  VariantInit(&id);
  CComPtr<IBaseFactory> params;
  CComPtr<IDispatch> made;
  HRESULT hr = flows::IdOfObject(pComponentParam, id);
  if (SUCCEEDED(hr)) hr = ChildFactoryAs(u"CBPParamFactory", &params);
  if (SUCCEEDED(hr)) hr = params->AddItem(id, &made);
  VariantClear(&id);
  if (SUCCEEDED(hr)) hr = made->QueryInterface(IBPParam::kIid, reinterpret_cast<void**>(ppBPParam));
  return RaisedAs(u"AddBPParameter", hr);
}

HRESULT CBPComponent::get_BPIterationFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_BPIterationFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // Items from this factory do not post each change at once, unlike those the row opens for its
  // own work through ChildFactoryAs.
  return ChildFactory(u"CBPIterationFactory", false, pVal);
}

HRESULT CBPComponent::get_BPParamFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_BPParamFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return ChildFactory(u"CBPParamFactory", false, pVal);
}

// Chooses the owner of the rows to list. With BC_FLOW_ID 7 the factory belongs to test 7, under a
// key made from this row; with 0 or a negative number it belongs to this row itself, under the
// row's own key and its cached test id.
HRESULT CBPComponent::get_BPComponentFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_BPComponentFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CBaseBPComponent* row = InnerEntity();
  if (!row) return kNotAttached;
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  row->get_Virtual(&isVirtual);
  LONG flowId = 0;
  const HRESULT hr = row->GetFieldLong(CBstr(u"BC_FLOW_ID"), &flowId);
  if (FAILED(hr)) return hr;
  // A row that places a flow opens that flow's rows.
  if (flowId > 0) {
    return OpenBPComponentFactory(flowId, kFlowTestType, row->KeyTextOf(flowId, CBstr(u"TEST")),
                                  isVirtual != VARIANT_FALSE, ServerLink(), false, pVal);
  }
  return OpenBPComponentFactory(row->CachedTestId(), kFlowRowType, row->GetKeyText(), isVirtual != VARIANT_FALSE,
                                ServerLink(), false, pVal);
}

// Asks the server for the ids of the preceding parameters, then lists those parameters through a
// filter on BPP_ID. No ids is a success with a null list, so callers have to test the pointer as
// well as the result.
HRESULT CBPComponent::GetPrecedingOutputBpParameters(IList** pVal) {
  const CLogRecord trace = WrapperTrace("GetPrecedingOutputBpParameters", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CBaseBPComponent* row = InnerEntity();
  if (!row) return kNotAttached;
  VARIANT id;
  VariantInit(&id);
  HRESULT hr = row->get_ID(&id);
  LONG rowId = 0;
  if (FAILED(hr) || !flows::ToLong(id, rowId)) {
    VariantClear(&id);
    return FAILED(hr) ? hr : E_UNEXPECTED;
  }
  VariantClear(&id);
  CFrec request;
  request.AddLong(u"ID", rowId);
  // A key that does not parse leaves a null pointer, which both casts turn into null again, so the
  // request then carries the ID alone. A baselined key is tried first, and at most one context
  // entry is added.
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(row->GetKeyText());
  if (const auto* baselined = dynamic_cast<const CBaselinedID*>(key.get())) {
    request.AddLong(u"BASELINE_ID", baselined->GetBaselineId());
  } else if (const auto* versioned = dynamic_cast<const CVersionedID*>(key.get())) {
    request.AddLong(u"VERSION_NUMBER", versioned->GetVersion());
  }
  CBstr answer;
  try {
    const qv::core::InText name(CBstr(u"GetPrecedingBPParams"));
    const qv::core::InText sent(request.WriteText());
    qv::core::OutText received;
    // A failed call is turned into an exception so that the handler below can build the error
    // object from it, under this class and interface.
    qv::ThrowIfFailed(ServerLink()->GenericFRecCall(name, sent, received.Out()));
    received.MoveTo(answer);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, kBPComponentClsid, IBPComponent2::kIid);
  }
  std::vector<CBstr> pieces;
  answer.SplitToList(u",", pieces);
  std::vector<CBstr> ids;
  for (const CBstr& piece : pieces) {
    // Empty pieces are dropped because each would leave an OR without an operand: the pieces "12",
    // "" and "15" become "12 OR 15".
    if (!piece.IsEmpty()) ids.push_back(piece);
  }
  if (ids.empty()) return S_OK;
  CBstr joined;
  for (const CBstr& piece : ids) joined = joined.IsEmpty() ? piece : joined + CBstr(u" OR ") + piece;
  CRemApiLinkXPtr link = ServerLink();
  CComPtr<IDispatch> object;
  // This factory comes from the link, not from ChildFactory, so it is not opened with this row as
  // owner; the wanted parameters are picked by the id filter instead.
  if (FAILED(hr = link.GetBPParamFactory(&object))) return hr;
  CComPtr<IBaseFactory> params;
  CComPtr<IDispatch> filterObject;
  CComPtr<IQvFilter> filter;
  if (FAILED(hr = object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&params))) ||
      FAILED(hr = params->get_Filter(&filterObject)) || !filterObject ||
      FAILED(hr = filterObject->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter))) ||
      FAILED(hr = filter->put_Filter(CBstr(u"BPP_ID"), joined))) {
    // A missing filter object ends the chain while hr is still a success, hence the separate
    // E_UNEXPECTED.
    return FAILED(hr) ? hr : E_UNEXPECTED;
  }
  BSTR text = nullptr;
  if (FAILED(hr = filter->get_Text(&text))) return hr;
  const CBstr filterText(text, false);
  return params->NewList(filterText, pVal);
}

HRESULT CBPComponent::get_IterationsCount(int* pVal) {
  const CLogRecord trace = WrapperTrace("get_IterationsCount", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->IterationsCount(*pVal);
}

HRESULT CBPComponent::put_IterationsCount(int newVal) {
  const CLogRecord trace = WrapperTrace("put_IterationsCount", this);
  if (!InnerEntity()) return kNotAttached;
  // The number is handed to the entity as it is, with no range check at this level.
  InnerEntity()->SetIterationsCount(newVal);
  return S_OK;
}

HRESULT CBPComponent::get_InBPParamsIdsWithIterationsMismatch(IList** pVal) {
  const CLogRecord trace = WrapperTrace("get_InBPParamsIdsWithIterationsMismatch", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  std::vector<LONG> ids;
  // The ids are copied into a new list of VT_I4 variants, so changes a caller makes to that list
  // reach the entity only through the matching put.
  HRESULT hr = InnerEntity()->MismatchIds(ids);
  CComPtr<IList> list;
  if (FAILED(hr) || FAILED(hr = CVariantList::CreateList(&list))) return hr;
  for (const LONG id : ids) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = id;
    if (FAILED(hr = list->Add(value))) return hr;
  }
  *pVal = list.Detach();
  return S_OK;
}

// Replaces the whole set of ids; a null list stands for an empty one.
HRESULT CBPComponent::put_InBPParamsIdsWithIterationsMismatch(IList* newVal) {
  const CLogRecord trace = WrapperTrace("put_InBPParamsIdsWithIterationsMismatch", this);
  if (!InnerEntity()) return kNotAttached;
  std::vector<LONG> ids;
  if (newVal) {
    struct Items {
      std::vector<VARIANT> all;
      ~Items() { flows::ClearElements(all); }
    } items;
    const HRESULT hr = ListItems(newVal, items.all);
    if (FAILED(hr)) return hr;
    for (const VARIANT& item : items.all) {
      LONG id = 0;
      // One item that is no number refuses the entire list. As the entity is given the ids only
      // after the loop, it then keeps those it had.
      if (!flows::ToLong(item, id)) return E_INVALIDARG;
      ids.push_back(id);
    }
  }
  InnerEntity()->SetMismatchIds(std::move(ids));
  return S_OK;
}
