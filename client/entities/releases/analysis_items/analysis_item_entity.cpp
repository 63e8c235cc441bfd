#include "client/entities/releases/analysis_items/analysis_item_entity.h"

#include <mutex>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/entities/releases/analysis_rules/related_entities.h"
#include "client/entities/releases/analysis_rules/value_change.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/idl/analysis.h"
#include "platform/com/com_ptr.h"

namespace {

constexpr LONG kReadOnlyField = 11112;
constexpr std::u16string_view kReadOnlyText =
    u"Cannot set value for Read Only field of not virtual Analysis Item. Field Name:";

bool IsOneOf(const CBstr& name, std::initializer_list<const char16_t*> columns) {
  for (const char16_t* column : columns) {
    if (name.EqualsNoCase(column)) return true;
  }
  return false;
}

}  // namespace

HRESULT CQvBaseAnalysisItem::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"AI_NAME"), CBstr(u"AI_PUBLIC"), CBstr(u"AI_TYPE"),
             CBstr(u"AI_SUB_TYPE"), CBstr(u"AI_MODULE"), CBstr(u"AI_SEGMENT_ID")};
  return S_OK;
}

HRESULT CQvBaseAnalysisItem::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CRemApiLinkXPtr asking = link;
  CComPtr<IDispatch> object;
  const HRESULT hr = asking.GetAnalysisItemFolderFactory(&object);
  if (FAILED(hr)) return hr;
  if (!object) return E_POINTER;
  return object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
}

HRESULT CQvBaseAnalysisItem::Refused() { return analysis::Refuse(TypeInfo().typeGuid, IAnalysisItem::kIid); }

HRESULT CQvBaseAnalysisItem::CurrentScope(bool& isPublic, bool keep) {
  const int known = publicFlag_.load();
  if (known != 2) {
    isPublic = known == 1;
    return S_OK;
  }
  CBstr text;
  const HRESULT hr = GetFieldString(CBstr(u"AI_PUBLIC"), text);
  if (FAILED(hr)) return hr;
  isPublic = !text.IsEmpty() && (text.View().front() == u'Y' || text.View().front() == u'y');
  if (keep) publicFlag_.store(isPublic ? 1 : 0);
  return S_OK;
}

HRESULT CQvBaseAnalysisItem::ActionCheck(const analysis::CheckedUser& user, const char16_t* action, Scope scope) {
  if (user.exempt) return S_OK;
  bool isPublic = scope == Scope::kPublic;
  HRESULT hr = S_OK;
  if (scope == Scope::kOwn && FAILED(hr = CurrentScope(isPublic, false))) return hr;
  CBstr type;
  if (FAILED(hr = GetFieldString(CBstr(u"AI_TYPE"), type))) return hr;
  LONG permission = 0;
  if (FAILED(hr = analysis::PermissionType(link_, analysis::ItemActionName(action, type.View(), isPublic), user.name,
                                           permission))) {
    return hr;
  }
  return permission == 0 ? Refused() : S_OK;
}

HRESULT CQvBaseAnalysisItem::OwnerCheck(const analysis::CheckedUser& user, const char16_t* action) {
  if (user.exempt) return S_OK;
  bool isPublic = false;
  HRESULT hr = CurrentScope(isPublic, false);
  if (FAILED(hr)) return hr;
  if (!isPublic) return S_OK;
  CBstr type;
  if (FAILED(hr = GetFieldString(CBstr(u"AI_TYPE"), type))) return hr;
  LONG permission = 0;
  if (FAILED(hr = analysis::PermissionType(link_, analysis::ItemActionName(action, type.View(), true), user.name,
                                           permission))) {
    return hr;
  }
  if (permission != 1) return S_OK;
  // A right on owned items only: an owner that cannot be read refuses as
  // surely as another owner does.
  CBstr owner;
  if (FAILED(hr = GetFieldString(CBstr(u"AI_OWNER"), owner))) return hr;
  return owner.EqualsNoCase(user.name) ? S_OK : Refused();
}

HRESULT CQvBaseAnalysisItem::VerifyModifyItemPermission() {
  analysis::CheckedUser user;
  HRESULT hr = analysis::UserOf(link_, user);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = ActionCheck(user, u"modify", Scope::kOwn))) return hr;
  return OwnerCheck(user, u"modify");
}

HRESULT CQvBaseAnalysisItem::CheckFieldChange(const CBstr& name, const VARIANT& value) {
  const bool moves = name.EqualsNoCase(u"AI_PARENT_ID");
  const bool rescopes = name.EqualsNoCase(u"AI_PUBLIC");
  if (!moves && !rescopes) return VerifyModifyItemPermission();
  analysis::CheckedUser user;
  HRESULT hr = analysis::UserOf(link_, user);
  if (FAILED(hr)) return hr;
  bool newPublic = false;
  if (moves) {
    LONG folderId = 0;
    if (!analysis::AsLong(value, folderId)) return E_INVALIDARG;
    if (folderId != 0) {
      CComPtr<IDispatch> folder;
      if (FAILED(hr = analysis::FolderOfId(link_, folderId, &folder))) return hr;
      CComPtr<IBaseField> entity;
      if (FAILED(hr = folder->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity)))) return hr;
      VARIANT flag;
      VariantInit(&flag);
      BSTR column = SysAllocString(u"AIF_PUBLIC");
      hr = entity->get_Field(column, &flag);
      SysFreeString(column);
      if (SUCCEEDED(hr)) newPublic = analysis::IsYes(flag);
      VariantClear(&flag);
      if (FAILED(hr)) return hr;
    } else if (FAILED(hr = CurrentScope(newPublic, false))) {
      return hr;
    }
  } else {
    bool ignored = false;
    if (FAILED(hr = CurrentScope(ignored, true))) return hr;
    newPublic = analysis::IsYes(value);
  }
  // A move out of a scope and into another.
  if (FAILED(hr = ActionCheck(user, u"delete", Scope::kOwn))) return hr;
  if (FAILED(hr = OwnerCheck(user, u"delete"))) return hr;
  return ActionCheck(user, u"add", newPublic ? Scope::kPublic : Scope::kPrivate);
}

HRESULT CQvBaseAnalysisItem::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                       PutOrigin origin) {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  HRESULT hr = get_Virtual(&isVirtual);
  if (FAILED(hr)) return hr;
  const bool posted = isVirtual == VARIANT_FALSE;
  if (name.EqualsNoCase(u"AI_OWNER") || (posted && IsOneOf(name, {u"AI_TYPE", u"AI_SUB_TYPE", u"AI_MODULE"}))) {
    return Fail(kReadOnlyField, std::u16string(kReadOnlyText) + u"%s", name.View());
  }
  if (posted) {
    // Putting what the field holds changes nothing and asks nothing.
    CBstr current;
    if (FAILED(hr = GetFieldString(name, current))) return hr;
    const analysis::FieldKind kind = name.EqualsNoCase(u"AI_PUBLIC")      ? analysis::FieldKind::kFlag
                                     : name.EqualsNoCase(u"AI_PARENT_ID") ? analysis::FieldKind::kNumber
                                                                          : analysis::FieldKind::kText;
    const bool changes = analysis::PutChanges(current, value, kind);
    if (changes && FAILED(hr = CheckFieldChange(name, value))) return hr;
  }
  return CQvBaseChildField::put_Field(name, value, wrapper, origin);
}

HRESULT CQvBaseAnalysisItem::TakeCreationValues(const analysis::NewEntityValues& values) {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  if (isVirtual == VARIANT_FALSE) return S_OK;
  HRESULT hr = StoreOwnerColumn(CBstr(u"AI_PARENT_ID"), CBstr(values.parentId));
  if (FAILED(hr) || !values.hasSegment) return hr;
  if (FAILED(hr = StoreOwnerColumn(CBstr(u"AI_SEGMENT_ID"), CBstr(values.segmentId)))) return hr;
  // A private segment's items are private; a public one's public.
  return StoreOwnerColumn(CBstr(u"AI_PUBLIC"), CBstr(values.segmentPublic ? u"Y" : u"N"));
}

HRESULT CQvBaseAnalysisItem::NewOwnedFactory(const char16_t* factoryClass, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  return CreateOwnedChildFactory(factoryClass, kAnalysisItemType, GetKeyText(), isVirtual != VARIANT_FALSE, link_,
                                 factory);
}

HRESULT CQvBaseAnalysisItem::PreparePostUnlocked() {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  HRESULT hr = get_Virtual(&isVirtual);
  if (FAILED(hr) || isVirtual == VARIANT_FALSE) return hr;
  analysis::CheckedUser user;
  if (FAILED(hr = analysis::UserOf(link_, user))) return hr;
  return ActionCheck(user, u"add", Scope::kOwn);
}

HRESULT CQvBaseAnalysisItem::OnPostAnswer(const CBstr& answer) {
  const CBstr related = analysis::RelatedModifiedOf(answer);
  const std::lock_guard guard(relatedLock_);
  related_ = related;
  return S_OK;
}

HRESULT CQvBaseAnalysisItem::OnPostedUnlocked(HRESULT result) {
  CBstr related;
  {
    const std::lock_guard guard(relatedLock_);
    related = std::move(related_);
    related_ = CBstr();
  }
  if (FAILED(result)) return result;
  publicFlag_.store(2);
  const HRESULT applied = analysis::ApplyRelatedModified(
      link_, related, {{u"DASHBOARD_PAGE_ITEMS", 61, analysis::RelatedChange::kDrop}});
  if (FAILED(applied)) {
    // The server has the item: what the caches keep of the page items is
    // only stale, and they are read again once they age out.
    CLogRecord record("AnalysisItemRelatedEntities", true, true, true, this, g_pLogMQ);
    record.AddError(applied, u"The cached dashboard page items the post changed could not be dropped.");
  }
  return result;
}

HRESULT CheckAnalysisItemRemoval(const CRemApiLinkXPtr& link, IDispatch* item, REFCLSID source) {
  if (!item) return E_POINTER;
  analysis::CheckedUser user;
  HRESULT hr = analysis::UserOf(link, user);
  if (FAILED(hr)) return hr;
  if (user.exempt) return S_OK;
  CComPtr<IBaseField> entity;
  if (FAILED(hr = item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity)))) return hr;
  const auto read = [&](const char16_t* column, VARIANT* value) {
    BSTR name = SysAllocString(column);
    const HRESULT got = entity->get_Field(name, value);
    SysFreeString(name);
    return got;
  };
  VARIANT value;
  VariantInit(&value);
  if (FAILED(hr = read(u"AI_TYPE", &value))) return hr;
  const CBstr type(value);
  VariantClear(&value);
  if (FAILED(hr = read(u"AI_PUBLIC", &value))) return hr;
  const bool isPublic = analysis::IsYes(value);
  VariantClear(&value);
  const CBstr action = analysis::ItemActionName(u"delete", type.View(), isPublic);
  // The enabled question is asked as the server's client asks it; only its
  // failure counts, the kind of right decides.
  bool enabled = false;
  if (FAILED(hr = analysis::ActionEnabled(link, action, user.name, enabled))) return hr;
  LONG permission = 0;
  if (FAILED(hr = analysis::PermissionType(link, action, user.name, permission))) return hr;
  if (permission == 0) return analysis::Refuse(source, IAnalysisItemFactory::kIid);
  if (permission != 1) return S_OK;
  if (FAILED(hr = read(u"AI_OWNER", &value))) return hr;
  const CBstr owner(value);
  VariantClear(&value);
  return owner.EqualsNoCase(user.name) ? S_OK : analysis::Refuse(source, IAnalysisItemFactory::kIid);
}
