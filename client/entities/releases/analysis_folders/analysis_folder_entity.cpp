#include "client/entities/releases/analysis_folders/analysis_folder_entity.h"

#include <mutex>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/link/named_call.h"
#include "client/core/records/frec.h"
#include "client/entities/releases/analysis_rules/related_entities.h"
#include "client/entities/releases/analysis_rules/value_change.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/idl/analysis.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"

namespace {

bool TextIsYes(const CBstr& text) {
  return !text.IsEmpty() && (text.View().front() == u'Y' || text.View().front() == u'y');
}

HRESULT RefuseFor(REFCLSID source) { return analysis::Refuse(source, IAnalysisItemFolder::kIid); }

}  // namespace

HRESULT CQvBaseAnalysisItemFolder::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"AIF_NAME"), CBstr(u"AIF_SEGMENT_ID")};
  return S_OK;
}

HRESULT CQvBaseAnalysisItemFolder::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CRemApiLinkXPtr asking = link;
  CComPtr<IDispatch> object;
  const HRESULT hr = asking.GetAnalysisItemFolderFactory(&object);
  if (FAILED(hr)) return hr;
  if (!object) return E_POINTER;
  return object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
}

HRESULT CQvBaseAnalysisItemFolder::NewOwnedFactory(const char16_t* factoryClass, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  return CreateOwnedChildFactory(factoryClass, kAnalysisItemFolderType, GetKeyText(), isVirtual != VARIANT_FALSE,
                                 link_, factory);
}

HRESULT CQvBaseAnalysisItemFolder::GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories,
                                                     const CRemApiLinkXPtr&) {
  factories.clear();
  for (const char16_t* factoryClass : {u"CAnalysisItemFolderFactory", u"CAnalysisItemFactory"}) {
    CComPtr<IDispatch> made;
    HRESULT hr = NewOwnedFactory(factoryClass, &made);
    if (FAILED(hr)) return hr;
    if (!made) return E_POINTER;
    CComPtr<IBaseFactory> factory;
    if (FAILED(hr = made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) return hr;
    factories.push_back(factory);
  }
  return S_OK;
}

HRESULT CQvBaseAnalysisItemFolder::CurrentScope(bool& isPublic, bool keep) {
  const int known = publicFlag_.load();
  if (known != 2) {
    isPublic = known == 1;
    return S_OK;
  }
  CBstr text;
  const HRESULT hr = GetFieldString(CBstr(u"AIF_PUBLIC"), text);
  if (FAILED(hr)) return hr;
  isPublic = TextIsYes(text);
  if (keep) publicFlag_.store(isPublic ? 1 : 0);
  return S_OK;
}

HRESULT CQvBaseAnalysisItemFolder::Ask(const analysis::CheckedUser& user, const CBstr& action) {
  bool enabled = false;
  const HRESULT hr = analysis::ActionEnabled(link_, action, user.name, enabled);
  if (FAILED(hr)) return hr;
  return enabled ? S_OK : RefuseFor(TypeInfo().typeGuid);
}

HRESULT CQvBaseAnalysisItemFolder::FolderCheck(const analysis::CheckedUser& user, const char16_t* action, int mode) {
  if (mode == 0) return S_OK;
  if (mode == 2) {
    bool isPublic = false;
    const HRESULT hr = CurrentScope(isPublic, false);
    if (FAILED(hr)) return hr;
    if (!isPublic) return S_OK;
  }
  if (user.exempt) return S_OK;
  return Ask(user, analysis::FolderActionName(action));
}

HRESULT CQvBaseAnalysisItemFolder::ItemTypeCheck(const analysis::CheckedUser& user, const char16_t* action,
                                                 const CBstr& type, bool isPublic) {
  if (user.exempt) return S_OK;
  return Ask(user, type.IsEmpty() ? analysis::FolderActionName(action)
                                  : analysis::ItemActionName(action, type.View(), isPublic));
}

HRESULT CQvBaseAnalysisItemFolder::ItemTypesBelow(std::vector<CBstr>& types) {
  types.clear();
  LONG id = 0;
  HRESULT hr = EntityIdAsLong(*this, &id);
  if (FAILED(hr)) return hr;
  CFrec request;
  request.Add(u"TABLE_NAME", u"ANALYSIS_ITEM_FOLDERS");
  request.AddLong(u"AIF_PARENT_ID", id);
  CBstr answerText;
  try {
    answerText = NamedServerCall(link_, u"GetChildrenAnalysisItemsTypes", request.WriteText());
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IAnalysisItemFolder::kIid);
  }
  CFrec answer(answerText);
  if (answer.ReadRecord() < 1 || answer.GetCount() == 0) return S_OK;
  std::vector<CBstr> parts;
  answer.Get(u"AI_TYPE").SplitByChar(u',', parts);
  for (const CBstr& part : parts) {
    if (!part.IsEmpty()) types.push_back(part);
  }
  return S_OK;
}

HRESULT CQvBaseAnalysisItemFolder::CheckFieldChange(const CBstr& name, const VARIANT& value) {
  analysis::CheckedUser user;
  HRESULT hr = analysis::UserOf(link_, user);
  if (FAILED(hr)) return hr;
  const bool moves = name.EqualsNoCase(u"AIF_PARENT_ID");
  const bool rescopes = name.EqualsNoCase(u"AIF_PUBLIC");
  if (!moves && !rescopes) return FolderCheck(user, u"modify", 2);
  bool newPublic = false;
  if (moves) {
    LONG parentId = 0;
    if (!analysis::AsLong(value, parentId)) return E_INVALIDARG;
    if (parentId < 1) {
      CBstr text;
      if (FAILED(hr = GetFieldString(CBstr(u"AIF_PUBLIC"), text))) return hr;
      newPublic = TextIsYes(text);
    } else {
      CComPtr<IDispatch> parent;
      if (FAILED(hr = analysis::FolderOfId(link_, parentId, &parent))) return hr;
      CComPtr<IBaseField> entity;
      if (FAILED(hr = parent->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity)))) return hr;
      VARIANT flag;
      VariantInit(&flag);
      BSTR column = SysAllocString(u"AIF_PUBLIC");
      hr = entity->get_Field(column, &flag);
      SysFreeString(column);
      if (SUCCEEDED(hr)) newPublic = analysis::IsYes(flag);
      VariantClear(&flag);
      if (FAILED(hr)) return hr;
    }
  } else {
    bool ignored = false;
    if (FAILED(hr = CurrentScope(ignored, true))) return hr;
    newPublic = analysis::IsYes(value);
  }
  if (FAILED(hr = FolderCheck(user, u"delete", 2))) return hr;
  if (FAILED(hr = FolderCheck(user, u"add", newPublic ? 1 : 0))) return hr;
  std::vector<CBstr> types;
  if (FAILED(hr = ItemTypesBelow(types))) return hr;
  if (types.empty()) return S_OK;
  bool nowPublic = false;
  if (FAILED(hr = CurrentScope(nowPublic, false))) return hr;
  for (const CBstr& type : types) {
    if (!nowPublic && FAILED(hr = ItemTypeCheck(user, u"delete", type, false))) return hr;
    if (FAILED(hr = ItemTypeCheck(user, u"add", type, newPublic))) return hr;
  }
  return S_OK;
}

HRESULT CQvBaseAnalysisItemFolder::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                             PutOrigin origin) {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  HRESULT hr = get_Virtual(&isVirtual);
  if (FAILED(hr)) return hr;
  if (isVirtual == VARIANT_FALSE) {
    // Putting what the field holds changes nothing and asks nothing.
    CBstr current;
    if (FAILED(hr = GetFieldString(name, current))) return hr;
    const analysis::FieldKind kind = name.EqualsNoCase(u"AIF_PUBLIC")      ? analysis::FieldKind::kFlag
                                     : name.EqualsNoCase(u"AIF_PARENT_ID") ? analysis::FieldKind::kNumber
                                                                           : analysis::FieldKind::kText;
    if (analysis::PutChanges(current, value, kind) && FAILED(hr = CheckFieldChange(name, value))) return hr;
  }
  return CQvBaseTreeField::put_Field(name, value, wrapper, origin);
}

HRESULT CQvBaseAnalysisItemFolder::TakeCreationValues(const analysis::NewEntityValues& values) {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  if (isVirtual == VARIANT_FALSE) return S_OK;
  HRESULT hr = StoreOwnerColumn(CBstr(u"AIF_PARENT_ID"), CBstr(values.parentId));
  if (FAILED(hr) || !values.hasSegment) return hr;
  if (FAILED(hr = StoreOwnerColumn(CBstr(u"AIF_SEGMENT_ID"), CBstr(values.segmentId)))) return hr;
  return StoreOwnerColumn(CBstr(u"AIF_PUBLIC"), CBstr(values.segmentPublic ? u"Y" : u"N"));
}

HRESULT CQvBaseAnalysisItemFolder::PreparePostUnlocked() {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  HRESULT hr = get_Virtual(&isVirtual);
  if (FAILED(hr) || isVirtual == VARIANT_FALSE) return hr;
  analysis::CheckedUser user;
  if (FAILED(hr = analysis::UserOf(link_, user))) return hr;
  return FolderCheck(user, u"add", 2);
}

HRESULT CQvBaseAnalysisItemFolder::OnPostAnswer(const CBstr& answer) {
  const CBstr related = analysis::RelatedModifiedOf(answer);
  const std::lock_guard guard(relatedLock_);
  related_ = related;
  return S_OK;
}

HRESULT CQvBaseAnalysisItemFolder::OnPostedUnlocked(HRESULT result) {
  CBstr related;
  {
    const std::lock_guard guard(relatedLock_);
    related = std::move(related_);
    related_ = CBstr();
  }
  if (FAILED(result)) return result;
  publicFlag_.store(2);
  const HRESULT applied =
      analysis::ApplyRelatedModified(link_, related,
                                     {{u"ANALYSIS_ITEM_FOLDERS", 57, analysis::RelatedChange::kUpdateFields},
                                      {u"ANALYSIS_ITEMS", 58, analysis::RelatedChange::kUpdateFields},
                                      {u"DASHBOARD_PAGE_ITEMS", 61, analysis::RelatedChange::kDrop}});
  if (FAILED(applied)) {
    // The server has the folder: what the caches keep of the entities it
    // changed is only stale, and they are read again once they age out.
    CLogRecord record("AnalysisFolderRelatedEntities", true, true, true, this, g_pLogMQ);
    record.AddError(applied, u"The cached entities the post changed could not be brought in line.");
  }
  return result;
}

HRESULT CheckAnalysisFolderRemoval(const CRemApiLinkXPtr& link, IDispatch* folder, REFCLSID source) {
  if (!folder) return E_POINTER;
  CComPtr<IBaseField> entity;
  HRESULT hr = folder->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity));
  if (FAILED(hr)) return hr;
  VARIANT flag;
  VariantInit(&flag);
  BSTR column = SysAllocString(u"AIF_PUBLIC");
  hr = entity->get_Field(column, &flag);
  SysFreeString(column);
  const bool isPublic = SUCCEEDED(hr) && analysis::IsYes(flag);
  VariantClear(&flag);
  if (FAILED(hr)) return hr;
  if (!isPublic) return S_OK;
  analysis::CheckedUser user;
  if (FAILED(hr = analysis::UserOf(link, user))) return hr;
  bool enabled = false;
  if (FAILED(hr = analysis::ActionEnabled(link, analysis::FolderActionName(u"delete"), user.name, enabled))) return hr;
  return enabled ? S_OK : analysis::Refuse(source, IAnalysisItemFolderFactory::kIid);
}
