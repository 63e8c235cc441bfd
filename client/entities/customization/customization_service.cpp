#include "client/entities/customization/customization_service.h"

#include "client/core/link/user_session.h"
#include "client/core/module/cache_folder.h"
#include "client/core/module/module_settings.h"
#include "client/core/records/frec.h"
#include "client/entities/customization/cache_store.h"
#include "client/entities/customization/customization_object.h"
#include "client/entities/customization/load_settings.h"
#include "client/entities/customization/types_faces.h"

namespace qv::customization {
namespace {

constexpr std::u16string_view kAsyncSetting = u"DISABLE_ASYNC_CUSTOMIZATION_LOAD";

// What the session says of the load: background or not, the cache folder
// of the project, where the worker's handle goes.
CustomizationSetup SetupOf(const CRemApiLinkXPtr& link) {
  CustomizationSetup setup;
  setup.waitLimit = WaitLimit();
  const std::shared_ptr<CQvUserSession> session = UserSessionOf(link);
  if (!session) return setup;
  setup.userName = session->UserName();
  CFrec constants(session->ProjectConstants());
  constants.ReadRecord();
  // The connection keeps no client type yet: only "ZephClient" would turn
  // the background load off, and none is named.
  setup.backgroundLoad = BackgroundLoadOn(u"", session->IsParamYes(CBstr(kAsyncSetting)) ? u"Y" : u"",
                                          constants.Get(kAsyncSetting).View());
  setup.cache = std::make_shared<CacheStore>(
      CacheStore::FolderOf(qv::core::GetCacheFolder(false), session->ProjectFolder()),
      qv::core::Settings().fileCache != 0);
  std::weak_ptr<CQvUserSession> owner = session;
  setup.keepWorker = [owner](HANDLE worker) {
    if (const auto held = owner.lock()) {
      held->SetTask(worker);
    } else if (worker) {
      CloseHandle(worker);
    }
  };
  return setup;
}

}  // namespace

HRESULT CCustomizationService::Create(std::shared_ptr<CCustomization> core, const CRemApiLinkXPtr& link,
                                      std::shared_ptr<CCustomizationService>& service) {
  auto made = std::make_shared<CCustomizationService>();
  made->core_ = std::move(core);
  HRESULT hr = CCustomizationObject::Create(made->core_, &made->object_);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = made->core_->InitSections())) return hr;
  if (FAILED(hr = made->Initialize(link))) return hr;
  // Kept even when the first load fails, as the store keeps it.
  service = made;
  return made->core_->StartAsyncLoad();
}

HRESULT CCustomizationService::Create(const CRemApiLinkXPtr& link, std::shared_ptr<ICustomizationService>& service) {
  auto core = std::make_shared<CCustomization>(MakeLinkServer(link), SetupOf(link));
  std::shared_ptr<CCustomizationService> made;
  const HRESULT hr = Create(std::move(core), link, made);
  if (made) service = made;
  return hr;
}

CCustomizationService::~CCustomizationService() {
  if (core_) core_->Stop(kWorkerStopWaitMs);
}

HRESULT CCustomizationService::Initialize(const CRemApiLinkXPtr& link) {
  core_->SetServer(MakeLinkServer(link));
  core_->BindSections(link);
  static_cast<CCustomizationObject*>(static_cast<ICustomization*>(object_.get()))->Bind(link);
  return S_OK;
}

HRESULT CCustomizationService::QueryDispatch(IDispatch** customization) {
  if (!customization) return E_POINTER;
  *customization = object_.get();
  if (*customization) (*customization)->AddRef();
  return *customization ? S_OK : E_FAIL;
}

// The questions below belong to the sections' objects.
HRESULT CCustomizationService::Action(const CBstr&, std::shared_ptr<ICustomizationAction>&) { return E_NOTIMPL; }
HRESULT CCustomizationService::User(const CBstr&, std::shared_ptr<ICustomizationUser>&) { return E_NOTIMPL; }
HRESULT CCustomizationService::Groups(IList** groups) {
  if (groups) *groups = nullptr;
  return E_NOTIMPL;
}
HRESULT CCustomizationService::GroupByName(const CBstr&, IDispatch** group) {
  if (group) *group = nullptr;
  return E_NOTIMPL;
}
HRESULT CCustomizationService::GroupById(LONG, IDispatch** group) {
  if (group) *group = nullptr;
  return E_NOTIMPL;
}
HRESULT CCustomizationService::GroupId(IDispatch*, LONG* id) {
  if (id) *id = 0;
  return E_NOTIMPL;
}
HRESULT CCustomizationService::ModuleGroups(LONG, IList** groups) {
  if (groups) *groups = nullptr;
  return E_NOTIMPL;
}
HRESULT CCustomizationService::List(LONG, IDispatch** list) {
  if (list) *list = nullptr;
  return E_NOTIMPL;
}
HRESULT CCustomizationService::Permissions(std::shared_ptr<ICustomizationPermissions>&) { return E_NOTIMPL; }
HRESULT CCustomizationService::Subtypes(const CBstr& table, std::shared_ptr<ISubtypeCollection>& subtypes) {
  subtypes.reset();
  const auto section = core_->SectionObject(u"Types");
  auto* types = dynamic_cast<ITypesSection*>(section.get());
  return types ? types->Subtypes(table, subtypes) : E_NOTIMPL;
}
HRESULT CCustomizationService::ReadSystemFieldRows(std::vector<std::vector<CBstr>>&) { return E_NOTIMPL; }
HRESULT CCustomizationService::FindUser(const CBstr&, CBstr& spelled) {
  spelled = CBstr();
  return E_NOTIMPL;
}
HRESULT CCustomizationService::GetEntityCustomizationType(LONG entityType, LONG typeId) {
  const auto section = core_->SectionObject(u"Types");
  auto* types = dynamic_cast<ITypesSection*>(section.get());
  return types ? types->HasEntityCustomizationType(entityType, typeId) : E_NOTIMPL;
}
HRESULT CCustomizationService::GetReferenceValue(const CBstr&, const CBstr&, LONG, VARIANT* value) {
  if (value) VariantInit(value);
  return E_NOTIMPL;
}
HRESULT CCustomizationService::GetReferenceId(const CBstr&, const CBstr&, const VARIANT&, LONG* id) {
  if (id) *id = 0;
  return E_NOTIMPL;
}
HRESULT CCustomizationService::GetTableUserLabel(const CBstr&, CBstr& label) {
  label = CBstr();
  return E_NOTIMPL;
}
HRESULT CCustomizationService::FindTableByUserLabel(const CBstr&, CBstr& table) {
  table = CBstr();
  return E_NOTIMPL;
}
HRESULT CCustomizationService::FindInList(IDispatch*, const VARIANT&) { return E_NOTIMPL; }

}  // namespace qv::customization
