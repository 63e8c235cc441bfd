// The requirement factory's object, its faces, the items it makes, its
// list requests and children lists, and how it tells open requirements.
#include "client/entities/requirements/req_entity/req_factory.h"

#include <new>

#include "client/core/errors/global_errors.h"
#include "client/core/link/user_session.h"
#include "client/core/text/value_text.h"
#include "client/entities/requirements/req_entity/req_entity.h"
#include "client/entities/requirements/req_entity/req_wrapper.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/factory_template/wrapper_extension_kinds.h"
#include "client/framework/keys/entity_key_of_id.h"
#include "client/idl/filter.h"

namespace qv::requirements {
namespace {

// Both registration functions find the row by this name; when no row has it, they do nothing.
constexpr char16_t kClass[] = u"CReqFactory";

HRESULT MakeReqFactory(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<IReqFactory6, CReqFactory>>(row, factory);
}

}  // namespace

CReqFactory::CReqFactory(const FactoryClass& row) : CQvBaseFactory(row) {
  // After the row's searchable and versioned faces, where late-bound
  // clients know it; then the fields of the types and the mail face, whose
  // MailEx no earlier face names.
  RegisterDualFace(static_cast<IDispatchImpl<ISupportHierarchicalFilter>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportEntityTypes>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IMailableFactory>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportTransientFieldsFactory>*>(this));
}

// Null passes the question on to the template's map, and the pointer is handed out without AddRef.
// The casts name an IDispatchImpl base first because the class reaches IDispatch through several
// of them: a direct cast to such a shared base would be ambiguous, and each face needs the pointer
// of its own subobject.
IUnknown* CReqFactory::OwnFaceFor(REFIID iid) {
  if (iid == IReqFactory6::kIid || iid == IReqFactory5::kIid || iid == IReqFactory4::kIid ||
      iid == IReqFactory3::kIid || iid == IReqFactory2::kIid || iid == IReqFactory::kIid ||
      iid == IBaseFactoryEx::kIid) {
    // One pointer serves all these ids, since IReqFactory6 extends the earlier faces.
    return static_cast<IReqFactory6*>(static_cast<IDispatchImpl<IReqFactory6>*>(this));
  }
  if (iid == ISupportHierarchicalFilter::kIid) {
    return static_cast<ISupportHierarchicalFilter*>(static_cast<IDispatchImpl<ISupportHierarchicalFilter>*>(this));
  }
  if (iid == ISupportEntityTypes::kIid) {
    return static_cast<ISupportEntityTypes*>(static_cast<IDispatchImpl<ISupportEntityTypes>*>(this));
  }
  if (iid == ISupportTransientFieldsFactory::kIid) {
    return static_cast<ISupportTransientFieldsFactory*>(
        static_cast<IDispatchImpl<ISupportTransientFieldsFactory>*>(this));
  }
  // Not among the row's faces, which the template answers.
  if (iid == IMailableFactory::kIid) {
    return static_cast<IMailableFactory*>(static_cast<IDispatchImpl<IMailableFactory>*>(this));
  }
  return nullptr;
}

// A face that is not in the table, such as IMailableFactory, gets whatever the base answers.
HRESULT CReqFactory::InterfaceSupportsErrorInfo(REFIID riid) {
  static const IID* const kFaces[] = {&IReqFactory::kIid,  &IReqFactory2::kIid, &IReqFactory3::kIid,
                                      &IReqFactory4::kIid, &IReqFactory5::kIid, &IReqFactory6::kIid,
                                      &ISupportHierarchicalFilter::kIid, &ISupportEntityTypes::kIid,
                                      &ISupportTransientFieldsFactory::kIid};
  for (const IID* face : kFaces) {
    if (riid == *face) return S_OK;
  }
  return CQvBaseFactory::InterfaceSupportsErrorInfo(riid);
}

// The entity made here has its binding but no link yet; InitItemSubtype adds that. SharedEntityRef
// lets a holder that counts references keep an entity that is owned by shared_ptr.
HRESULT CReqFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  const std::shared_ptr<CItemBinding> binding = ItemBinding();
  if (!binding) return Fail(1021, u"Not connected to a project.");
  try {
    item = RefPtr<ICachedEntity>(new SharedEntityRef(std::make_shared<CQvBaseReq>(binding)));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CReqFactory::InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) {
  // The base goes first because BindRequirement asks whether the entity is new and writes its
  // default fields, which needs a finished entity. If the base fails, the requirement is left
  // unbound.
  const HRESULT hr = CQvBaseFactory::InitItemSubtype(item, key, link);
  if (FAILED(hr)) return hr;
  if (auto* requirement = dynamic_cast<CQvBaseReq*>(&item)) requirement->BindRequirement(link);
  return hr;
}

HRESULT CReqFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  return WrapItemAs<CReq>(*this, entity, item, WrapperExtensionKindOf(Row()));
}

HRESULT CReqFactory::AddOwnerContext(CFrec& request, const CBstr& filter) {
  const HRESULT hr = CQvBaseFactory::AddOwnerContext(request, filter);
  if (FAILED(hr)) return hr;
  // A fetch naming its fields with no limit asks for every row.
  if (request.Exists(u"FIELDS") && request.Exists(u"LIMIT") && request.GetLong(u"LIMIT") == 0) {
    // With FIELDS present a LIMIT of 0 is taken out, while a LIMIT of 50 stays. Without FIELDS
    // even a LIMIT of 0 is sent as it is.
    request.Remove(u"LIMIT");
  }
  request.AddLong(u"TEMPLATE", 0);
  // The server adds the calculated columns these name.
  for (const char16_t* flag : {u"HAS_LINKAGE", u"HAS_TRACED_FROM", u"HAS_TRACED_TO", u"INCLUDE_RELATED_DATA"}) {
    request.Add(flag, u"");
  }
  return S_OK;
}

HRESULT CReqFactory::ReqError(LONG code, UINT message) {
  // The type can be missing; the error is then still made, only without a type's GUID as its
  // source.
  const EntityTypeInfo* type = FieldType();
  return Global::MakeQvError(code, message, type ? type->typeGuid : GUID{}, IReqFactory::kIid);
}

HRESULT CReqFactory::ReqError(LONG code, const OLECHAR* text, REFIID face) {
  const EntityTypeInfo* type = FieldType();
  return Global::MakeQvError(code, text, type ? type->typeGuid : GUID{}, face);
}

// The factory answers for itself; the reference added here is the caller's to release.
HRESULT CReqFactory::EntityTypes(ISupportEntityTypes** types) {
  if (!types) return E_POINTER;
  *types = static_cast<ISupportEntityTypes*>(static_cast<IDispatchImpl<ISupportEntityTypes>*>(this));
  (*types)->AddRef();
  return S_OK;
}

HRESULT CReqFactory::NotifyRequirement(LONG id, LONG eventValue, const CBstr& text) {
  const RefPtr<CProjectData> project = Project();
  const std::shared_ptr<CQvUserSession> session = UserSession();
  const IObjectTypeTable* types = ObjectTypeTable();
  // The factory's own type comes first, then the one the object type table has for this table
  // name. With neither, no key can be made and the answer is S_FALSE.
  const EntityTypeInfo* type = FieldType() ? FieldType() : types ? types->FindByTable(TableName()) : nullptr;
  if (!project || !session || !type) return S_FALSE;
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = id;
  std::unique_ptr<CExtensibleID> key;
  VARIANT keyId;
  VariantInit(&keyId);
  const HRESULT made = MakeEntityKey(number, *type, session->DomainName(), session->ProjectName(), key, &keyId);
  VariantClear(&keyId);
  if (FAILED(made) || !key) return S_FALSE;
  // The store takes both by reference and a subscriber may write to them, so copies go in.
  LONG told = eventValue;
  CBstr answer = text;
  // The store lets its lock go while the requirement hears it.
  return static_cast<HRESULT>(project->QuerySubscriber(kReqTypeCode, key->ToString(), told, answer, nullptr));
}

// The flag is only ever set to true, never cleared, so the caller must start it at false and may
// carry it over several answers. A requirement that is not open does not stop the loop: if 12 is
// not open and 15, named after it, is, the result is that of 15.
HRESULT CReqFactory::NotifyMoved(const CFrec& answer, bool& told) {
  HRESULT last = S_OK;
  if (!answer.Exists(u"MOVED_REQ")) return last;
  CFrec moved(answer.Get(u"MOVED_REQ"));
  // Anything but 1 ends the walk, so a failed read cannot keep it going.
  while (moved.ReadRecord() == 1) {
    for (int at = 0; at < moved.GetCount(); ++at) {
      last = NotifyRequirement(StrToLong(moved.GetNameAt(at).View()), kOrderChanged, moved.GetValueAt(at));
      told = true;
    }
  }
  return last;
}

HRESULT CReqFactory::GetChildrenList(LONG FatherID, IList** pList) {
  return GetFilteredChildrenList(FatherID, nullptr, pList);
}

HRESULT CReqFactory::GetFilteredChildrenList(LONG FatherID, IDispatch* Filter, IList** pList) {
  const CLogRecord trace = WrapperTrace("GetFilteredChildrenList", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  return FailOnThrow([&] {
    CComPtr<IQvFilter2> filter;
    HRESULT hr = S_OK;
    if (Filter) {
      if (FAILED(hr = Filter->QueryInterface(IQvFilter2::kIid, reinterpret_cast<void**>(&filter)))) return hr;
    } else {
      CComPtr<IDispatch> made;
      if (FAILED(hr = NewFilter(&made))) return hr;
      // A factory that reports success but gives no filter leaves hr at S_OK, so that case needs a
      // failure code of its own.
      if (!made || FAILED(hr = made->QueryInterface(IQvFilter2::kIid, reinterpret_cast<void**>(&filter)))) {
        return FAILED(hr) ? hr : E_NOINTERFACE;
      }
    }
    BSTR kept = nullptr;
    // Taken before the father condition goes in, since this text is what puts a caller's filter
    // back afterwards.
    if (FAILED(hr = filter->get_Text(&kept))) return hr;
    BSTR father = CBstr(FatherID).AllocSysString();
    BSTR column = CBstr(u"RQ_FATHER_ID").AllocSysString();
    // For father 12 this sets the RQ_FATHER_ID condition to the text 12 beside the filter's other
    // conditions. A caller's filter carries it until the text is put back, so it must not be used
    // elsewhere during the call.
    hr = filter->put_Filter(column, father);
    if (SUCCEEDED(hr)) hr = filter->NewList(pList);
    // A caller's filter keeps its text; the factory's own goes with the call.
    const HRESULT restored = Filter ? filter->put_Text(kept) : S_OK;
    // No return lies between the allocations and this point, so the strings are freed whether or
    // not the list was made.
    SysFreeString(column);
    SysFreeString(father);
    SysFreeString(kept);
    // A list whose filter could not be put back is released, so a failure never comes with a list.
    // When the list itself failed, that error is returned and not the one from restoring.
    if (SUCCEEDED(hr) && FAILED(restored)) {
      if (*pList) (*pList)->Release();
      *pList = nullptr;
      return restored;
    }
    return hr;
  });
}

// Must run before the row is asked for a factory, or the template's own object is made instead.
void RegisterReqFactory() {
  if (const FactoryClass* row = FindFactoryClass(kClass)) SetFactoryObjectMaker(*row, &MakeReqFactory);
}

void UnregisterReqFactory() {
  if (const FactoryClass* row = FindFactoryClass(kClass)) SetFactoryObjectMaker(*row, nullptr);
}

}  // namespace qv::requirements
