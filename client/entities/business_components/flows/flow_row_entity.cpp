/*
 * Holds a flow row's data and keeps it in step with the server and with other rows in memory.
 * Derived values such as the test id are found on first need and kept under cacheLock_, while
 * notified field values change under the entity's lock. A post runs in two steps: OnPostAnswer
 * keeps the text of the moved rows, and OnPostedUnlocked later passes it to TellMovedRows. That
 * notifies the rows named there through the project's subscriptions, and a receiving row takes its
 * new order in OnNotify. The row factory uses the same telling functions after adds and moves.
 */
#include "client/entities/business_components/flows/flow_row_entity.h"

#include <mutex>
#include <typeinfo>
#include <utility>

#include "client/core/entities/entity_key.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/entities/business_components/components/component_name_rule.h"
#include "client/entities/business_components/flows/flow_factory.h"
#include "client/entities/business_components/flows/flow_rules.h"
#include "client/idl/entity_base.h"
#include "client/idl/factory_base.h"

namespace {

constexpr LONG kOrderChanged = 10;
// flow_row_factory.cpp defines this code again for its sender's side; the two values must stay
// equal or moved rows keep their old parent.
constexpr LONG kParentChanged = 24;
constexpr std::u16string_view kRowTable = u"BPTEST_TO_COMPONENTS";

}  // namespace

CBaseBPComponent::CBaseBPComponent(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr ownerTable)
    : CQvBaseDependentField(std::move(binding), true),
      link_(std::move(link)),
      // A factory without an owner makes rows of the flow's top level.
      ownerTable_(ownerTable.IsEmpty() ? CBstr(u"TEST") : std::move(ownerTable)) {}

bool CBaseBPComponent::GetOwnerTypeColumn(CBstr& column) {
  column = CBstr(u"BC_PARENT_TYPE");
  return true;
}

// Answers the table fixed at construction. A parent change told later alters the BC_PARENT_TYPE
// field, not this value.
bool CBaseBPComponent::GetOwnerTypeValue(CBstr& table) {
  table = ownerTable_;
  return true;
}

HRESULT CBaseBPComponent::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"BC_FLC_ID")};
  return S_OK;
}

// A row already on the server only caches the id; a new one also stores it as BC_FLC_ID. With -1
// nothing is stored, while 0 passes the test and is.
HRESULT CBaseBPComponent::TakeTestId(LONG testId) {
  {
    // cacheLock_ ranks as a leaf, so this block ends before the calls below, which may take other
    // locks.
    const std::lock_guard guard(cacheLock_);
    testId_ = testId;
  }
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  if (isVirtual == VARIANT_FALSE || testId < 0) return S_OK;
  return StoreOwnerColumn(CBstr(u"BC_FLC_ID"), CBstr(testId));
}

// The name rule runs before the base put, so a bad BC_NAME changes nothing. A failure of either
// step is raised under the member and column, as in "put_Field::BC_NAME".
HRESULT CBaseBPComponent::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  HRESULT hr = S_OK;
  if (name.EqualsNoCase(CBstr(u"BC_NAME"))) hr = CheckComponentFolderName(CBstr(flows::Deref(value)));
  // The owner's modify grant holds for flow rows as for every dependent.
  if (SUCCEEDED(hr)) hr = CQvBaseDependentField::put_Field(name, value, wrapper, origin);
  if (SUCCEEDED(hr)) return hr;
  return flows::RaiseForMember(hr, u"CBaseBPComponent", this, u"put_Field::" + name.Str());
}

// The values are set as loaded ones and do not pass through put_Field, so neither the name rule
// nor the modify grant is asked for them.
LONG CBaseBPComponent::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  if (eventValue == kOrderChanged) {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    SetLoadedFieldValue(CBstr(u"BC_ORDER"), text);
    return 0;
  }
  if (eventValue == kParentChanged) {
    // "40,TEST" has its comma at 2: Left(2) gives the id "40" and Mid(3) the table "TEST". Text
    // without a comma is taken whole as the id, and the type becomes empty.
    const int comma = text.Find(u',');
    const qv::sys::CriticalSectionLock guard(EntityLock());
    SetLoadedFieldValue(CBstr(u"BC_PARENT_ID"), comma < 0 ? text : text.Left(comma));
    SetLoadedFieldValue(CBstr(u"BC_PARENT_TYPE"), comma < 0 ? CBstr() : text.Mid(comma + 1));
    return 0;
  }
  return CQvBaseDependentField::OnNotify(eventValue, text, argument);
}

LONG CBaseBPComponent::CachedTestId() {
  const std::lock_guard guard(cacheLock_);
  return testId_;
}

HRESULT CBaseBPComponent::TestId(IDispatch* wrapper, LONG& testId) {
  testId = CachedTestId();
  // Only a positive id counts as known; -1 and 0 both lead to a new lookup.
  if (testId > 0) return S_OK;
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  HRESULT hr = S_OK;
  if (!ownerTable_.EqualsNoCase(CBstr(u"TEST")) && isVirtual != VARIANT_FALSE) {
    // A new row under an unposted parent row has no BC_FLC_ID of its own
    // yet: its parent row's is the flow's.
    CComPtr<IDispatch> parent;
    if (FAILED(hr = GetParentObject(&parent, wrapper, link_))) return hr;
    CComPtr<IBaseField> field;
    // A parent call that succeeds but yields no object leaves hr at success, so the return below
    // turns that case into E_UNEXPECTED.
    if (!parent || FAILED(hr = parent->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) {
      return FAILED(hr) ? hr : E_UNEXPECTED;
    }
    VARIANT value;
    VariantInit(&value);
    BSTR column = SysAllocString(u"BC_FLC_ID");
    hr = field->get_Field(column, &value);
    SysFreeString(column);
    // A value that is no number gives 0 and still succeeds. The 0 is cached too, but the next call
    // looks again because it is not positive.
    if (SUCCEEDED(hr) && !flows::ToLong(value, testId)) testId = 0;
    VariantClear(&value);
  } else {
    hr = GetFieldLong(CBstr(u"BC_FLC_ID"), &testId);
  }
  if (FAILED(hr)) return hr;
  const std::lock_guard guard(cacheLock_);
  testId_ = testId;
  return S_OK;
}

HRESULT CBaseBPComponent::IterationsCount(int& count) {
  {
    const std::lock_guard guard(cacheLock_);
    count = iterationsCount_;
  }
  // 0 stands for "not read yet", so a row whose BC_ITER_NUM really is 0 reads the field on each
  // call.
  if (count != 0) return S_OK;
  LONG read = 0;
  const HRESULT hr = GetFieldLong(CBstr(u"BC_ITER_NUM"), &read);
  if (FAILED(hr)) return hr;
  count = static_cast<int>(read);
  const std::lock_guard guard(cacheLock_);
  iterationsCount_ = count;
  return S_OK;
}

void CBaseBPComponent::SetIterationsCount(int count) {
  const std::lock_guard guard(cacheLock_);
  iterationsCount_ = count;
}

HRESULT CBaseBPComponent::MismatchIds(std::vector<LONG>& ids) {
  {
    const std::lock_guard guard(cacheLock_);
    // The flag marks the column as read, not the list's content, so a row without mismatches is
    // not read again either.
    if (mismatchLoaded_) {
      ids = mismatchIds_;
      return S_OK;
    }
  }
  CBstr text;
  const HRESULT hr = GetFieldString(CBstr(u"BC_PARAM_MISMATCH_IDS"), text);
  if (FAILED(hr)) return hr;
  const std::lock_guard guard(cacheLock_);
  mismatchIds_ = flows::ParseMismatchIds(text.View());
  mismatchLoaded_ = true;
  ids = mismatchIds_;
  return S_OK;
}

void CBaseBPComponent::SetMismatchIds(std::vector<LONG> ids) {
  const std::lock_guard guard(cacheLock_);
  // The loaded mark stays as it is: a first read still takes the column.
  mismatchIds_ = std::move(ids);
}

// The old ids stay in mismatchIds_ until the next read replaces them. The test id and the placed
// component outlive a refresh.
void CBaseBPComponent::ForgetRefreshedCaches() {
  const std::lock_guard guard(cacheLock_);
  iterationsCount_ = 0;
  mismatchLoaded_ = false;
}

CBstr CBaseBPComponent::KeyTextOf(LONG id, const CBstr& table) {
  return flows::KeyTextInContext(GetKeyText(), id, table);
}

HRESULT CBaseBPComponent::ItemInContext(IDispatch* factoryObject, LONG id, const CBstr& table, IDispatch** item) {
  // A row of a baseline or a version finds its test and component there.
  return flows::ItemInContext(GetKeyText(), factoryObject, id, table, item);
}

HRESULT CBaseBPComponent::Component(IDispatch** component) {
  if (!component) return E_POINTER;
  *component = nullptr;
  CBstr subtype;
  HRESULT hr = GetFieldString(CBstr(u"BC_SUBTYPE_ID"), subtype);
  if (FAILED(hr)) return hr;
  // The group and id tests come before the cache, so a row whose BC_CO_ID is 0 or less answers
  // null even if a component was cached earlier.
  if (subtype.EqualsNoCase(CBstr(flows::kGroupSubtype))) return S_OK;
  LONG id = 0;
  if (FAILED(hr = GetFieldLong(CBstr(u"BC_CO_ID"), &id))) return hr;
  if (id <= 0) return S_OK;
  CComPtr<IComponent> cached;
  {
    const std::lock_guard guard(cacheLock_);
    cached = component_;
  }
  // Asked outside the cache's lock: the component's own faces take locks
  // of their own.
  if (cached) {
    cached->QueryInterface(IDispatch::kIid, reinterpret_cast<void**>(component));
    return S_OK;
  }
  CRemApiLinkXPtr link = link_;
  CComPtr<IDispatch> factory;
  if (FAILED(hr = link.GetComponentFactory(&factory))) return hr;
  CComPtr<IDispatch> item;
  if (FAILED(hr = ItemInContext(factory.get(), id, CBstr(u"COMPONENT"), &item))) return hr;
  CComPtr<IComponent> typed;
  if (!item || FAILED(hr = item->QueryInterface(IComponent::kIid, reinterpret_cast<void**>(&typed)))) {
    return FAILED(hr) ? hr : E_UNEXPECTED;
  }
  {
    const std::lock_guard guard(cacheLock_);
    // Two callers may fetch at the same time, since the lock is not held during the fetch. The
    // first result stays cached, and each caller still gets the item it fetched.
    if (!component_) component_ = typed;
  }
  *component = item.Detach();
  return S_OK;
}

HRESULT CBaseBPComponent::Test(IDispatch* wrapper, IDispatch** test) {
  if (!test) return E_POINTER;
  *test = nullptr;
  LONG testId = 0;
  HRESULT hr = TestId(wrapper, testId);
  if (FAILED(hr)) return hr;
  CRemApiLinkXPtr link = link_;
  CComPtr<IDispatch> factory;
  if (FAILED(hr = link.GetTestFactory(&factory))) return hr;
  return ItemInContext(factory.get(), testId, CBstr(u"TEST"), test);
}

HRESULT CBaseBPComponent::OnPostAnswer(const CBstr& answer) {
  CFrec record(answer);
  record.ReadRecord();
  // An answer without moved rows clears the text, so nothing is left over from an earlier post.
  movedRows_ = record.Exists(u"MOVED_BPCOMPS") ? record.Get(u"MOVED_BPCOMPS") : CBstr();
  return S_OK;
}

HRESULT CBaseBPComponent::OnPostedUnlocked(HRESULT result) {
  CBstr moved;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    // Taking the text out under the lock means it is told at most once; after a failed post it is
    // dropped untold.
    moved = std::exchange(movedRows_, CBstr());
  }
  if (FAILED(result) || moved.IsEmpty()) return result;
  RowTelling where{RefPtr<CProjectData>(), UserSessionOf(link_), GetKeyText()};
  FindProjectDataOfSession(link_, where.project);
  const HRESULT told = TellMovedRows(where, moved);
  // The row is already posted here, yet a failed telling replaces the successful result.
  return FAILED(told) ? told : result;
}

HRESULT TellRow(const RowTelling& where, LONG id, LONG code, const CBstr& text) {
  if (!where.project) return E_FAIL;
  CBstr key;
  // Only the id and type of the context key are replaced; its other parts stay, so the rows are
  // sought in the same context as the flow.
  if (const std::unique_ptr<CExtensibleID> context = CExtensibleID::Parse(where.contextKey)) {
    context->SetId(id);
    context->SetType(CBstr(kRowTable));
    key = context->ToString();
  } else if (where.session) {
    // A factory without an owner: the rows of the connected project.
    key = CExtensibleID(where.session->DomainName(), where.session->ProjectName(), id, CBstr(kRowTable)).ToString();
  } else {
    return S_FALSE;
  }
  LONG told = code;
  CBstr value = text;
  // Rows nobody holds (1) have nothing to change.
  const LONG answer = where.project->QuerySubscriber(kFlowRowType, key, told, value, nullptr);
  return answer < 0 ? static_cast<HRESULT>(answer) : answer == 1 ? S_FALSE : S_OK;
}

HRESULT TellMovedRows(const RowTelling& where, const CBstr& moved) {
  CFrec records(moved);
  // The names of a record are row ids and its values orders: 412=3 sends row 412 code 10 with "3".
  // Rows nobody holds do not stop the loop, but the first failure leaves the remaining rows
  // untold.
  while (records.ReadRecord() == 1) {
    for (int at = 0; at < records.GetCount(); ++at) {
      const LONG id = StrToLong(records.GetNameAt(at).View());
      const HRESULT hr = TellRow(where, id, kOrderChanged, records.GetValueAt(at));
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}
