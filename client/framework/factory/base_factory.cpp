// A factory's construction, its binding to the project and owner, and the
// project notifications it answers.
#include "client/framework/factory/base_factory.h"

#include "client/core/connection/connection.h"
#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/framework/factory/default_subtype.h"
#include "client/framework/factory/entity_subsystems.h"
#include "client/framework/factory/factory_entity_services.h"
#include "client/framework/factory/factory_filter_source.h"
#include "client/framework/factory/factory_grouping_source.h"
#include "client/framework/factory/factory_list_source.h"
#include "client/framework/factory/factory_subscriber.h"
#include "client/framework/factory/item_event_sink.h"
#include "client/core/link/server_call_text.h"
#include "client/idl/factory_base.h"
#include "platform/errors/com_error.h"

namespace {

// Dispatch ids of the connection's events about a deletion: the first can be vetoed, the second
// only tells.
constexpr DISPID kDeletingItem = 11;
constexpr DISPID kDeleteItem = 12;

// The event codes OnNotify acts on; it answers S_OK to others without doing anything.
constexpr LONG kOwnerPosted = 9;
constexpr LONG kRefresh = 13;

}  // namespace

// The sources and the subscriber are shared objects that can outlive the factory, yet are built on
// a plain reference to it. StopNotifications has to detach them before the factory goes.
CBaseFactory::CBaseFactory(LONG typeCode, const CBstr& tableName)
    : tableName_(tableName), typeCode_(typeCode), filterSource_(std::make_shared<CFactoryFilterSource>(*this)),
      groupingSource_(std::make_shared<CFactoryGroupingSource>(*this)),
      listSource_(std::make_shared<CFactoryListSource>(*this)),
      subscriber_(std::make_shared<CFactorySubscriber>(*this)) {
  // Each group starts with its own empty list, so no slot is null.
  for (auto& group : groups_) group = std::make_shared<FieldGroupList>();
}

CBaseFactory::~CBaseFactory() { StopNotifications(); }

// Runs without lock_ on purpose: OnNotify takes that lock, so waiting here for a notification on
// another thread while holding it could deadlock.
void CBaseFactory::StopNotifications() {
  // A notification or a call under way finishes first; none follows.
  subscriber_->Detach();
  LeaveProject();
  filterSource_->Detach();
  groupingSource_->Detach();
  listSource_->Detach();
}

// Has to come before InitializeFactory, which builds the subscription key from typeCode_. The
// record is kept by pointer and must outlive the factory; a null one leaves the constructor's type
// and table in place.
void CBaseFactory::SetFieldType(const EntityTypeInfo* typeInfo) {
  if (!typeInfo) return;
  const qv::sys::CriticalSectionLock guard(lock_);
  typeInfo_ = typeInfo;
  typeCode_ = typeInfo->typeNumber;
  tableName_ = typeInfo->tableName;
}

// Without a type record the error carries the null GUID as its source.
HRESULT CBaseFactory::Fail(LONG code, const OLECHAR* text) const {
  const GUID source = typeInfo_ ? typeInfo_->typeGuid : GUID{};
  return Global::MakeQvError(code, text, source, IID_IBaseFactory);
}

HRESULT CBaseFactory::Fail(const qv::ComError& error) const {
  const GUID source = typeInfo_ ? typeInfo_->typeGuid : GUID{};
  return Global::MakeQvError(error, source, IID_IBaseFactory);
}

// Gives out a copy, so the caller can go on using the link after the lock is released.
CRemApiLinkXPtr CBaseFactory::Link() {
  const qv::sys::CriticalSectionLock guard(lock_);
  return link_;
}

std::shared_ptr<CQvUserSession> CBaseFactory::UserSession() {
  const qv::sys::CriticalSectionLock guard(lock_);
  return UserSessionOf(link_);
}

RefPtr<CProjectData> CBaseFactory::Project() {
  const qv::sys::CriticalSectionLock guard(lock_);
  return project_;
}

// Binds the factory to the link's open project and its owner, all under lock_. LeaveProject takes
// the same lock again, so it has to be re-entrant.
HRESULT CBaseFactory::InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                                        const CRemApiLinkXPtr& link) {
  CLogRecord trace("CBaseFactory::InitializeFactory", true, true, true, this, g_pLogMQ);
  const qv::sys::CriticalSectionLock guard(lock_);
  link_ = link;
  // Bound again, the factory first leaves the registration it had.
  LeaveProject();
  if (!HasUserSession(link)) {
    trace.AddMsg(u"CBaseFactory::InitializeFactory QvOLE_DBNOTCONNECTED");
    return Fail(1021, u"Project is not connected.");
  }
  RefPtr<CProjectData> project;
  if (FAILED(FindProjectDataOfSession(link, project)) || !project) {
    return Fail(5010, u"Invalid project data pointer.");
  }
  project_ = project;
  // The cached binding holds services made for the earlier project and link; ItemBinding builds a
  // new one when next asked.
  binding_.reset();

  CBstr ownerText;
  // A VT_I4 key is a bare id that has to be expanded into full key text; other variants are taken
  // as key text already.
  if (ownerKey.vt == VT_I4) {
    // The owner's id is keyed in the owner's own table: the owner key text
    // prefixes the factory's cached lists and names the owner to notify,
    // so owners of two types with the same id must not share it. An owner
    // of no known type (none, or the factory's own tree) keeps the
    // factory's table.
    const IObjectTypeTable* types = ObjectTypeTable();
    const EntityTypeInfo* ownerType = types && ownerTypeCode != -1 ? types->FindByNumber(ownerTypeCode) : nullptr;
    const CBstr ownerTable = ownerType && !ownerType->tableName.IsEmpty() ? ownerType->tableName : tableName_;
    // The shared pointer keeps the session alive while its names are read. It is tested again
    // because the session can have ended since the first check.
    const auto held = UserSessionOf(link);
    if (!held) return Fail(1021, u"Project is not connected.");
    const CQvUserSession& session = *held;
    ownerText = CExtensibleID(session.DomainName(), session.ProjectName(), ownerKey.lVal, ownerTable).ToString();
  } else {
    ownerText = CBstr(CBstr::FromVariant(ownerKey));
  }
  ownerIsVirtual_ = ownerIsVirtual;
  // The added bit sets the factory's registration apart from one under the plain type code, while
  // the text is the owner's key.
  subscriptionKey_ = {typeCode_ + kFactoryKindBit, ownerText};
  ownerKey_ = {ownerTypeCode, ownerText};
  // Below the owner's key: an owner posted for the first time tells the
  // factory its real key (event 9).
  project_->Subscribe(subscriber_, CKeyedText{subscriptionKey_.code, subscriptionKey_.text},
                      CKeyedText{ownerKey_.code, ownerKey_.text});
  // The factory is already registered at this point. A failure here does not undo that;
  // LeaveProject does, at the next binding or in StopNotifications.
  return FillQvFields();
}

// A subscription code of -1 means not registered. Setting it at the end makes a second call do
// nothing.
void CBaseFactory::LeaveProject() {
  const qv::sys::CriticalSectionLock guard(lock_);
  if (project_ && subscriptionKey_.code != -1) {
    project_->Unsubscribe(subscriber_.get(), CKeyedText{subscriptionKey_.code, subscriptionKey_.text});
  }
  subscriptionKey_.code = -1;
}

// The caller's key is cleared even though nothing is bound, so it must not be used after this
// call.
HRESULT CBaseFactory::InitializeForParent(const EntityTypeInfo*, LONG, VARIANT* ownerKey, bool,
                                          const CRemApiLinkXPtr&) {
  if (ownerKey) VariantClear(ownerKey);
  return E_NOTIMPL;
}

HRESULT CBaseFactory::GetColumnPrefix(CBstr& prefix) {
  prefix = CBstr();
  return S_OK;
}

HRESULT CBaseFactory::GetDefaultSubtypeId(CBstr& id) {
  const qv::sys::CriticalSectionLock guard(lock_);
  id = CBstr();
  if (!project_) return Fail(5010, u"Invalid project data pointer.");
  return DefaultSubtypeOf(*project_, link_, tableName_, id);
}

// Caches each fetched record twice: under a key with its version and under the plain key. Two
// versions of one id get separate versioned keys but share the plain one.
HRESULT CBaseFactory::StoreFetchedFields(const CBstr& answer) {
  const qv::sys::CriticalSectionLock guard(lock_);
  const auto held = UserSessionOf(link_);
  if (!project_ || !held) return Fail(5010, u"Invalid project data pointer.");
  const CQvUserSession& session = *held;
  CBstr prefix;
  HRESULT hr = GetColumnPrefix(prefix);
  if (FAILED(hr)) return hr;
  CFrec reader(answer);
  while (reader.ReadRecord() == 1) {
    const CBstr& fields = reader.Get(u"FIELDS");
    // A record without fields is passed over and the rest are still stored.
    if (fields.IsEmpty()) continue;
    const LONG id = reader.GetLong(u"ID");
    // The FIELDS value is itself record text, so it needs a reader of its own.
    CFrec values(fields);
    values.ReadRecord();
    // With an empty prefix the column is VC_VERSION_NUMBER; a prefix of "AB_" makes it
    // AB_VC_VERSION_NUMBER.
    const LONG version = values.GetLong(prefix + u"VC_VERSION_NUMBER");
    project_->PutDataCacheEntry(
        tableName_, CVersionedID(session.DomainName(), session.ProjectName(), id, tableName_, version).ToString(),
        fields);
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = id;
    CBstr plain;
    // A key that cannot be converted ends the loop; records stored before it stay in the cache.
    if (FAILED(hr = KeyToText(key, plain))) return hr;
    project_->PutDataCacheEntry(tableName_, plain, fields);
  }
  return S_OK;
}

HRESULT CBaseFactory::GetOwnerKeyText(CBstr& text) {
  const qv::sys::CriticalSectionLock guard(lock_);
  text = ownerKey_.text;
  return S_OK;
}

LONG CBaseFactory::GetOwnerTypeCode() {
  const qv::sys::CriticalSectionLock guard(lock_);
  return ownerKey_.code;
}

// Meant for a factory not yet registered: the code -1 makes LeaveProject and OnNotify skip the
// project, and would lose the key of an existing registration.
void CBaseFactory::SetInitialOwnerKey(const CBstr& text) {
  const qv::sys::CriticalSectionLock guard(lock_);
  ownerKey_.text = text;
  subscriptionKey_ = {-1, text};
}

// Copies the project and key under the lock and asks the owner after releasing it, so the owner's
// handler can call back into this factory from another thread. An owner key of "K~~TRACED_TO" is
// looked up as "K".
HRESULT CBaseFactory::NotifyOwner(LONG& code, CBstr& text) {
  RefPtr<CProjectData> project;
  CKeyedText key;
  {
    const qv::sys::CriticalSectionLock guard(lock_);
    if (!project_) return Fail(5010, u"Invalid project data pointer.");
    project = project_;
    key = {ownerKey_.code, ownerKey_.text};
  }
  // An owner seen through a trace ("<key>~~TRACED_TO") is registered
  // under its own key.
  if (const int traced = key.text.Find(u"~~TRACED_", 0); traced >= 0) key.text = key.text.Left(traced);
  const LONG answer = project->QuerySubscriberOf(key, code, text, nullptr);
  return answer == 1 ? S_FALSE : static_cast<HRESULT>(answer);
}

LONG CBaseFactory::OnNotify(LONG& eventValue, CBstr& text, void*) {
  const qv::sys::CriticalSectionLock guard(lock_);
  if (eventValue == kOwnerPosted) {
    // Saved before the text is overwritten, because the registration can only be removed under the
    // key it was made with.
    const CKeyedText before{subscriptionKey_.code, subscriptionKey_.text};
    ownerIsVirtual_ = false;
    ownerKey_.text = text;
    subscriptionKey_.text = text;
    binding_.reset();
    if (project_ && subscriptionKey_.code != -1) {
      // Only this factory's registration moves: other factories of the
      // table under the same owner are still registered under the old key
      // and are told in their turn.
      project_->Unsubscribe(subscriber_.get(), before);
      project_->Subscribe(subscriber_, CKeyedText{subscriptionKey_.code, text}, CKeyedText{ownerKey_.code, text});
    }
  } else if (eventValue == kRefresh) {
    RemoveCachedList(u"[empty]");
  }
  return S_OK;
}

// Built on first request and then shared. Resetting binding_ drops only the factory's reference,
// so holders of the earlier binding keep it. Null until the factory has a project.
std::shared_ptr<CItemBinding> CBaseFactory::ItemBinding() {
  const qv::sys::CriticalSectionLock guard(lock_);
  if (!project_) return nullptr;
  if (!binding_) {
    auto binding = std::make_shared<CItemBinding>();
    const IObjectTypeTable* types = ObjectTypeTable();
    // The factory's own record comes first, then one found by table name; with neither, the type
    // keeps its defaults.
    const EntityTypeInfo* known = typeInfo_ ? typeInfo_ : types ? types->FindByTable(tableName_) : nullptr;
    if (known) binding->type = *known;
    // Set after the copy, so that the factory's own number and table win over the record's and are
    // there without a record too.
    binding->type.typeNumber = typeCode_;
    binding->type.tableName = tableName_;
    binding->services = std::make_shared<CFactoryEntityServices>(project_, link_, binding->type.tableName,
                                                                 FetchCall(), PostCall());
    binding_ = std::move(binding);
  }
  return binding_;
}

// Takes copies under the lock, so that both event methods run the handlers with lock_ free.
void CBaseFactory::EventTarget(CRemApiLinkXPtr& link, CBstr& table) {
  const qv::sys::CriticalSectionLock guard(lock_);
  link = link_;
  table = tableName_;
}

bool CBaseFactory::FireDeletingItem(IDispatch* item) {
  CRemApiLinkXPtr link;
  CBstr table;
  EventTarget(link, table);
  return FireVetoableItemEvent(link, kDeletingItem, table, item);
}

// Without a connection there is nobody to tell, and the event is dropped silently.
void CBaseFactory::FireDeleteItem() {
  CRemApiLinkXPtr link;
  CBstr tableName;
  EventTarget(link, tableName);
  CQvConnection* connection = ConnectionOf(link);
  if (!connection) return;
  VARIANT table;
  VariantInit(&table);
  // The variant holds its own copy of the name for the length of the event, and is cleared once
  // the handlers are done.
  tableName.CopyToVariant(&table);
  connection->FireEvent(kDeleteItem, {&table, 1});
  VariantClear(&table);
}

// Sends the request through the server method it is given; a null member means the call is not
// supported and gives E_NOTIMPL. The answer is written only on success.
HRESULT CBaseFactory::CallServer(CProjectEntityServer::FetchMember member, const CFrec& request, CBstr& answer) {
  if (!member) return E_NOTIMPL;
  CRemApiLinkXPtr link;
  {
    // Only the copy of the link is locked, so a slow server call does not block the factory's
    // other methods.
    const qv::sys::CriticalSectionLock guard(lock_);
    link = link_;
  }
  try {
    // The guarded access: a link without an open project throws here.
    IQvServerApi* server = link.operator->();
    const qv::core::InText sent(request.WriteText());
    qv::core::OutText received;
    // Throws on a failed result, so that it ends in the same handler as a link without an open
    // project and both come back through Fail.
    qv::ThrowIfFailed((server->*member)(sent, received.Out()));
    received.MoveTo(answer);
    return S_OK;
  } catch (const qv::ComError& error) {
    return Fail(error);
  }
}

HRESULT CBaseFactory::GetHistory(IDispatch** history) {
  if (!history) return E_POINTER;
  *history = nullptr;
  // Held through the creation, so that the link and the table name belong to the same state of the
  // factory.
  const qv::sys::CriticalSectionLock guard(lock_);
  return EntitySubsystems()->CreateHistory(link_, tableName_, CBstr(), history);
}
