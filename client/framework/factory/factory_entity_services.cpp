/*
 * Answers what an item asks by passing it on: events to the link's connection, conversions to
 * field rules made anew for each call, permission and subtype questions to the project, and fetch,
 * lock, post and mail to two helpers built over one server object. What happens when the other
 * side is absent differs by kind. Without a connection the value events let the item go on,
 * without field rules the conversions leave the value as it is, and without permissions the
 * questions put to them fail. Workflow mode and related data come from whichever answerer is
 * installed at the time of the call.
 */
#include "client/framework/factory/factory_entity_services.h"

#include "client/core/connection/connection.h"
#include "client/framework/entity_object/item_events.h"
#include "client/framework/entity_object/project_field_rules.h"
#include "client/framework/factory/default_subtype.h"
#include "client/framework/factory/entity_subsystems.h"
#include "client/framework/factory/item_event_sink.h"
#include "client/framework/fields/late_bound.h"
#include "client/framework/fields/system_fields.h"

namespace {

constexpr DISPID kUpdatingItem = 17;

// An added or updated item told to the connection's clients; the item is
// only borrowed for the call.
void FireItemNotice(const CRemApiLinkXPtr& link, void (CQvConnection::*fire)(const CBstr&, const VARIANT&),
                    const CBstr& table, IDispatch* item) {
  CQvConnection* connection = ConnectionOf(link);
  if (!connection) return;
  VARIANT object;
  // The VARIANT holds the caller's pointer without an AddRef, so it must not be cleared here:
  // VariantClear would release a reference this function never took.
  object.vt = VT_DISPATCH;
  object.pdispVal = item;
  (connection->*fire)(table, object);
}

}  // namespace

// The parameters are moved into the members first, so server_ is built from project_ and link_ and
// not from the emptied parameters. This relies on the order of declaration in the class: project_,
// link_ and table_ before server_, and server_ before the two helpers that are built on it.
CFactoryEntityServices::CFactoryEntityServices(RefPtr<CProjectData> project, CRemApiLinkXPtr link, CBstr table,
                                               CProjectEntityServer::FetchMember fetch,
                                               CProjectEntityServer::FetchMember post)
    : project_(std::move(project)),
      link_(std::move(link)),
      table_(std::move(table)),
      server_(project_, link_, fetch, post),
      fetchAndLock_(server_),
      postAndMail_(server_) {}

// The table is read out of calls before calls is moved into server_. Declaring table_ after
// server_ would make it read a moved-from object.
CFactoryEntityServices::CFactoryEntityServices(RefPtr<CProjectData> project, CRemApiLinkXPtr link,
                                               CProjectEntityServer::NamedCalls calls)
    : project_(std::move(project)),
      link_(std::move(link)),
      table_(calls.table),
      server_(project_, link_, std::move(calls)),
      fetchAndLock_(server_),
      postAndMail_(server_) {}

// With no connection there is no client to object, so the answer is true without asking.
bool CFactoryEntityServices::FireGettingItemValue(const CBstr& table, IDispatch* item, const CBstr& field) {
  CQvConnection* connection = ConnectionOf(link_);
  return !connection || CConnectionItemEvents(*connection).GettingItemValue(table, item, field);
}

void CFactoryEntityServices::FireGetItemValue(const CBstr& table, IDispatch* item, const CBstr& field,
                                              VARIANT* value) {
  if (CQvConnection* connection = ConnectionOf(link_)) {
    CConnectionItemEvents(*connection).GetItemValue(table, item, field, value);
  }
}

// As for the getting event, no connection means true, and the value then stays as the caller
// passed it.
bool CFactoryEntityServices::FireSettingItemValue(const CBstr& table, IDispatch* item, const CBstr& field,
                                                  VARIANT* value) {
  CQvConnection* connection = ConnectionOf(link_);
  return !connection || CConnectionItemEvents(*connection).SettingItemValue(table, item, field, value);
}

void CFactoryEntityServices::FireSetItemValue(const CBstr& table, IDispatch* item, const CBstr& field,
                                              const VARIANT& value) {
  if (CQvConnection* connection = ConnectionOf(link_)) {
    CConnectionItemEvents(*connection).SetItemValue(table, item, field, value);
  }
}

// This one is handed the link and not a connection, so the case without a connection is decided
// inside FireVetoableItemEvent.
bool CFactoryEntityServices::FireUpdatingItem(const CBstr& table, IDispatch* item) {
  return FireVetoableItemEvent(link_, kUpdatingItem, table, item);
}

void CFactoryEntityServices::FireAddItem(const CBstr& table, IDispatch* item) {
  FireItemNotice(link_, &CQvConnection::FireOnAddItem, table, item);
}

void CFactoryEntityServices::FireUpdateItem(const CBstr& table, IDispatch* item) {
  FireItemNotice(link_, &CQvConnection::FireOnUpdateItem, table, item);
}

// The replacement is not written, so a caller must not read it after S_FALSE. SUCCEEDED holds for
// S_FALSE too; only a comparison with S_OK tells the two apart.
HRESULT CFactoryEntityServices::OfferPutToExtensions(const CBstr&, const VARIANT&, IDispatch*, VARIANT*) {
  return S_FALSE;
}

std::unique_ptr<CProjectFieldRules> CFactoryEntityServices::Rules() {
  // The cast gives null both when the project has no system fields and when they are of another
  // class, so callers have a single case to handle.
  auto fields = std::dynamic_pointer_cast<CSystemFields>(project_->SystemFields(link_));
  if (!fields) return nullptr;
  return std::make_unique<CProjectFieldRules>(std::move(fields), link_);
}

// Without rules the answer is S_FALSE with an empty value, which is not a failure.
HRESULT CFactoryEntityServices::FieldProperty(const CBstr& field, const CBstr& property, CBstr& value) {
  value = CBstr();
  const auto rules = Rules();
  return rules ? rules->FieldProperty(field, property, value) : S_FALSE;
}

// Without rules the text itself becomes the value, unconverted: "12" is handed on as text and not
// as a number.
HRESULT CFactoryEntityServices::TextToValue(const CBstr& field, const CBstr& text, VARIANT* value) {
  const auto rules = Rules();
  if (rules) return rules->TextToValue(field, text, value);
  text.CopyToVariant(value);
  return S_OK;
}

// Without rules the value stays the id it was and the call still succeeds, so S_OK does not prove
// that a reference was made. ReferenceToId does the same in the other direction.
HRESULT CFactoryEntityServices::IdToReference(const CBstr& field, VARIANT* value) {
  const auto rules = Rules();
  return rules ? rules->IdToReference(field, value) : S_OK;
}

HRESULT CFactoryEntityServices::ReferenceToId(const CBstr& field, VARIANT* value) {
  const auto rules = Rules();
  return rules ? rules->ReferenceToId(field, value) : S_OK;
}

HRESULT CFactoryEntityServices::PrepareValue(const CBstr& field, VARIANT* value, CBstr& text, bool required,
                                             LONG root, bool blankAllowed) {
  const auto rules = Rules();
  // Unlike the conversions above, this fails without rules, so a value that could not be prepared
  // is not taken for a prepared one.
  if (!rules) return E_FAIL;
  return rules->PrepareValue(field, value, text, required, root, blankAllowed);
}

// False also stands for having no field rules, here and in IsHiddenField: without metadata no
// field counts as managed or hidden.
bool CFactoryEntityServices::IsManagedField(const CBstr& field) {
  const auto rules = Rules();
  return rules && rules->IsManagedField(field);
}

bool CFactoryEntityServices::IsHiddenField(const CBstr& field, bool tableSupportsHiding) {
  const auto rules = Rules();
  return rules && rules->IsHiddenField(field, tableSupportsHiding);
}

// A failure to get the permissions is returned in place of their verdict, so a caller that stops
// on any failure also stops when nobody could be asked.
HRESULT CFactoryEntityServices::CheckCanModifyField(IDispatch* item, const CBstr& table, const CBstr& field,
                                                    const CBstr& from, const CBstr& to, bool asWorkflow) {
  std::shared_ptr<ICustomizationPermissions> permissions;
  const HRESULT hr = Permissions(permissions);
  return FAILED(hr) ? hr : permissions->CheckCanModifyField(item, table, field, from, to, asWorkflow);
}

HRESULT CFactoryEntityServices::InheritedOwnerOfChange(IDispatch* item, const CBstr& table, const CBstr& field,
                                                       CBstr& owner) {
  // Emptied before the permissions are asked for, so no earlier owner is left in it when they
  // cannot be had.
  owner = CBstr();
  std::shared_ptr<ICustomizationPermissions> permissions;
  const HRESULT hr = Permissions(permissions);
  return FAILED(hr) ? hr : permissions->InheritedOwnerOfChange(item, table, field, owner);
}

// The inherited owner is passed on as the pointer it is, null included; nothing here reads it.
HRESULT CFactoryEntityServices::CheckCanModifyFieldOwnedBy(IDispatch* item, const CBstr& table, const CBstr& field,
                                                           const CBstr& from, const CBstr& to, bool asWorkflow,
                                                           const CBstr* inheritedOwner) {
  std::shared_ptr<ICustomizationPermissions> permissions;
  const HRESULT hr = Permissions(permissions);
  return FAILED(hr) ? hr
                    : permissions->CheckCanModifyFieldOwnedBy(item, table, field, from, to, asWorkflow,
                                                              inheritedOwner);
}

HRESULT CFactoryEntityServices::EntitySubtype(const CBstr& table, const CBstr& subtype,
                                              CComPtr<IEntitySubtype>& face) {
  CComPtr<IDispatch> info;
  HRESULT hr = project_->GetSubtypeInfo(link_, table, subtype, &info);
  if (FAILED(hr)) return hr;
  // A success without an object is turned into a failure, as the next line calls through the
  // pointer.
  if (!info) return E_FAIL;
  // The face gets its own reference from QueryInterface and so outlives info, which is released on
  // return. An object without that interface gives the failure of QueryInterface.
  return info->QueryInterface(IEntitySubtype::kIid, reinterpret_cast<void**>(&face));
}

HRESULT CFactoryEntityServices::IsFieldRelevantToSubtype(const CBstr& table, const CBstr& subtype,
                                                         const CBstr& field, bool& relevant) {
  relevant = false;
  CComPtr<IEntitySubtype> face;
  HRESULT hr = EntitySubtype(table, subtype, face);
  if (FAILED(hr)) return hr;
  BSTR name = field.AllocSysString();
  VARIANT_BOOL answer = VARIANT_FALSE;
  hr = face->IsFieldRelevantToSubtype(name, &answer);
  // The name was allocated for this call and is freed before the result is looked at, so a failure
  // does not leak it.
  SysFreeString(name);
  // Any nonzero answer counts as yes, 1 as well as VARIANT_TRUE (-1). After a failure relevant
  // stays false.
  if (SUCCEEDED(hr)) relevant = answer != VARIANT_FALSE;
  return hr;
}

HRESULT CFactoryEntityServices::SubtypeName(const CBstr& table, const CBstr& subtype, CBstr& name) {
  name = CBstr();
  CComPtr<IEntitySubtype> face;
  HRESULT hr = EntitySubtype(table, subtype, face);
  if (FAILED(hr)) return hr;
  BSTR text = nullptr;
  hr = face->get_Name(&text);
  if (SUCCEEDED(hr)) name = CBstr(text);
  // The returned string is the caller's to free. SysFreeString accepts null, so one call serves
  // both success and failure.
  SysFreeString(text);
  return hr;
}

HRESULT CFactoryEntityServices::DefaultSubtype(const CBstr& table, CBstr& subtype) {
  return DefaultSubtypeOf(*project_, link_, table, subtype);
}

HRESULT CFactoryEntityServices::GetSubtypeInfo(const CBstr& table, const CBstr& subtype, IDispatch** info) {
  return project_->GetSubtypeInfo(link_, table, subtype, info);
}

HRESULT CFactoryEntityServices::Permissions(std::shared_ptr<ICustomizationPermissions>& permissions) {
  HRESULT hr = project_->GetPermissions(link_, permissions);
  // Success with a null pointer becomes E_FAIL, so callers may use the pointer after checking
  // FAILED alone.
  if (SUCCEEDED(hr) && !permissions) hr = E_FAIL;
  return hr;
}

// When the permissions cannot be had, owner is left as the caller passed it.
HRESULT CFactoryEntityServices::EntityOwner(IDispatch* item, CBstr& owner) {
  std::shared_ptr<ICustomizationPermissions> permissions;
  const HRESULT hr = Permissions(permissions);
  return FAILED(hr) ? hr : permissions->GetOwner(item, owner);
}

HRESULT CFactoryEntityServices::VerifyRemoveItem(IDispatch* item, const CBstr& table) {
  std::shared_ptr<ICustomizationPermissions> permissions;
  const HRESULT hr = Permissions(permissions);
  return FAILED(hr) ? hr : permissions->CheckCanRemoveItemOf(item, table);
}

HRESULT CFactoryEntityServices::LoadFieldGroup(CQvBaseField& entity, int group) {
  return fetchAndLock_.LoadFieldGroup(entity, group);
}

HRESULT CFactoryEntityServices::LockEntity(CQvBaseField& entity) { return fetchAndLock_.LockEntity(entity); }

HRESULT CFactoryEntityServices::UnlockEntity(CQvBaseField& entity) { return fetchAndLock_.UnlockEntity(entity); }

HRESULT CFactoryEntityServices::SendPost(CQvBaseField& entity, const CBstr& record, CBstr& answer) {
  return postAndMail_.SendPost(entity, record, answer);
}

HRESULT CFactoryEntityServices::SendMail(CQvBaseField& entity, const CBstr& request) {
  return postAndMail_.SendMail(entity, request);
}

HRESULT CFactoryEntityServices::IsEntityLocked(CQvBaseField& entity, bool& locked) {
  return fetchAndLock_.IsEntityLocked(entity, locked);
}

HRESULT CFactoryEntityServices::LockEntityReportingChange(CQvBaseField& entity, bool& changed) {
  return fetchAndLock_.LockEntityReportingChange(entity, changed);
}

HRESULT CFactoryEntityServices::GetEntityLockParams(CQvBaseField& entity, CBstr& user, CBstr& machine) {
  return fetchAndLock_.GetLockParams(entity, user, machine);
}

HRESULT CFactoryEntityServices::BuildEntityLockRequest(CQvBaseField& entity, CBstr& request) {
  return fetchAndLock_.BuildLockRequest(entity, request);
}

HRESULT CFactoryEntityServices::ApplyEntityLockAnswer(CQvBaseField& entity, const CBstr& answer, bool& changed) {
  return fetchAndLock_.ApplyLockAnswer(entity, answer, changed);
}

// The project's events reach the item through its fetch and lock; the
// question whether a field may change (18) goes to the customization's
// permissions, as a change made with no client object at hand.
HRESULT CFactoryEntityServices::NotifyEntity(CQvBaseField& entity, LONG code, const CBstr& parameter,
                                             CBstr& answer) {
  // Starts as VARIANT_TRUE, so that value stands if get_AutoUnlock fails without writing one; its
  // result is not looked at.
  VARIANT_BOOL autoUnlock = VARIANT_TRUE;
  entity.get_AutoUnlock(&autoUnlock);
  // The callback captures the entity by reference and may be used only while this call runs. It
  // passes the loaded value as the one changed from and the current value as the one changed to.
  return fetchAndLock_.Notify(entity, code, parameter, answer, autoUnlock == VARIANT_TRUE,
                              [&](const CBstr& field, const CBstr& loaded, const CBstr& current) {
                                return CheckCanModifyField(nullptr, entity.TableName(), field, loaded, current,
                                                           false);
                              });
}

// AutoUnlock is read from the entity at each refresh, with the same starting value as in
// NotifyEntity, so a change of the setting counts from the next call.
HRESULT CFactoryEntityServices::RefreshEntity(CQvBaseField& entity) {
  VARIANT_BOOL autoUnlock = VARIANT_TRUE;
  entity.get_AutoUnlock(&autoUnlock);
  return fetchAndLock_.RefreshEntity(entity, true, autoUnlock == VARIANT_TRUE);
}

HRESULT CFactoryEntityServices::RefreshEntityField(CQvBaseField& entity, const CBstr& field) {
  return fetchAndLock_.RefreshEntityField(entity, field);
}

// Without a user session every parameter counts as not set to yes.
bool CFactoryEntityServices::IsProjectParamYes(const CBstr& name) {
  const auto session = UserSessionOf(link_);
  return session && session->IsParamYes(name);
}

// Despite its name, true means that HTML is to be ignored: an IgnoreHtml of 1 gives true, while 0
// or no session gives false.
bool CFactoryEntityServices::HtmlMemo() {
  const auto session = UserSessionOf(link_);
  return session && session->IgnoreHtml() != 0;
}

// The shared pointer returned by EntitySubsystems lives to the end of the statement, so the
// answerer cannot go away during the call even if another is installed meanwhile.
bool CFactoryEntityServices::WorkflowMode() { return EntitySubsystems()->WorkflowMode(link_); }

// The answerer is looked up at each call, so items made before an installation use the new one
// too.
HRESULT CFactoryEntityServices::RelatedData(CQvBaseField& entity, LONG code, CBstr& text) {
  return EntitySubsystems()->RelatedData(*project_, entity.GetKeyText(), code, text);
}

HRESULT CFactoryEntityServices::RelatedDataAt(CQvBaseField& entity, LONG code, LONG index, CBstr& text) {
  return EntitySubsystems()->RelatedDataAt(*project_, entity.GetKeyText(), code, index, text);
}

HRESULT CFactoryEntityServices::TreeNode(LONG id, IDispatch** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  CComPtr<IDispatch> manager;
  // The call is made on a local copy, as the member is const.
  CRemApiLinkXPtr link = link_;
  const HRESULT hr = link.GetTreeManager(&manager);
  if (FAILED(hr)) return hr;
  // The id is passed by address as the argument of NodeById. The node was set to null above, so an
  // earlier failure to get the manager leaves the caller with null.
  return qv::fields::GetObjectProperty(manager.get(), u"NodeById", node, &id);
}
