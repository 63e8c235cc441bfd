/*
 * Answers the link's automation calls by handing each to the entity behind the object. The object
 * and date members open a trace record, check the out pointer where there is one and stop with
 * kNotAttached when no entity is attached; the text members name a column and leave the rest to
 * GetTextProperty and PutTextProperty. The end supplies the two makers, one for the entity and one
 * for its automation object, which the link factories can use once InstallLinkItems has registered
 * kLinks.
 */
#include "client/entities/requirements/links/link.h"

#include <new>

#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/link_factories/item_classes.h"

namespace {

// Shared frame of the three object getters. The out pointer is nulled before the attachment check,
// so a caller that gets kNotAttached finds null and not an old pointer. The getter runs only with
// an entity attached, and its result goes back unchanged.
template <class Getter>
HRESULT ObjectMember(CLink& self, const char* member, IDispatch** out, Getter get) {
  const CLogRecord trace = WrapperTrace(member, &self);
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!self.InnerEntity()) return CLink::kNotAttached;
  return get(*self.InnerEntity(), out);
}

}  // namespace

HRESULT CLink::get_SourceEntity(IDispatch** pVal) {
  return ObjectMember(*this, "get_SourceEntity", pVal,
                      [](CQvBaseLink& link, IDispatch** out) { return link.GetSourceEntity(out); });
}

HRESULT CLink::get_TargetEntity(IDispatch** pVal) {
  return ObjectMember(*this, "get_TargetEntity", pVal,
                      [](CQvBaseLink& link, IDispatch** out) { return link.GetTargetEntity(out); });
}

HRESULT CLink::put_TargetEntity(IDispatch* newVal) {
  const CLogRecord trace = WrapperTrace("put_TargetEntity", this);
  if (!InnerEntity()) return kNotAttached;
  // The automation object goes along because the entity hands it on to put_Field as the wrapper of
  // the write.
  return InnerEntity()->PutTargetEntity(newVal, AutomationObject());
}

HRESULT CLink::get_LinkedByEntity(IDispatch** pVal) {
  return ObjectMember(*this, "get_LinkedByEntity", pVal,
                      [](CQvBaseLink& link, IDispatch** out) { return link.GetLinkedByEntity(out); });
}

HRESULT CLink::get_CreatedBy(BSTR* pVal) { return GetTextProperty("get_CreatedBy", CBstr(u"LN_CREATED_BY"), pVal); }
HRESULT CLink::put_CreatedBy(BSTR newVal) {
  return PutTextProperty("put_CreatedBy", CBstr(u"LN_CREATED_BY"), newVal);
}
HRESULT CLink::get_LinkType(BSTR* pVal) { return GetTextProperty("get_LinkType", CBstr(u"LN_LINK_TYPE"), pVal); }
HRESULT CLink::put_LinkType(BSTR newVal) { return PutTextProperty("put_LinkType", CBstr(u"LN_LINK_TYPE"), newVal); }
HRESULT CLink::get_Comment(BSTR* pVal) { return GetTextProperty("get_Comment", CBstr(u"LN_LINK_COMMENT"), pVal); }
HRESULT CLink::put_Comment(BSTR newVal) {
  return PutTextProperty("put_Comment", CBstr(u"LN_LINK_COMMENT"), newVal);
}

HRESULT CLink::get_CreationDate(DATE* pVal) {
  const CLogRecord trace = WrapperTrace("get_CreationDate", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetFieldDate(CBstr(u"LN_CREATION_DATE"), pVal);
}

HRESULT CLink::put_CreationDate(DATE newVal) {
  const CLogRecord trace = WrapperTrace("put_CreationDate", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutFieldDate(CBstr(u"LN_CREATION_DATE"), newVal);
}

namespace {

HRESULT MakeLink(const std::shared_ptr<CItemBinding>& binding, const CRemApiLinkXPtr& link,
                 RefPtr<ICachedEntity>& item) {
  // Both allocations, the shared entity and its reference, can throw. Running out of memory
  // becomes a result here; any other exception passes through to the caller.
  try {
    item = RefPtr<ICachedEntity>(new SharedEntityRef(std::make_shared<CQvBaseLink>(binding, link)));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT WrapLink(CFactoryTemplateCore& factory, const std::shared_ptr<CQvBaseField>& entity, IDispatch** item) {
  return WrapItemAs<CLink>(factory, entity, item);
}

// The link factory tells its links their owner itself (CLinkEntity).
constexpr LinkItemClass kLinks{&MakeLink, &WrapLink, nullptr};

}  // namespace

// kLinks is a namespace constant, so the pointer handed over stays valid while the module is
// loaded.
void InstallLinkItems() { SetLinkItemClass(&kLinks); }
void UninstallLinkItems() { SetLinkItemClass(nullptr); }
