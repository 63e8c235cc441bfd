/*
 * Loads the notification rules from the server, keeps one object for each id, and hands them out
 * singly or as a list. Both requests take the lock, load when nothing is loaded yet, and answer
 * from the map. The map is rebuilt as a whole, never merged, and the loaded flag is set only after
 * a complete pass. The registered creator gives each new manager its link before anyone can use
 * it.
 */
#include "client/entities/defects/rules/rule_manager.h"

#include <mutex>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/defects/alerts/alert_calls.h"
#include "client/entities/defects/rules/rule.h"
#include "platform/errors/com_error.h"

namespace qv::rules {

void CQvRuleManager::Initialize(const CRemApiLinkXPtr& link) {
  // Before the object is handed out (the connection's lock is held then,
  // which comes after this object's): no lock.
  link_ = link;
  rules_.clear();
  loaded_ = false;
}

HRESULT CQvRuleManager::FailCaught() const {
  try {
    // Raises the exception being handled once more to tell a server failure from other ones, so
    // this may be called only from a catch block.
    throw;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, CLSID_RuleManager, IID_IRuleManager);
  } catch (...) {
    return Global::MakeQvError(5000, 140u, CLSID_RuleManager, IID_IRuleManager);
  }
}

HRESULT CQvRuleManager::LoadRules() {
  CFrec request;
  request.Add(u"IDS", u"");
  const CBstr answer = qv::alerts::AlertCall(link_, &IQvServerApi4::GetRuleValue, request.WriteText());
  // The server call comes before this, so one that throws leaves the earlier rules in place.
  // Clearing also parts the manager from rule objects callers still hold: their unposted changes
  // do not show in the objects made below.
  rules_.clear();
  loaded_ = false;
  CFrec records;
  // An empty or unreadable answer is not an error: it leaves the map empty and still counts as
  // loaded.
  if (!answer.IsEmpty() && records.TrySetText(answer)) {
    while (records.ReadRecord() == 1) {
      RuleValues values;
      values.id = records.GetLong(u"RL_ID");
      values.description = records.Get(u"RL_DESCRIPTION");
      values.recipient = records.Get(u"RL_RECIPIENT");
      values.isActive = records.GetBool(u"RL_IS_ACTIVE");
      values.toMail = records.GetBool(u"RL_TO_MAIL");
      CComPtr<IDispatch> rule;
      // Leaving here keeps loaded_ false, so the rules read so far are not taken for the full set
      // and the next request loads again.
      if (const HRESULT hr = CRule::Create(values, link_, &rule); FAILED(hr)) return hr;
      // When an id comes twice, the later record replaces the earlier one.
      rules_[values.id] = rule;
    }
  }
  loaded_ = true;
  return S_OK;
}

HRESULT CQvRuleManager::GetRule(LONG ID, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const std::lock_guard guard(lock_);
    if (!loaded_) {
      if (const HRESULT hr = LoadRules(); FAILED(hr)) return hr;
    }
    const auto found = rules_.find(ID);
    if (found == rules_.end()) return S_FALSE;
    *pVal = CComPtr<IDispatch>(found->second).Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CQvRuleManager::get_Rules(VARIANT_BOOL NeedRefresh, IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const std::lock_guard guard(lock_);
    if (NeedRefresh == VARIANT_FALSE || !loaded_) {
      if (const HRESULT hr = LoadRules(); FAILED(hr)) return hr;
    }
    CComPtr<IList> list;
    HRESULT hr = CVariantList::CreateList(&list);
    if (FAILED(hr)) return hr;
    for (const auto& [id, rule] : rules_) {
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      // The variant borrows the map's pointer without adding a reference, so it must not be
      // cleared here; VariantClear would release a reference the map still counts on.
      item.pdispVal = rule.get();
      if (FAILED(hr = list->Add(item))) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

void InstallRuleManager() {
  RegisterConnectionObjectCreator(u"CQvRuleManager", [](const CConnectionObjectArgs& args, IDispatch** object) {
    CComObject<CQvRuleManager>* made = nullptr;
    const HRESULT hr = CComObject<CQvRuleManager>::CreateInstance(&made);
    if (FAILED(hr)) return hr;
    // Holds the object through initialization and the query; if the query fails, the object is
    // released here.
    CComPtr<CComObject<CQvRuleManager>> held(made);
    held->Initialize(args.link);
    return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
  });
}

}  // namespace qv::rules
