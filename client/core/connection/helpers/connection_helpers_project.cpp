// Helper objects of the connection that belong to the open project: the
// customization, the alert manager, the tree managers, the project's
// folders and the action permissions.
#include "client/core/connection/connection.h"
#include "client/core/errors/error_codes.h"
#include "client/core/permissions/action_permission.h"
#include "client/core/permissions/action_permission_owner.h"
#include "client/core/project/project_data.h"
#include "client/core/project/fields_list_source.h"
#include "client/core/project/project_map.h"
#include "client/core/project/project_services.h"

namespace {

// The connection as the action-permission objects it hands out see it.
// They hold the connection itself while they live, so the connection
// outlives this face.
class ActionPermissionFace final : public IActionPermissionOwner {
 public:
  explicit ActionPermissionFace(CQvConnection& connection) : connection_(connection) {}
  HRESULT GetCustomization(std::shared_ptr<ICustomizationService>& customization) override {
    return connection_.CustomizationService(customization);
  }

 private:
  CQvConnection& connection_;
};

}  // namespace

HRESULT CQvConnection::OpenProjectData(RefPtr<CProjectData>& data) {
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CRemApiContext* context = link_.Context();
  if (!context || !context->userSession) return ErrorText(QvOLE_DBNOTCONNECTED, u"Project is not connected.");
  return FindProjectData(context->userSession.Get()->ProjectKey(), context->projectUser, data);
}

HRESULT CQvConnection::CustomizationService(std::shared_ptr<ICustomizationService>& customization) {
  auto lock = LockObject();
  RefPtr<CProjectData> data;
  if (const HRESULT hr = OpenProjectData(data); FAILED(hr)) return hr;
  return data->GetCustomizationService(link_, customization);
}

HRESULT CQvConnection::get_Customization(IDispatch** pVal) {
  QV_CONNECTION_TRACE("get_Customization");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  RefPtr<CProjectData> data;
  if (const HRESULT hr = OpenProjectData(data); FAILED(hr)) return hr;
  return data->GetCustomization(link_, pVal);
}

HRESULT CQvConnection::LoadCustomization() {
  CComPtr<IDispatch> customization;
  const HRESULT hr = get_Customization(&customization);
  // A process that carries no customization service opens projects
  // without one; any other failure of the load stops the opening.
  return hr == CLASS_E_CLASSNOTAVAILABLE ? S_OK : hr;
}

HRESULT CQvConnection::get_Fields(BSTR DataType, IList** pVal) {
  QV_CONNECTION_TRACE("get_Fields");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  RefPtr<CProjectData> data;
  if (const HRESULT hr = OpenProjectData(data); FAILED(hr)) return hr;
  // The same list a factory of the table hands out: the project's field
  // metadata makes it once per table and shares it.
  const std::shared_ptr<ISystemFields> metadata = data->SystemFields(link_);
  auto* source = dynamic_cast<IFieldsListSource*>(metadata.get());
  // As a factory answers when the process carries no field metadata.
  if (!source) return ErrorText(5010, u"Invalid project data pointer.");
  return source->FieldsList(CBstr(DataType), pVal, link_);
}

HRESULT CQvConnection::get_AlertManager(IDispatch** pVal) {
  QV_CONNECTION_TRACE("get_AlertManager");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  RefPtr<CProjectData> data;
  if (const HRESULT hr = OpenProjectData(data); FAILED(hr)) return hr;
  return data->GetAlertManager(link_, pVal);
}

HRESULT CQvConnection::get_VMRepository(BSTR* pVal) {
  QV_CONNECTION_TRACE("get_VMRepository");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  RefPtr<CProjectData> data;
  if (const HRESULT hr = OpenProjectData(data); FAILED(hr)) return hr;
  *pVal = data->VMRepository.AllocSysString();
  return S_OK;
}

HRESULT CQvConnection::get_TreeManager(IDispatch** pVal) {
  QV_CONNECTION_TRACE("get_TreeManager");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  RefPtr<CProjectData> data;
  if (const HRESULT hr = OpenProjectData(data); FAILED(hr)) return hr;
  return link_.GetTreeManager(pVal);
}

HRESULT CQvConnection::get_TestSetTreeManager(IDispatch** pVal) {
  QV_CONNECTION_TRACE("get_TestSetTreeManager");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  RefPtr<CProjectData> data;
  if (const HRESULT hr = OpenProjectData(data); FAILED(hr)) return hr;
  return link_.GetTestSetTreeManager(pVal);
}

HRESULT CQvConnection::get_ActionPermission(IDispatch** pVal) {
  QV_CONNECTION_TRACE("get_ActionPermission");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CComObject<CActionPermission>* object = nullptr;
  const HRESULT hr = CComObject<CActionPermission>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> held(static_cast<IActionPermission2*>(object));
  if (!actionPermissionFace_) actionPermissionFace_ = std::make_shared<ActionPermissionFace>(*this);
  object->Initialize(link_, actionPermissionFace_.get(), static_cast<IQvConnection13*>(this));
  *pVal = held.Detach();
  return S_OK;
}
