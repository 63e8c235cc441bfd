/*
 * Gives the analysis folder entity its table-specific parts: creation columns, child factories,
 * related tables and the permission questions that a field change raises. CheckFieldChange leads
 * the permission work. It finds out whether the change alters the folder's scope, and if so asks
 * the server through ItemTypesBelow which item types the folder contains and puts each to
 * ItemTypeCheck.
 */
#include "client/entities/releases/analysis_folders/analysis_folder_entity.h"

#include <mutex>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/link/named_call.h"
#include "client/core/records/frec.h"
#include "client/entities/releases/analysis_rules/scoped_item.h"
#include "client/entities/releases/analysis_rules/value_change.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/idl/analysis.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"

HRESULT CQvBaseAnalysisItemFolder::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"AIF_NAME"), CBstr(u"AIF_SEGMENT_ID")};
  return S_OK;
}

HRESULT CQvBaseAnalysisItemFolder::GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr&) {
  return OwnedFactories({u"CAnalysisItemFolderFactory", u"CAnalysisItemFactory"}, factories);
}

HRESULT CQvBaseAnalysisItemFolder::ItemTypeCheck(const analysis::CheckedUser& user, const char16_t* action,
                                                 const CBstr& type, bool isPublic) {
  // An exempt user passes without a question. For others an empty type asks about the folder
  // action, a filled one about that type of item.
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
  // An answer without a record or without values means no items below: the list stays empty and
  // the call succeeds.
  if (answer.ReadRecord() < 1 || answer.GetCount() == 0) return S_OK;
  std::vector<CBstr> parts;
  answer.Get(u"AI_TYPE").SplitByChar(u',', parts);
  for (const CBstr& part : parts) {
    // Empty parts are dropped, so "A,,B" gives the two types A and B.
    if (!part.IsEmpty()) types.push_back(part);
  }
  return S_OK;
}

// Treats a change of scope as a delete from the old scope and an add to the new one, for the
// folder and then for the item types below it. Other changes need only the modify permission. The
// first refusal ends the check and is returned.
HRESULT CQvBaseAnalysisItemFolder::CheckFieldChange(const CBstr& name, const VARIANT& value) {
  analysis::CheckedUser user;
  HRESULT hr = analysis::UserOf(link_, user);
  if (FAILED(hr)) return hr;
  bool rescoped = false;
  bool newPublic = false;
  if (FAILED(hr = ScopeAfter(name, value, rescoped, newPublic))) return hr;
  if (!rescoped) return FolderCheck(user, u"modify", 2);
  if (FAILED(hr = FolderCheck(user, u"delete", 2))) return hr;
  if (FAILED(hr = FolderCheck(user, u"add", newPublic ? 1 : 0))) return hr;
  std::vector<CBstr> types;
  if (FAILED(hr = ItemTypesBelow(types))) return hr;
  if (types.empty()) return S_OK;
  bool nowPublic = false;
  if (FAILED(hr = CurrentScope(nowPublic, false))) return hr;
  for (const CBstr& type : types) {
    // The delete question is asked only while the folder is not public. With two item types, going
    // from private to public asks four item questions, and going from public to private asks two.
    if (!nowPublic && FAILED(hr = ItemTypeCheck(user, u"delete", type, false))) return hr;
    if (FAILED(hr = ItemTypeCheck(user, u"add", type, newPublic))) return hr;
  }
  return S_OK;
}

HRESULT CQvBaseAnalysisItemFolder::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                             PutOrigin origin) {
  return CheckedPut(name, value, wrapper, origin);
}

std::span<const analysis::RelatedTable> CQvBaseAnalysisItemFolder::RelatedTables() {
  // Static storage keeps the table alive after the return, as the span only points at it.
  static constexpr analysis::RelatedTable kTables[] = {
      {u"ANALYSIS_ITEM_FOLDERS", 57, analysis::RelatedChange::kUpdateFields},
      {u"ANALYSIS_ITEMS", 58, analysis::RelatedChange::kUpdateFields},
      {u"DASHBOARD_PAGE_ITEMS", 61, analysis::RelatedChange::kDrop}};
  return kTables;
}

HRESULT CheckAnalysisFolderRemoval(const CRemApiLinkXPtr& link, IDispatch* folder, REFCLSID source) {
  // Supplies the scope column and the names for analysis folders; the shared check does the rest
  // and its result is returned unchanged.
  return analysis::CheckFolderRemoval(link, folder, u"AIF_PUBLIC", u"AnalysisFolders", source,
                                      IAnalysisItemFolderFactory::kIid);
}
