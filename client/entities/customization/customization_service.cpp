/*
 * Answers the client core's questions about a project's customization by passing each to the
 * section object that knows the answer. A question takes the section from the core, finds the face
 * it needs by dynamic_cast, and calls it while a local shared pointer keeps the section alive.
 * Users, lists and field references go through the core's GetSection first, which waits for a
 * background load; the others take the section object directly. Creation builds the automation
 * object and the sections, binds them to the service and the link, and only then starts the first
 * load. The destructor stops that load.
 */
#include "client/entities/customization/customization_service.h"

#include <span>

#include "client/core/errors/global_errors.h"
#include "client/core/link/user_session.h"
#include "client/core/module/cache_folder.h"
#include "client/core/module/module_settings.h"
#include "client/core/records/frec.h"
#include "client/entities/customization/cache_store.h"
#include "client/entities/customization/customization_object.h"
#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/load_settings.h"
#include "client/entities/customization/types_faces.h"
#include "client/idl/customization_fields.h"
#include "client/idl/customization_users.h"
#include "platform/com/dispatch_driver.h"

namespace qv::customization {
namespace {

constexpr std::u16string_view kAsyncSetting = u"DISABLE_ASYNC_CUSTOMIZATION_LOAD";
// List raises this error when the lists section succeeds without finding the number.
constexpr LONG kNoSuchList = 1022;

// What the session says of the load: background or not, the cache folder
// of the project, where the worker's handle goes.
CustomizationSetup SetupOf(const CRemApiLinkXPtr& link) {
  CustomizationSetup setup;
  setup.waitLimit = WaitLimit();
  // Without a session there is no user name, project constant or folder to read, so the setup goes
  // back with only its wait limit set and its other members at their defaults.
  const std::shared_ptr<CQvUserSession> session = UserSessionOf(link);
  if (!session) return setup;
  setup.userName = session->UserName();
  CFrec constants(session->ProjectConstants());
  // The constants text has to be read into the record before Get is asked for the setting below.
  constants.ReadRecord();
  // The connection keeps no client type yet: only "ZephClient" would turn
  // the background load off, and none is named.
  setup.backgroundLoad = BackgroundLoadOn(u"", session->IsParamYes(CBstr(kAsyncSetting)) ? u"Y" : u"",
                                          constants.Get(kAsyncSetting).View());
  const CBstr cacheFolder = qv::core::GetCacheFolder(false);
  const bool fileCache = qv::core::Settings().fileCache != 0;
  // The section files go below the cache folder: made here first, it is
  // the client's and the cache manager may sweep it.
  if (fileCache) qv::core::MarkCacheFolder(cacheFolder.View());
  setup.cache = std::make_shared<CacheStore>(CacheStore::FolderOf(cacheFolder, session->ProjectFolder()), fileCache);
  // The callback may run after the session has ended, so it holds the session weakly and does not
  // prolong its life.
  std::weak_ptr<CQvUserSession> owner = session;
  setup.keepWorker = [owner](HANDLE worker) {
    if (const auto held = owner.lock()) {
      // A living session takes over the handle, a null one included. With the session gone nobody
      // else would own it, so a handle that is not null is closed here.
      held->SetTask(worker);
    } else if (worker) {
      CloseHandle(worker);
    }
  };
  return setup;
}

// The client core's view of a user of the users section.
class CUserGroups final : public ICustomizationUser {
 public:
  // Takes over the caller's reference, so the user object lives as long as this view of it.
  explicit CUserGroups(CComPtr<ICustomizationUser2> user) : user_(std::move(user)) {}
  HRESULT GroupsList(IList** groups) override { return user_->GroupsList(groups); }

 private:
  CComPtr<ICustomizationUser2> user_;
};

// The user of a name in the users section, once its load is done (the
// section's gate): 1320 "The specified user does not exist." for none.
HRESULT FindUserObject(CCustomization& core, const CBstr& name, IDispatch** user) {
  // The collection itself is not used: asking for it waits for the load and brings back the load's
  // error before the section object is searched.
  CComPtr<IDispatch> collection;
  HRESULT hr = core.GetSection(u"Users", u"Users", &collection);
  if (FAILED(hr)) return hr;
  const auto section = core.SectionObject(u"Users");
  auto* source = dynamic_cast<ILoggedInUserSource*>(section.get());
  if (!source) return E_NOTIMPL;
  hr = source->FindUser(name, user);
  if (FAILED(hr)) return hr;
  // FindUser may succeed and still leave a null user, which means the name is unknown. Callers can
  // therefore use the object without a test whenever this returns S_OK.
  return *user ? S_OK : Global::MakeQvError(1320, 419u, IID_NULL, IID_NULL);
}

// The sections that ask the service about other sections learn of it.
void BindServiceToSections(CCustomization& core, const std::shared_ptr<CCustomizationService>& service) {
  // Workflow is named apart from the loadable sections so that it is bound as well.
  std::vector<std::u16string_view> names = {u"Workflow"};
  for (const SectionInfo& info : LoadableSections()) names.push_back(info.name);
  for (const std::u16string_view name : names) {
    // The cast gives null both for a name without a section object and for a section that does not
    // need the service, so either is simply passed over.
    if (auto* bound = dynamic_cast<IServiceBound*>(core.SectionObject(name).get())) bound->BindService(service);
  }
}

}  // namespace

// The order matters: the sections must exist before they can be bound to the service and the link,
// and both bindings must be done before the load starts, since loading may run in the background.
// A failure before the load leaves the caller's service pointer untouched; a failure of the load
// itself returns the error together with a usable service.
HRESULT CCustomizationService::Create(std::shared_ptr<CCustomization> core, const CRemApiLinkXPtr& link,
                                      std::shared_ptr<CCustomizationService>& service) {
  auto made = std::make_shared<CCustomizationService>();
  made->core_ = std::move(core);
  HRESULT hr = CCustomizationObject::Create(made->core_, &made->object_);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = made->core_->InitSections())) return hr;
  BindServiceToSections(*made->core_, made);
  if (FAILED(hr = made->Initialize(link))) return hr;
  // Kept even when the first load fails, as the store keeps it.
  service = made;
  return made->core_->StartAsyncLoad();
}

HRESULT CCustomizationService::Create(const CRemApiLinkXPtr& link, std::shared_ptr<ICustomizationService>& service) {
  auto core = std::make_shared<CCustomization>(MakeLinkServer(link), SetupOf(link));
  std::shared_ptr<CCustomizationService> made;
  const HRESULT hr = Create(std::move(core), link, made);
  // Tests the pointer and not the result: if StartAsyncLoad fails, hr is an error but made is set,
  // and the caller gets both.
  if (made) service = made;
  return hr;
}

CCustomizationService::~CCustomizationService() {
  // Waits at most kWorkerStopWaitMs, 20000 ms or 20 seconds, for the background load.
  if (core_) core_->Stop(kWorkerStopWaitMs);
}

// Also serves to move an existing service to another link: the server calls, the sections and the
// automation object each hold the link separately, so all three are renewed together.
HRESULT CCustomizationService::Initialize(const CRemApiLinkXPtr& link) {
  core_->SetServer(MakeLinkServer(link));
  core_->BindSections(link);
  // The cast down is valid because object_ is filled only by CCustomizationObject::Create. It goes
  // through ICustomization, the interface by which the object was handed out as IDispatch.
  static_cast<CCustomizationObject*>(static_cast<ICustomization*>(object_.get()))->Bind(link);
  return S_OK;
}

HRESULT CCustomizationService::QueryDispatch(IDispatch** customization) {
  if (!customization) return E_POINTER;
  *customization = object_.get();
  // The caller gets a reference of its own and must release it; object_ keeps the service's.
  if (*customization) (*customization)->AddRef();
  return *customization ? S_OK : E_FAIL;
}

// The questions below belong to the sections' objects.
HRESULT CCustomizationService::Action(const CBstr& name, std::shared_ptr<ICustomizationAction>& action) {
  action.reset();
  const std::shared_ptr<CCustomizationSection> section = core_->SectionObject(u"Actions");
  // A missing section and one without this face both cast to null and give error 5200 with the
  // section's name.
  auto* actions = dynamic_cast<ICustomizationActionSource*>(section.get());
  if (!actions) return Global::MakeFormatQvError(5200, 266u, u"Actions", nullptr);
  return actions->FindAction(name, action);
}
HRESULT CCustomizationService::User(const CBstr& name, std::shared_ptr<ICustomizationUser>& user) {
  user.reset();
  CComPtr<IDispatch> found;
  HRESULT hr = FindUserObject(*core_, name, &found);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomizationUser2> face;
  // QueryInterface takes a separate reference, so the user outlives found, which is released on
  // return.
  if (FAILED(hr = found->QueryInterface(IID_ICustomizationUser2, reinterpret_cast<void**>(&face)))) return hr;
  user = std::make_shared<CUserGroups>(std::move(face));
  return S_OK;
}
HRESULT CCustomizationService::Groups(IList** groups) {
  if (!groups) return E_POINTER;
  *groups = nullptr;
  const auto section = core_->SectionObject(u"Groups");
  // A null section casts to null, so one test covers both a missing section and one that is not a
  // groups source. The group questions below rely on the same.
  auto* source = dynamic_cast<IUserGroupsSource*>(section.get());
  return source ? source->GroupList(groups) : E_NOTIMPL;
}
HRESULT CCustomizationService::GroupByName(const CBstr& name, IDispatch** group) {
  if (!group) return E_POINTER;
  *group = nullptr;
  const auto section = core_->SectionObject(u"Groups");
  auto* source = dynamic_cast<IUserGroupsSource*>(section.get());
  return source ? source->FindGroupByName(name, group) : E_NOTIMPL;
}
HRESULT CCustomizationService::GroupById(LONG id, IDispatch** group) {
  if (!group) return E_POINTER;
  *group = nullptr;
  const auto section = core_->SectionObject(u"Groups");
  auto* source = dynamic_cast<IUserGroupsSource*>(section.get());
  return source ? source->FindGroupById(id, group) : E_NOTIMPL;
}
HRESULT CCustomizationService::GroupId(IDispatch* group, LONG* id) {
  if (!id) return E_POINTER;
  *id = 0;
  const auto section = core_->SectionObject(u"Groups");
  auto* source = dynamic_cast<IUserGroupsSource*>(section.get());
  if (!source) return E_NOTIMPL;
  // A negative number counts as a failure although the section succeeded: an answer of S_OK with
  // -3 becomes E_INVALIDARG, and *id still holds -3. Callers must go by the result and not by the
  // number.
  const HRESULT hr = source->IdOfGroup(group, id);
  // A group made on the client has no bit in any mask until it is
  // committed.
  return SUCCEEDED(hr) && *id < 0 ? E_INVALIDARG : hr;
}
HRESULT CCustomizationService::ModuleGroups(LONG moduleId, IList** groups) {
  if (!groups) return E_POINTER;
  *groups = nullptr;
  // The modules section's own member, by name: this library does not know
  // the section's class.
  const std::shared_ptr<CCustomizationSection> modules = core_->SectionObject(u"Modules");
  if (!modules) return Global::MakeFormatQvError(5200, 266u, u"Customization modules", nullptr);
  // The rest works through automation alone: the section's object is asked for its
  // VisibleForGroups property with the module's number as the one argument, and the list it
  // returns is handed on as an IList.
  CComPtr<IDispatch> object;
  HRESULT hr = modules->QueryDispatch(&object);
  if (FAILED(hr)) return hr;
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_I4;
  id.lVal = moduleId;
  VARIANT list;
  VariantInit(&list);
  qv::com::DispatchError error;
  hr = qv::com::InvokeByName(object.get(), u"VisibleForGroups", DISPATCH_PROPERTYGET, std::span<const VARIANT>(&id, 1),
                             {}, &list, &error);
  // DISP_E_EXCEPTION only says that the member raised an error, so the error's own code replaces
  // it. If that code is not a failure, DISP_E_EXCEPTION stays, and the call still counts as
  // failed.
  if (hr == DISP_E_EXCEPTION && FAILED(error.scode)) hr = error.scode;
  if (SUCCEEDED(hr) && list.vt == VT_DISPATCH && list.pdispVal) {
    // The list gets its own reference here, before VariantClear releases the one held by the
    // variant.
    hr = list.pdispVal->QueryInterface(IID_IList, reinterpret_cast<void**>(groups));
  }
  // Cleared before the result is tested, so that the failing path releases the variant too. A
  // property that succeeds without giving an object leaves *groups null and ends in S_FALSE.
  VariantClear(&list);
  if (FAILED(hr)) return hr;
  return *groups ? S_OK : S_FALSE;
}
HRESULT CCustomizationService::List(LONG id, IDispatch** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  ICustomizationListQuestions* lists = nullptr;
  // Holds the section for as long as lists, a plain pointer into it, is in use.
  std::shared_ptr<CCustomizationSection> keep;
  HRESULT hr = ListQuestions(keep, lists);
  if (FAILED(hr)) return hr;
  hr = lists->ListOfNumber(id, list);
  // Only S_OK means found. Another success code, such as S_FALSE, falls through to error 1022,
  // while a failure is returned as it came.
  if (FAILED(hr) || hr == S_OK) return hr;
  return Global::MakeQvError(kNoSuchList, IID_NULL, IID_NULL);
}
HRESULT CCustomizationService::Permissions(std::shared_ptr<ICustomizationPermissions>& permissions) {
  permissions.reset();
  const std::shared_ptr<CCustomizationSection> section = core_->SectionObject(u"Tables");
  // The face is part of the section object, so the pointer handed out keeps the whole section
  // alive, even after the service is gone.
  auto* checks = dynamic_cast<ICustomizationPermissions*>(section.get());
  if (!checks) return Global::MakeFormatQvError(5200, 266u, u"Permissions", nullptr);
  // Shares the section's ownership.
  permissions = std::shared_ptr<ICustomizationPermissions>(section, checks);
  return S_OK;
}
HRESULT CCustomizationService::Subtypes(const CBstr& table, std::shared_ptr<ISubtypeCollection>& subtypes) {
  subtypes.reset();
  const auto section = core_->SectionObject(u"Types");
  auto* types = dynamic_cast<ITypesSection*>(section.get());
  // Subtypes has already been reset, so a missing section leaves the caller with an empty pointer
  // and not with an earlier answer.
  return types ? types->Subtypes(table, subtypes) : E_NOTIMPL;
}
// The Fields section's object gives the field metadata its rows.
HRESULT CCustomizationService::ReadSystemFieldRows(std::vector<std::vector<CBstr>>& rows) {
  const std::shared_ptr<CCustomizationSection> fields = core_->SectionObject(u"Fields");
  auto* source = dynamic_cast<ICustomizationFieldRows*>(fields.get());
  if (!source) return Global::MakeFormatQvError(5200, 266u, u"Customization fields", nullptr);
  return source->ReadSystemFieldRows(rows);
}
HRESULT CCustomizationService::FindUser(const CBstr& name, CBstr& spelled) {
  spelled = CBstr();
  CComPtr<IDispatch> found;
  HRESULT hr = FindUserObject(*core_, name, &found);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomizationUser2> face;
  if (FAILED(hr = found->QueryInterface(IID_ICustomizationUser2, reinterpret_cast<void**>(&face)))) return hr;
  // The name is the one the user object reports, which need not be the text that was asked for. It
  // is written straight into the string's buffer, and CommitBstrOut must follow before spelled is
  // used.
  if (FAILED(hr = face->get_Name(spelled.BstrOut()))) return hr;
  spelled.CommitBstrOut();
  return S_OK;
}
HRESULT CCustomizationService::GetEntityCustomizationType(LONG entityType, LONG typeId) {
  const auto section = core_->SectionObject(u"Types");
  auto* types = dynamic_cast<ITypesSection*>(section.get());
  return types ? types->HasEntityCustomizationType(entityType, typeId) : E_NOTIMPL;
}
// Referenced rows: through the Fields object's reference face.
namespace {
HRESULT FieldReferences(CCustomization& core, CComPtr<ICustomizationFieldReferences>& references) {
  CComPtr<IDispatch> fields;
  const HRESULT hr = core.GetSection(u"Fields", u"Customization fields", &fields);
  if (FAILED(hr)) return hr;
  // The references face has its own reference, so fields can be released on return.
  return fields->QueryInterface(IID_ICustomizationFieldReferences, reinterpret_cast<void**>(&references));
}
// The call with the table and the name column as the texts the field
// references take, freed after it.
template <class Call>
HRESULT WithReferenceTexts(const CBstr& table, const CBstr& nameColumn, Call&& call) {
  BSTR tableText = table.AllocSysString();
  BSTR columnText = nameColumn.AllocSysString();
  const HRESULT hr = call(tableText, columnText);
  SysFreeString(tableText);
  SysFreeString(columnText);
  return hr;
}
}  // namespace
HRESULT CCustomizationService::GetReferenceValue(const CBstr& table, const CBstr& nameColumn, LONG id,
                                                 VARIANT* value) {
  if (!value) return E_POINTER;
  // Done before anything can fail, so the caller finds an empty variant when the section is
  // unavailable. The old content is overwritten without being released: pass a variant that owns
  // nothing.
  VariantInit(value);
  CComPtr<ICustomizationFieldReferences> references;
  if (const HRESULT hr = FieldReferences(*core_, references); FAILED(hr)) return hr;
  return WithReferenceTexts(table, nameColumn, [&](BSTR tableText, BSTR columnText) {
    return references->GetReferenceValue(tableText, columnText, id, value);
  });
}
HRESULT CCustomizationService::GetReferenceId(const CBstr& table, const CBstr& nameColumn, const VARIANT& value,
                                              LONG* id) {
  if (!id) return E_POINTER;
  *id = 0;
  CComPtr<ICustomizationFieldReferences> references;
  // On this failure *id is already 0, so no earlier number is left behind.
  if (const HRESULT hr = FieldReferences(*core_, references); FAILED(hr)) return hr;
  return WithReferenceTexts(table, nameColumn, [&](BSTR tableText, BSTR columnText) {
    return references->GetReferenceId(tableText, columnText, value, id);
  });
}
HRESULT CCustomizationService::GetTableUserLabel(const CBstr& table, CBstr& label) {
  label = CBstr();
  const std::shared_ptr<CCustomizationSection> section = core_->SectionObject(u"Tables");
  auto* tables = dynamic_cast<ICustomizationTables*>(section.get());
  if (!tables) return Global::MakeFormatQvError(5200, 266u, u"Permissions", nullptr);
  // TableProperty gives an empty text for an unset property, so the label alone cannot tell an
  // unknown table from one without a label. The table's name decides: when it is empty the answer
  // is S_FALSE, and a known table without a label gives S_OK and an empty text.
  if (tables->TableProperty(table, u"TB_TABLE_NAME").IsEmpty()) return S_FALSE;
  label = tables->TableProperty(table, u"TB_USER_LABEL");
  return S_OK;
}
HRESULT CCustomizationService::FindTableByUserLabel(const CBstr& label, CBstr& table) {
  table = CBstr();
  const std::shared_ptr<CCustomizationSection> section = core_->SectionObject(u"Tables");
  auto* tables = dynamic_cast<ICustomizationTables*>(section.get());
  if (!tables) return Global::MakeFormatQvError(5200, 266u, u"Permissions", nullptr);
  table = tables->FindTableByUserLabel(label);
  // No match is not an error: it gives S_FALSE and an empty table name.
  return table.IsEmpty() ? S_FALSE : S_OK;
}
HRESULT CCustomizationService::FindInList(IDispatch* list, const VARIANT& value) {
  if (!list) return E_POINTER;
  ICustomizationListQuestions* lists = nullptr;
  std::shared_ptr<CCustomizationSection> keep;
  const HRESULT hr = ListQuestions(keep, lists);
  if (FAILED(hr)) return hr;
  // The value is compared as text, whatever type the variant has, and the section's own result is
  // returned unchanged.
  return lists->ListHolds(list, CBstr(value));
}

HRESULT CCustomizationService::ListQuestions(std::shared_ptr<CCustomizationSection>& keep,
                                             ICustomizationListQuestions*& lists) {
  lists = nullptr;
  // Asked through the getter first, which waits for a background load of
  // the lists and reports a customization without them.
  const SectionInfo* info = FindSection(u"Lists");
  // Neither info nor its label is tested, so Lists has to remain an entry of the section table.
  CComPtr<IDispatch> object;
  const HRESULT hr = core_->GetSection(info->name, info->label, &object);
  if (FAILED(hr)) return hr;
  // The getter's object only proved that the lists are there; the questions go to the section
  // object. Since lists points into it, the caller must hold keep for as long as it uses lists.
  keep = core_->SectionObject(info->name);
  lists = dynamic_cast<ICustomizationListQuestions*>(keep.get());
  return lists ? S_OK : E_NOINTERFACE;
}

}  // namespace qv::customization
