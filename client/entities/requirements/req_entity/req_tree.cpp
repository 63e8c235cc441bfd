// The requirement in its tree: its paragraph and path, a move, a value
// given to every requirement below it, and reading it again with them.
#include <set>

#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/link/server_call_text.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/entities/requirements/req_entity/req_entity.h"
#include "client/idl/entity_base.h"
#include "client/idl/factory_base.h"
#include "platform/errors/com_error.h"

namespace qv::requirements {
namespace {

constexpr char16_t kFatherCycle[] = u"The requirement tree names a requirement among its own fathers.";

// A field of the requirement of an id, read through the connection's
// requirement factory as any client reads it.
HRESULT ReadOther(IBaseFactory* factory, LONG id, const CBstr& field, CBstr& text) {
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = id;
  CComPtr<IDispatch> item;
  HRESULT hr = factory->get_Item(key, &item);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseField> entity;
  if (!item || FAILED(hr = item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity)))) {
    return FAILED(hr) ? hr : E_FAIL;
  }
  BSTR name = field.AllocSysString();
  VARIANT value;
  VariantInit(&value);
  hr = entity->get_Field(name, &value);
  SysFreeString(name);
  if (FAILED(hr)) return hr;
  text = CBstr::FromVariant(value);
  VariantClear(&value);
  return S_OK;
}

}  // namespace

HRESULT CQvBaseReq::get_Paragraph(CBstr& paragraph) { return WalkUp(CBstr(u"RQ_ORDER_ID"), u".", paragraph); }

HRESULT CQvBaseReq::get_Path(CBstr& path) { return WalkUp(CBstr(u"RQ_REQ_NAME"), u"\\", path); }

HRESULT CQvBaseReq::WalkUp(const CBstr& field, const char16_t* separator, CBstr& text) {
  text = CBstr();
  try {
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = GetFieldValue(field, &value, nullptr, true);
    if (FAILED(hr)) return hr;
    std::u16string walked = CBstr::FromVariant(value);
    VariantClear(&value);
    if (FAILED(hr = GetFieldValue(CBstr(u"RQ_FATHER_ID"), &value, nullptr, true))) return hr;
    LONG father = StrToLong(CBstr::FromVariant(value));
    VariantClear(&value);
    if (father < 0) {
      text = CBstr(std::move(walked));
      return S_OK;
    }
    CComPtr<IDispatch> factoryObject;
    if (FAILED(hr = link_.GetReqFactory(&factoryObject))) return hr;
    CComPtr<IBaseFactory> factory;
    if (!factoryObject ||
        FAILED(hr = factoryObject->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) {
      return FAILED(hr) ? hr : E_FAIL;
    }
    // The fathers met so far: a father met again is a cycle in the
    // server's data, which would otherwise be walked for ever.
    std::set<LONG> met{OwnId()};
    while (father >= 0) {
      if (!met.insert(father).second) return Global::MakeQvError(5000, kFatherCycle, TypeInfo().typeGuid, IID_NULL);
      CBstr step;
      if (FAILED(hr = ReadOther(factory.get(), father, field, step))) return hr;
      walked = step.Str() + separator + walked;
      CBstr next;
      if (FAILED(hr = ReadOther(factory.get(), father, CBstr(u"RQ_FATHER_ID"), next))) return hr;
      father = next.IsBlank() ? -1 : StrToLong(next.View());
    }
    text = CBstr(std::move(walked));
    return S_OK;
  } catch (const qv::ComError& error) {
    return Failed(error);
  }
}

HRESULT CQvBaseReq::Move(LONG newFatherId, LONG newOrder) {
  try {
    const bool heldLock = LockState().Locked() && !LockState().LockedByOther();
    CFrec request;
    request.Add(u"METHOD", u"MOVE");
    request.AddLong(u"ID", OwnId());
    request.AddLong(u"NEW_FATHER", newFatherId);
    request.AddLong(u"NEW_ORDER", newOrder);
    if (heldLock) request.AddLong(u"UNLOCK", 1);
    IQvServerApi4* server = link_.operator->();
    const qv::core::InText sent(request.WriteText());
    qv::core::OutText received;
    qv::ThrowIfFailed(server->PostReq(sent, received.Out()));
    CBstr answerText;
    received.MoveTo(answerText);
    CFrec answer(answerText);
    answer.ReadRecord();
    if (answer.Exists(u"FIELDS")) ApplyServerValues(answer.Get(u"FIELDS"));
    const LONG oldFather = answer.GetLong(u"OLD_FATHER");
    if (answer.Exists(u"OLD_FATHER") && oldFather != newFatherId) {
      NotifyRequirement(newFatherId, kSonAdded, CBstr(u"1"));
      NotifyRequirement(oldFather, kSonRemoved, CBstr(u"1"));
    }
    NotifyMoved(answer);
    if (heldLock) LockState().Clear();
    return S_OK;
  } catch (const qv::ComError& error) {
    return Failed(error);
  }
}

HRESULT CQvBaseReq::PopulateValueToChildren(const CBstr& fieldName) {
  try {
    CFrec request;
    request.AddLong(u"ID", OwnId());
    request.Add(u"FIELD_NAME", fieldName);
    NamedServerCall(link_, u"PopulateReqReleaseValue", request.WriteText());
  } catch (const qv::ComError& error) {
    return Failed(error);
  }
  RefreshAfterChildUpdate();
  return S_OK;
}

namespace {

// The requirements the cascade on this thread is reading again: each
// tells those below it, which tell theirs; a father cycle in the server's
// data would bring the cascade back to one it already read.
thread_local std::set<LONG> tCascade;

}  // namespace

HRESULT CQvBaseReq::RefreshWithChildren() {
  const LONG own = OwnId();
  if (!tCascade.insert(own).second) return S_FALSE;
  struct Leave {
    LONG id;
    ~Leave() { tCascade.erase(id); }
  } leave{own};
  const HRESULT hr = Refresh();
  if (FAILED(hr)) return hr;
  ResetAlerts();
  RefPtr<CProjectData> project;
  if (SUCCEEDED(FindProjectDataOfSession(link_, project)) && project) {
    // Every requirement open beside it hears it; those below this one
    // read again.
    const CKeyedText parent = SubscriptionParentKey();
    CBstr text(OwnId());
    // A requirement of the connection's factory has no owner: its parent
    // key's kind is -1 too, but its text is not empty.
    if (!parent.text.IsEmpty()) project->NotifyKind(parent, kFatherRefreshed, kReqTypeCode, text, nullptr);
  }
  return S_OK;
}

HRESULT CQvBaseReq::RefreshAfterChildUpdate() {
  RefPtr<CProjectData> project;
  if (SUCCEEDED(FindProjectDataOfSession(link_, project)) && project) {
    // Bit 2 the lists, bit 4 the data of the table.
    project->ClearCaches(link_.LinkId(), TableName(), 2 | 4);
  }
  const HRESULT hr = RefreshWithChildren();
  ResetAlerts();
  return hr;
}

}  // namespace qv::requirements
