/*
 * Carries out the component, group, locking and server operations of a business-process test, each
 * as a free function given the test entity and its server link. Operations on rows go through
 * OpenTestRows, which opens a row factory for the test's id, and results come back as dispatch
 * objects or lists. The operations that ask about the flow as a whole start from FlowComponents,
 * which flattens groups into one ordered list; locking goes further and also walks the flows
 * placed inside the flow. The remaining operations build a CFrec request naming the test, send it
 * through CallServer, and either read one value from the answer, return its text whole or drop it.
 * Nothing is kept between calls, so each one reads the rows again.
 */
#include "client/entities/business_components/bp_tests/flow_walk.h"
#include "client/entities/business_components/bp_tests/flow_walk_support.h"

#include <map>
#include <set>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/business_components/bp_tests/bp_group.h"
#include "client/entities/business_components/components/component_dispatch.h"
#include "client/entities/business_components/flows/flow_factory.h"
#include "client/entities/business_components/flows/flow_row_factory.h"
#include "client/entities/business_components/flows/flow_rules.h"
#include "client/idl/components.h"
#include "client/idl/flows.h"
#include "platform/errors/errorinfo.h"
#include "platform/text/case.h"

namespace bp_tests {
namespace {

// Passed to OpenBPComponentFactory with the test's id, to tell which kind of owner the rows belong
// to.
constexpr LONG kTestOwnerType = 10;
// Product error number raised by UnknownError when locking ends in an exception that is not a
// qv::ComError.
constexpr LONG kUnknownError = 5000;

}  // namespace

// Reads the id as a variant and converts it to a LONG. A failure of get_ID is returned as it is,
// while an id that cannot be read as a number gives E_UNEXPECTED. The id may be negative for a
// test known only by a temporary id, which XmlDescription checks for.
HRESULT TestId(CQvBaseBusinessProcess& test, LONG& id) {
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = test.get_ID(&value);
  const bool read = SUCCEEDED(hr) && flows::ToLong(value, id);
  VariantClear(&value);
  return FAILED(hr) ? hr : (read ? S_OK : E_UNEXPECTED);
}

// The baseline of a test opened from one; false for any other test.
bool BaselineOf(CQvBaseBusinessProcess& test, LONG& baseline) {
  // The cast gives null both for a key that is not a baselined one and for a null result of the
  // parse, so one test covers the two. The baseline argument is left untouched when the answer is
  // false.
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(test.GetKeyText());
  const auto* baselined = dynamic_cast<const CBaselinedID*>(key.get());
  if (!baselined) return false;
  baseline = baselined->GetBaselineId();
  return true;
}

// Sends one named operation with the request written as text. A qv::ComError thrown while the
// texts are built or moved is turned into its HRESULT, so callers need to check only the return
// value. The answer is filled only after the call has succeeded.
HRESULT CallServer(const CRemApiLinkXPtr& link, const char16_t* operation, const CFrec& request, CBstr& answer) {
  try {
    const qv::core::InText name{CBstr(operation)};
    const qv::core::InText sent(request.WriteText());
    qv::core::OutText received;
    const HRESULT hr = link->GenericFRecCall(name, sent, received.Out());
    if (FAILED(hr)) return hr;
    received.MoveTo(answer);
    return S_OK;
  } catch (const qv::ComError& error) {
    return error.Error();
  }
}

// A request naming the test by IDS, and its baseline when opened from one.
HRESULT IdsRequest(CQvBaseBusinessProcess& test, CFrec& request) {
  LONG id = 0;
  const HRESULT hr = TestId(test, id);
  if (FAILED(hr)) return hr;
  request.AddLong(u"IDS", id);
  LONG baseline = 0;
  // For a test without a baseline the field is left out altogether, not sent as 0.
  if (BaselineOf(test, baseline)) request.AddLong(u"BASELINE_ID", baseline);
  return S_OK;
}

// An operation whose request names the test by ID and whose answer is not
// used.
HRESULT SendTestId(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, const char16_t* operation) {
  LONG id = 0;
  const HRESULT hr = TestId(test, id);
  if (FAILED(hr)) return hr;
  CFrec request;
  request.AddLong(u"ID", id);
  CBstr answer;
  return CallServer(link, operation, request, answer);
}

// Reads only the first record of the answer and takes the named value from it; further records are
// ignored. The result is S_OK whatever the record holds, so callers judge the value itself.
HRESULT FirstAnswerValue(const CBstr& answer, const char16_t* name, CBstr& value) {
  CFrec record(answer);
  record.ReadRecord();
  value = record.Get(name);
  return S_OK;
}

// Copies an automation list, which counts from 1, into a vector. An entry that is not a
// VT_DISPATCH is stored as a null pointer and not skipped, so the positions still match the list.
// On failure the vector keeps the items read before it.
HRESULT ListItems(IList* list, std::vector<CComPtr<IDispatch>>& items) {
  LONG count = 0;
  HRESULT hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  for (LONG at = 1; at <= count; ++at) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(hr = list->get_Item(at, &item))) return hr;
    const VARIANT& value = flows::Deref(item);
    // The pointer takes its own reference here, before VariantClear gives up the one held by the
    // variant. Swapping the two steps could leave a pointer to a released object.
    CComPtr<IDispatch> object(value.vt == VT_DISPATCH ? value.pdispVal : nullptr);
    VariantClear(&item);
    items.push_back(object);
  }
  return S_OK;
}

// Has component_dispatch build a list from the factory under a single condition, column against
// value, then asks the result for its IList face.
HRESULT FilteredList(IDispatch* factory, const char16_t* column, const CBstr& value, CComPtr<IList>& list) {
  CComPtr<IDispatch> made;
  const HRESULT hr = component_dispatch::FilteredList(
      factory, [&](IDispatch* filter) { return component_dispatch::PutCondition(filter, CBstr(column), value); }, made);
  return FAILED(hr) ? hr : FaceOf(made.get(), list);
}

// The counterpart of TestId for any dispatch object that flows::IdOfObject can read, with the same
// split between a failed read and an id that is not a number.
HRESULT ObjectId(IDispatch* object, LONG& id) {
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = flows::IdOfObject(object, value);
  const bool read = SUCCEEDED(hr) && flows::ToLong(value, id);
  VariantClear(&value);
  return FAILED(hr) ? hr : (read ? S_OK : E_UNEXPECTED);
}

namespace {

// A row counts as a group when its BC_SUBTYPE_ID equals kGroupSubtype, ignoring case. The flag is
// written only on success, so callers must check the result first.
HRESULT IsGroupRow(IDispatch* row, bool& group) {
  CComPtr<IBaseField> fields;
  HRESULT hr = FaceOf(row, fields);
  if (FAILED(hr)) return hr;
  VARIANT subtype;
  VariantInit(&subtype);
  if (FAILED(hr = fields->get_Field(CBstr(u"BC_SUBTYPE_ID"), &subtype))) return hr;
  group = qv::text::EqualsNoCase(CBstr::FromVariant(subtype), kGroupSubtype);
  VariantClear(&subtype);
  return S_OK;
}

// Appends the component rows of the factory in BC_ORDER; a group's own
// rows, walked the same way, take the group's place.
HRESULT CollectFlowComponents(IBaseFactory* rows, IList* into) {
  CBstr filter;
  HRESULT hr = flows::OrderedFilterText(rows, u"BC_ORDER", filter);
  CComPtr<IList> listed;
  if (FAILED(hr) || FAILED(hr = rows->NewList(filter, &listed))) return hr;
  std::vector<CComPtr<IDispatch>> items;
  if (FAILED(hr = ListItems(listed.get(), items))) return hr;
  for (const CComPtr<IDispatch>& row : items) {
    bool group = false;
    if (FAILED(hr = IsGroupRow(row.get(), group))) return hr;
    if (!group) {
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      // The variant only borrows the reference held by the items vector, which is why it is not
      // cleared after the Add.
      item.pdispVal = row.get();
      if (FAILED(hr = into->Add(item))) return hr;
      continue;
    }
    CComPtr<IBPComponent2> groupRow;
    CComPtr<IDispatch> made;
    CComPtr<IFLCInternal> internal;
    CComPtr<IBaseFactory> members;
    // The steps depend on each other from left to right: the group row gives its own factory, that
    // factory is set to post its items by itself, and only then are its rows walked. The recursion
    // appends to the same list, so rows A, group (B, C), D come out as A, B, C, D. The first
    // failure ends the whole walk.
    if (FAILED(hr = FaceOf(row.get(), groupRow)) || FAILED(hr = groupRow->get_BPComponentFactory(&made)) ||
        FAILED(hr = FaceOf(made.get(), internal)) || FAILED(hr = internal->SetItemsAutoPost(VARIANT_TRUE)) ||
        FAILED(hr = FaceOf(made.get(), members)) || FAILED(hr = CollectFlowComponents(members.get(), into))) {
      return hr;
    }
  }
  return S_OK;
}

// The number of CO_FLCA_FLOW_TEST_ID of a component: the flow test it
// stands for; 0 for none (empty, below 1, or not readable).
LONG FlowTestOf(IDispatch* component) {
  CComPtr<IBaseField> fields;
  if (FAILED(FaceOf(component, fields))) return 0;
  VARIANT value;
  VariantInit(&value);
  LONG id = 0;
  if (FAILED(fields->get_Field(CBstr(u"CO_FLCA_FLOW_TEST_ID"), &value)) || !flows::ToLong(value, id)) id = 0;
  VariantClear(&value);
  return id < 1 ? 0 : id;
}

// Answers S_FALSE, with the component left null, for a row that has no component. S_FALSE passes a
// SUCCEEDED test, so callers have to check for it or for the null pointer.
HRESULT ComponentOfRow(IDispatch* row, CComPtr<IComponent>& component) {
  CComPtr<IBPComponent> flowRow;
  HRESULT hr = FaceOf(row, flowRow);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> placed;
  if (FAILED(hr = flowRow->get_Component(&placed))) return hr;
  if (!placed) return S_FALSE;
  return FaceOf(placed.get(), component);
}

HRESULT ComponentId(IComponent* component, LONG& id) {
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = component->get_ID(&value);
  const bool read = SUCCEEDED(hr) && flows::ToLong(value, id);
  VariantClear(&value);
  return FAILED(hr) ? hr : (read ? S_OK : E_UNEXPECTED);
}

using Components = std::map<LONG, CComPtr<IComponent>>;

// The components of a flow and of the flows it places, each once, by id.
// A flow met again (a flow placing itself, or two flows placing each
// other) is not walked again. A placed flow that is not found counts as
// none.
HRESULT CollectUsedComponents(IList* rows, const CRemApiLinkXPtr& link, std::set<LONG>& walked,
                              Components& components) {
  std::vector<CComPtr<IDispatch>> items;
  HRESULT hr = ListItems(rows, items);
  if (FAILED(hr)) return hr;
  for (const CComPtr<IDispatch>& row : items) {
    CComPtr<IComponent> component;
    if (FAILED(hr = ComponentOfRow(row.get(), component))) return hr;
    // A row without a component, such as ComponentOfRow reports with S_FALSE, adds nothing and
    // does not stop the walk.
    if (hr == S_FALSE || !component) continue;
    LONG id = 0;
    if (FAILED(hr = ComponentId(component.get(), id))) return hr;
    // A component placed several times keeps its first object, because emplace does nothing when
    // the id is already there. Callers thus lock or unlock it once.
    components.emplace(id, component);
    const LONG flowTest = FlowTestOf(component.get());
    // The flow is marked as walked before its rows are read, which is what ends a cycle. If flow 7
    // places flow 9 and flow 9 places flow 7, the set starts as {7}, 9 is added and walked, and
    // the insert of 7 is then refused.
    if (flowTest == 0 || !walked.insert(flowTest).second) continue;
    CComPtr<IDispatch> placed;
    if (FAILED(GetFactoryItemById(flowTest, &placed, link)) || !placed) continue;
    CComPtr<IBusinessProcess> flow;
    CComPtr<IList> placedRows;
    // Once a placed flow has been found, a failure to read its rows is returned to the caller,
    // unlike a failed lookup, which is passed over.
    if (FAILED(hr = FaceOf(placed.get(), flow)) || FAILED(hr = flow->get_BPComponents(&placedRows)) ||
        FAILED(hr = CollectUsedComponents(placedRows.get(), link, walked, components))) {
      return hr;
    }
  }
  return S_OK;
}

// Gathers what LockComponents and UnlockAllComponents work on: the components of the test's own
// rows, those inside groups, and those of placed flows at any depth.
HRESULT UsedComponents(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, Components& components) {
  LONG id = 0;
  HRESULT hr = TestId(test, id);
  CComPtr<IList> rows;
  if (FAILED(hr) || FAILED(hr = FlowComponents(test, link, &rows))) return hr;
  // The test's own id goes in first, so a placed flow that leads back to this test does not walk
  // it a second time.
  std::set<LONG> walked{id};
  return CollectUsedComponents(rows.get(), link, walked, components);
}

// Gives back the locks taken so far. The pointers are not owned, so the Components map they came
// from must still be alive. Results of the unlocks are ignored, as the caller is already returning
// an earlier failure.
void UnlockTaken(const std::vector<IComponent*>& taken) {
  // The failure being returned keeps its own error information.
  const KeptErrorInfo kept;
  for (IComponent* component : taken) component->UnLockObject();
}

// Raises the product's message for kUnknownError first, then has it raised again for the named
// member of the test, and returns the resulting HRESULT.
HRESULT UnknownError(CQvBaseBusinessProcess& test, std::u16string_view member) {
  const HRESULT hr = qv::core::ProductHResult(kUnknownError);
  qv::core::RaiseComError(qv::core::ErrorCodeMessage(kUnknownError), u"", hr);
  return flows::RaiseForMember(hr, u"CQvBaseBusinessProcess", &test, member);
}

}  // namespace

// Opens the factory of the rows directly under the test; rows inside a group come from that
// group's own factory. The itemsAutoPost flag is handed on to the factory, and the operations in
// this namespace that edit rows pass true.
HRESULT OpenTestRows(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, bool itemsAutoPost,
                     IBaseFactory** rows) {
  if (!rows) return E_POINTER;
  *rows = nullptr;
  LONG id = 0;
  HRESULT hr = TestId(test, id);
  if (FAILED(hr)) return hr;
  // Starts as false because the result of get_Virtual is not checked; a call that leaves the flag
  // alone then means a test that is not virtual.
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  test.get_Virtual(&isVirtual);
  CComPtr<IDispatch> made;
  if (FAILED(hr = OpenBPComponentFactory(id, kTestOwnerType, test.GetKeyText(), isVirtual != VARIANT_FALSE, link,
                                         itemsAutoPost, &made))) {
    return hr;
  }
  if (!made) return E_UNEXPECTED;
  return made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(rows));
}

// Lists the component rows of the whole flow in order, with groups replaced by their members. The
// list is handed out only when the walk has succeeded, so a caller gets either the full list or
// null, never part of one.
HRESULT FlowComponents(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  CComPtr<IBaseFactory> rows;
  HRESULT hr = OpenTestRows(test, link, true, &rows);
  CComPtr<IList> result;
  if (FAILED(hr) || FAILED(hr = CVariantList::CreateList(&result))) return hr;
  if (FAILED(hr = CollectFlowComponents(rows.get(), result.get()))) return hr;
  *list = result.Detach();
  return S_OK;
}

HRESULT AddComponent(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IDispatch* component,
                     IDispatch** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  CComPtr<IComponent> placed;
  // A null argument and an object that is not an IComponent are answered alike, with E_POINTER.
  if (!component || FAILED(component->QueryInterface(IComponent::kIid, reinterpret_cast<void**>(&placed)))) {
    return E_POINTER;
  }
  VARIANT_BOOL obsolete = VARIANT_FALSE;
  HRESULT hr = placed->get_IsObsolete(&obsolete);
  if (FAILED(hr)) return hr;
  // Checked before the row factory is opened, so an obsolete component is refused with nothing
  // added to the test.
  if (obsolete != VARIANT_FALSE) {
    return qv::core::RaiseComError(u"Cannot perform this action on obsolete component.", u"",
                                   qv::core::ProductHResult(kObsoleteComponent));
  }
  VARIANT id;
  VariantInit(&id);
  if (FAILED(hr = placed->get_ID(&id))) return hr;
  CComPtr<IBaseFactory> rows;
  CComPtr<IDispatch> made;
  // The new row is made from the component's id, not from the object. The variant is cleared on
  // the next line whether or not the add worked, since it may own its contents.
  if (SUCCEEDED(hr = OpenTestRows(test, link, true, &rows))) hr = rows->AddItem(id, &made);
  VariantClear(&id);
  if (FAILED(hr)) return hr;
  if (!made) return E_UNEXPECTED;
  // The pointer handed out is the row's IBPComponent2 face, although the parameter is typed as a
  // plain IDispatch.
  return made->QueryInterface(IBPComponent2::kIid, reinterpret_cast<void**>(row));
}

HRESULT DeleteComponent(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IDispatch* row) {
  if (!row) return E_POINTER;
  VARIANT id;
  VariantInit(&id);
  HRESULT hr = flows::IdOfObject(row, id);
  CComPtr<IBaseFactory> rows;
  // Each step runs only if the one before succeeded, so hr keeps the first failure, and the id is
  // cleared on every path.
  if (SUCCEEDED(hr) && SUCCEEDED(hr = OpenTestRows(test, link, true, &rows))) hr = rows->RemoveItem(id);
  VariantClear(&id);
  return hr;
}

HRESULT ComponentById(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, LONG id, IDispatch** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  CComPtr<IBaseFactory> rows;
  HRESULT hr = OpenTestRows(test, link, true, &rows);
  if (FAILED(hr)) return hr;
  VARIANT key;
  VariantInit(&key);
  // A VT_I4 variant owns nothing, so the key needs no VariantClear.
  key.vt = VT_I4;
  key.lVal = id;
  return rows->get_Item(key, row);
}

HRESULT GroupById(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, LONG id, IBPGroup** group) {
  if (!group) return E_POINTER;
  *group = nullptr;
  // Only negative ids are refused: -1 gives E_INVALIDARG, while 0 goes on to MakeGroup. Success
  // does not show that such a group exists, because no row is looked up here.
  if (id < 0) return E_INVALIDARG;
  LONG testId = 0;
  const HRESULT hr = TestId(test, testId);
  if (FAILED(hr)) return hr;
  return MakeGroup(id, testId, link, group);
}

// Adds a row made from no component, marks it as a group through its subtype, posts it, and then
// builds the group object from the row's id.
HRESULT AddGroup(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IBPGroup** group) {
  if (!group) return E_POINTER;
  *group = nullptr;
  CComPtr<IBaseFactory> rows;
  HRESULT hr = OpenTestRows(test, link, true, &rows);
  if (FAILED(hr)) return hr;
  VARIANT empty;
  VariantInit(&empty);
  // AddComponent passes a component id at this point; a group has none, so a null value is sent in
  // its place.
  empty.vt = VT_NULL;
  CComPtr<IDispatch> made;
  CComPtr<IBaseField> row;
  if (FAILED(hr = rows->AddItem(empty, &made))) return hr;
  if (!made) return E_UNEXPECTED;
  if (FAILED(hr = FaceOf(made.get(), row))) return hr;
  VARIANT subtype;
  VariantInit(&subtype);
  CBstr(kGroupSubtype).CopyToVariant(&subtype);
  hr = row->put_Field(CBstr(u"BC_SUBTYPE_ID"), subtype);
  VariantClear(&subtype);
  if (FAILED(hr) || FAILED(hr = row->Post())) return hr;
  VARIANT id;
  VariantInit(&id);
  LONG groupId = 0;
  // The id is read after Post, not before: a row still known by a negative temporary id would be
  // refused by GroupById.
  hr = row->get_ID(&id);
  const bool read = SUCCEEDED(hr) && flows::ToLong(id, groupId);
  VariantClear(&id);
  if (FAILED(hr)) return hr;
  if (!read) return E_UNEXPECTED;
  return GroupById(test, link, groupId, group);
}

HRESULT DeleteGroup(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IDispatch* group) {
  CComPtr<IBPGroup> view;
  // Anything that is not an IBPGroup, null included, is an invalid argument, and nothing has been
  // opened yet.
  if (!group || FAILED(group->QueryInterface(IBPGroup::kIid, reinterpret_cast<void**>(&view)))) return E_INVALIDARG;
  LONG id = 0;
  CComPtr<IBaseFactory> factory;
  HRESULT hr = view->get_ID(&id);
  if (FAILED(hr) || FAILED(hr = OpenTestRows(test, link, true, &factory))) return hr;
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = id;
  // A group object is made for any id without asking the server: the row
  // must be a group before anything is moved or removed, or a component
  // row would go with its iterations and parameters.
  CComPtr<IDispatch> groupRow;
  bool isGroup = false;
  if (FAILED(hr = factory->get_Item(key, &groupRow)) || FAILED(hr = IsGroupRow(groupRow.get(), isGroup))) return hr;
  if (!isGroup) return E_INVALIDARG;
  CComPtr<IList> members;
  if (FAILED(hr = view->get_BPComponents(&members))) return hr;
  std::vector<CComPtr<IDispatch>> rows;
  if (FAILED(hr = ListItems(members.get(), rows))) return hr;
  // The members go first and the group row last. A member that cannot be deleted ends the
  // operation with the group still there, but the members before it are already gone. The rows
  // were copied into a vector beforehand, so deletions do not shift the positions being walked.
  for (const CComPtr<IDispatch>& row : rows) {
    if (FAILED(hr = view->DeleteBPComponent(row.get()))) return hr;
  }
  return factory->RemoveItem(key);
}

// The answer is set to false before the type is read, so it stays false on failure. The comparison
// with FLOW ignores case.
HRESULT IsFlowTest(CQvBaseBusinessProcess& test, bool& flow) {
  flow = false;
  CBstr type;
  const HRESULT hr = test.GetFieldString(CBstr(u"TS_TYPE"), type);
  if (FAILED(hr)) return hr;
  flow = qv::text::EqualsNoCase(type.View(), u"FLOW");
  return S_OK;
}

// True for a flow itself and for a test with at least one row, in a group or not, whose component
// stands for a flow test. It stops at the first such row and does not look inside the placed flow.
HRESULT IsWithFlows(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, bool& withFlows) {
  HRESULT hr = IsFlowTest(test, withFlows);
  // A test that is itself a flow is answered here with S_OK, without reading its rows.
  if (FAILED(hr) || withFlows) return hr;
  CComPtr<IList> rows;
  if (FAILED(hr = FlowComponents(test, link, &rows))) return hr;
  std::vector<CComPtr<IDispatch>> items;
  if (FAILED(hr = ListItems(rows.get(), items))) return hr;
  for (const CComPtr<IDispatch>& row : items) {
    CComPtr<IComponent> component;
    // A row whose component cannot be read is passed over.
    if (ComponentOfRow(row.get(), component) != S_OK || !component) continue;
    if (FlowTestOf(component.get()) != 0) {
      withFlows = true;
      return S_OK;
    }
  }
  return S_OK;
}

// Locks every component the flow uses, or gives back what it took. The map visits components by
// ascending id. With 3, 5 and 8, where 5 was locked beforehand and 8 is refused, only 3 is
// unlocked again and the refusal is returned.
HRESULT LockComponents(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link) {
  Components components;
  HRESULT hr = UsedComponents(test, link, components);
  if (FAILED(hr)) return hr;
  // Holds plain pointers into the components map, which is declared outside the try block and so
  // still owns them when a handler unlocks.
  std::vector<IComponent*> taken;
  try {
    for (auto& [id, component] : components) {
      // A lock the caller held before this call answers S_OK without a
      // request: it is not this call's to give back on a later refusal.
      VARIANT_BOOL heldBefore = VARIANT_FALSE;
      if (FAILED(hr = component->get_IsLocked(&heldBefore))) {
        UnlockTaken(taken);
        return hr;
      }
      VARIANT_BOOL changed = VARIANT_FALSE;
      if (FAILED(hr = component->LockObject(&changed))) {
        UnlockTaken(taken);
        return hr;
      }
      if (heldBefore == VARIANT_FALSE) taken.push_back(component.get());
    }
  } catch (const qv::ComError& error) {
    UnlockTaken(taken);
    return error.Error();
  } catch (...) {
    // Keeps any other exception from leaving this function, where callers expect an HRESULT.
    UnlockTaken(taken);
    return UnknownError(test, u"LockComponents");
  }
  return S_OK;
}

// Works from the components found now, not from a record of what LockComponents took, so a lock
// the caller held earlier is included. The first failure ends the loop and leaves the later
// components untouched.
HRESULT UnlockAllComponents(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link) {
  Components components;
  HRESULT hr = UsedComponents(test, link, components);
  if (FAILED(hr)) return hr;
  for (auto& [id, component] : components) {
    if (FAILED(hr = component->UnLockObject())) return hr;
  }
  return S_OK;
}

// The request carries only the test's id, and success means only that the call went through, since
// the answer is dropped.
HRESULT AlertOnChangeDetected(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link) {
  return SendTestId(test, link, u"AlertBpTestsOnChangeDetected");
}

HRESULT DeleteChangeDetectionAlert(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link) {
  return SendTestId(test, link, u"DeleteChangeDetectionAlert");
}

// Asks for the stamp of a single field, named in the request by FIELD, and returns the
// LAST_TIME_STAMP text as the server wrote it, without converting it.
HRESULT LastTimestamp(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, const CBstr& field, CBstr& stamp) {
  LONG id = 0;
  HRESULT hr = TestId(test, id);
  if (FAILED(hr)) return hr;
  CFrec request;
  request.AddLong(u"IDS", id);
  request.AddString(u"FIELD", field);
  CBstr answer;
  if (FAILED(hr = CallServer(link, u"GetFlcTimestamp", request, answer))) return hr;
  return FirstAnswerValue(answer, u"LAST_TIME_STAMP", stamp);
}

HRESULT AllSupportAutomation(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, bool& all) {
  all = false;
  CFrec request;
  HRESULT hr = IdsRequest(test, request);
  CBstr answer;
  if (FAILED(hr) || FAILED(hr = CallServer(link, u"CheckAllComponentsInTestSupportBRPAutomation", request, answer))) {
    return hr;
  }
  CBstr flag;
  FirstAnswerValue(answer, u"SUPPORT_BRP_AUTOMATION", flag);
  // Only Y, in either case, counts as support; another value gives false with S_OK, so false alone
  // does not mean the call failed.
  all = qv::text::EqualsNoCase(flag.View(), u"Y");
  return S_OK;
}

// Returns the server's answer text whole as the findings. It is not parsed, so S_OK says that the
// check ran, not that the test passed it.
HRESULT Validate(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, CBstr& findings) {
  CFrec request;
  const HRESULT hr = IdsRequest(test, request);
  if (FAILED(hr)) return hr;
  return CallServer(link, u"ValidateBusinessProcess", request, findings);
}

HRESULT XmlDescription(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, bool showDesignSteps,
                       LONG instance, CBstr& xml) {
  LONG id = 0;
  HRESULT hr = TestId(test, id);
  if (FAILED(hr)) return hr;
  if (id < 0) {
    // A test known by a temporary id is read from the server by its id
    // column first; the server describes only what it has.
    VARIANT stored;
    VariantInit(&stored);
    if (FAILED(hr = test.RefreshField(CBstr(u"TS_TEST_ID"))) ||
        FAILED(hr = test.get_Field(CBstr(u"TS_TEST_ID"), &stored, nullptr))) {
      return hr;
    }
    VariantClear(&stored);
    // The value just fetched is not used itself; the id is read again from the test, now that its
    // id column has been refreshed.
    if (FAILED(hr = TestId(test, id))) return hr;
  }
  CFrec request;
  request.AddLong(u"ID", id);
  request.AddString(u"DEBUG", CBstr(u"Y"));
  // An instance of 0 or less means the test itself is described, and the field is left out of the
  // request.
  if (instance > 0) request.AddLong(u"TEST_INSTANCE", instance);
  if (showDesignSteps) request.AddString(u"SHOW_DESIGN_STEPS", CBstr(u"Y"));
  return CallServer(link, u"GenerateTestInstanceXML", request, xml);
}

}  // namespace bp_tests
