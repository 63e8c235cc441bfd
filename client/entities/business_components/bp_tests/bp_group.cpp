/*
 * Gives a view of one group of flow rows that keeps only the group's id, the test's id and the
 * link. Reading walks from the test to its row factory, to the group's row and on to that row's
 * own factory, which lists the members. Adding and removing are both moves: the row's parent
 * columns are rewritten and the row is posted. MakeGroup creates the view and must bind it before
 * handing it out, since the ids are what the other methods work from.
 */
#include "client/entities/business_components/bp_tests/bp_group.h"

#include "client/entities/business_components/flows/flow_factory.h"
#include "client/entities/test_plan/tests/test_entity.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/idl/flows.h"

namespace bp_tests {
namespace {

VARIANT Number(LONG n) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = n;
  return value;
}

// A null object gives E_UNEXPECTED, so a getter that succeeds but returns nothing ends the chain
// of calls in Members instead of crashing it.
template <class I>
HRESULT FaceOf(IUnknown* object, CComPtr<I>& face) {
  if (!object) return E_UNEXPECTED;
  return object->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
}

}  // namespace

void CBPGroup::Bind(LONG groupId, LONG testId, const CRemApiLinkXPtr& link) {
  groupId_ = groupId;
  testId_ = testId;
  link_ = link;
}

HRESULT CBPGroup::RaisedAs(std::u16string_view member, HRESULT hr) {
  // Errors are reported under the group's id, the only identity this view has of its own.
  return flows::RaiseForMember(hr, u"CBaseBPGroup", Number(groupId_), member);
}

HRESULT CBPGroup::get_ID(LONG* pVal) {
  const CLogRecord trace = WrapperTrace("get_ID", this);
  if (!pVal) return E_POINTER;
  *pVal = groupId_;
  return S_OK;
}

HRESULT CBPGroup::get_BPComponents(IList** pVal) {
  const CLogRecord trace = WrapperTrace("BPComponents", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return RaisedAs(u"BPComponents", Members(pVal));
}

// Each step needs the object the one before it produced, so the conditions rely on short-circuit
// order and the first failure is returned.
HRESULT CBPGroup::Members(IList** list) {
  // The group row as the test's factory hands it out, then the rows below
  // it, posting each change at once.
  CComPtr<IDispatch> test;
  HRESULT hr = GetFactoryItemById(testId_, &test, link_);
  CComPtr<IBusinessProcess4> flow;
  CComPtr<IDispatch> testRows;
  CComPtr<IBaseFactory> rows;
  if (FAILED(hr) || FAILED(hr = FaceOf(test.get(), flow)) || FAILED(hr = flow->get_BPComponentFactory(&testRows)) ||
      FAILED(hr = FaceOf(testRows.get(), rows))) {
    return hr;
  }
  CComPtr<IDispatch> groupRow;
  CComPtr<IBPComponent2> group;
  CComPtr<IDispatch> made;
  CComPtr<IFLCInternal> internal;
  CComPtr<IBaseFactory> members;
  // The factory made for the group's row is used through two faces: IFLCInternal to turn on
  // automatic posting, which must come before the list is made, and IBaseFactory to list the rows.
  if (FAILED(hr = rows->get_Item(Number(groupId_), &groupRow)) || FAILED(hr = FaceOf(groupRow.get(), group)) ||
      FAILED(hr = group->get_BPComponentFactory(&made)) || FAILED(hr = FaceOf(made.get(), internal)) ||
      FAILED(hr = internal->SetItemsAutoPost(VARIANT_TRUE)) || FAILED(hr = FaceOf(made.get(), members))) {
    return hr;
  }
  CBstr filter;
  if (FAILED(hr = flows::OrderedFilterText(members.get(), u"BC_ORDER", filter))) return hr;
  return members->NewList(filter, list);
}

// Both parent columns are set before the single Post, so the server gets the new parent's id and
// type together. If the second put_Field fails, nothing is posted, but the row object keeps the
// first change.
HRESULT CBPGroup::MoveRow(IDispatch* row, LONG parentId, const char16_t* parentType) {
  CComPtr<IBPComponent> flowRow;
  if (FAILED(row->QueryInterface(IBPComponent::kIid, reinterpret_cast<void**>(&flowRow)))) return E_INVALIDARG;
  HRESULT hr = flowRow->put_Field(CBstr(u"BC_PARENT_ID"), Number(parentId));
  if (FAILED(hr)) return hr;
  VARIANT type;
  VariantInit(&type);
  CBstr(parentType).CopyToVariant(&type);
  hr = flowRow->put_Field(CBstr(u"BC_PARENT_TYPE"), type);
  VariantClear(&type);
  if (FAILED(hr)) return hr;
  return flowRow->Post();
}

HRESULT CBPGroup::AddBPComponent(IDispatch* pBPComponent) {
  const CLogRecord trace = WrapperTrace("AddBPComponent", this);
  if (!pBPComponent) return E_POINTER;
  return RaisedAs(u"AddBPComponent", MoveRow(pBPComponent, groupId_, u"BPTEST_TO_COMPONENTS"));
}

HRESULT CBPGroup::DeleteBPComponent(IDispatch* pBPComponent) {
  const CLogRecord trace = WrapperTrace("DeleteBPComponent", this);
  if (!pBPComponent) return E_POINTER;
  // The row is not deleted: its parent becomes the test again, with the type "TEST".
  return RaisedAs(u"DeleteBPComponent", MoveRow(pBPComponent, testId_, u"TEST"));
}

HRESULT MakeGroup(LONG groupId, LONG testId, const CRemApiLinkXPtr& link, IBPGroup** group) {
  if (!group) return E_POINTER;
  *group = nullptr;
  CComObject<CBPGroup>* made = nullptr;
  const HRESULT hr = CComObject<CBPGroup>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  if (!made) return E_OUTOFMEMORY;
  // A created object starts with no references. This pointer takes the first one, so the object is
  // freed if the query below fails and otherwise lives on through the caller's reference.
  CComPtr<IUnknown> held(static_cast<IBPGroup*>(made));
  made->Bind(groupId, testId, link);
  return held->QueryInterface(IBPGroup::kIid, reinterpret_cast<void**>(group));
}

}  // namespace bp_tests
