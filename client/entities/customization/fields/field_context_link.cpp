/*
 * Answers the fields' questions about the rest of the customization, starting each time from a
 * weak reference to the fields section. Requests take one of three routes: the bound service
 * (groups, and the automation object for table lists and column support), the owning
 * customization's sibling sections (table properties, types, lists), or the section's link
 * (session flags, template flag, metadata, server). Nothing reached is cached, so each call
 * resolves its route again. Once the section is gone, the service and customization routes fail
 * with E_FAIL, and the link route starts from an empty link.
 */
#include "client/entities/customization/fields/field_context_link.h"

#include "client/core/errors/global_errors.h"
#include "client/core/factories/object_type_table.h"
#include "client/core/link/owner_connection.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/permissions/group_list.h"
#include "client/core/project/project_data.h"
#include "client/entities/customization/customization.h"
#include "client/entities/customization/customization_object.h"
#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/customization_server.h"
#include "client/entities/customization/customization_service.h"
#include "client/entities/customization/fields/customization_fields.h"
#include "client/entities/customization/fields/fields_section.h"
#include "client/framework/fields/system_fields.h"
#include "client/idl/subject_tree.h"
#include "platform/com/dispatch_driver.h"

namespace qv::customization {
namespace {

// The service the section was bound to; only a section no service bound
// asks the link's project (whose map must then not be taken under the
// customization's lock).
HRESULT ServiceOf(const std::weak_ptr<CFieldsSection>& weak, std::shared_ptr<ICustomizationService>& service) {
  // The strong reference taken here keeps the section alive until the function returns, though the
  // context itself holds it only weakly.
  const std::shared_ptr<CFieldsSection> section = weak.lock();
  if (!section) return E_FAIL;
  // S_FALSE alone means that no service is bound and lets the search go on. Any other result,
  // success or error, is the final answer.
  if (const HRESULT hr = section->BoundService(service); hr != S_FALSE) return hr;
  RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
  HRESULT hr = FindProjectDataOfSession(section->Link(), project);
  if (FAILED(hr)) return hr;
  // The lookup can succeed and still find no project, so null is checked apart from hr.
  if (!project) return E_FAIL;
  return project->GetCustomizationObject(&service);
}

// The customization's automation object.
HRESULT ObjectOf(const std::weak_ptr<CFieldsSection>& section, CComPtr<ICustomization>& object) {
  std::shared_ptr<ICustomizationService> service;
  HRESULT hr = ServiceOf(section, service);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> dispatch;
  if (FAILED(hr = service->QueryDispatch(&dispatch))) return hr;
  return dispatch->QueryInterface(IID_ICustomization, reinterpret_cast<void**>(&object));
}

// The names of a list of table-properties objects.
HRESULT NamesOf(IList* list, std::vector<CBstr>& names) {
  // A null list counts as an empty one. Names are appended, so entries already in the vector stay.
  if (!list) return S_OK;
  LONG count = 0;
  HRESULT hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  // The list is indexed from 1: with a count of 3 the items read are 1, 2 and 3.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(hr = list->get_Item(i, &item))) return hr;
    CComPtr<ITableProperties> properties;
    if (item.vt == VT_DISPATCH && item.pdispVal) {
      item.pdispVal->QueryInterface(IID_ITableProperties, reinterpret_cast<void**>(&properties));
    }
    // QueryInterface gave properties a reference of its own, so the item can be cleared before the
    // name is read. Items that are no table-properties objects are skipped.
    VariantClear(&item);
    if (!properties) continue;
    BSTR name = nullptr;
    if (SUCCEEDED(properties->get_Name(&name))) names.emplace_back(name);
    // Freed whether or not get_Name succeeded; SysFreeString accepts null.
    SysFreeString(name);
  }
  return S_OK;
}

// Adapts the service to the lookup that MakeGroupList takes. It holds a plain reference, so the
// service must outlive it; GroupList sees to that with its local shared_ptr.
class ServiceGroups final : public IUserGroupLookup {
 public:
  explicit ServiceGroups(ICustomizationService& service) : service_(service) {}
  HRESULT FindGroup(LONG groupId, IDispatch** group) override { return service_.GroupById(groupId, group); }

 private:
  ICustomizationService& service_;
};

}  // namespace

CRemApiLinkXPtr LinkFieldContext::Link() const {
  const std::shared_ptr<CFieldsSection> section = section_.lock();
  return section ? section->Link() : CRemApiLinkXPtr();
}

HRESULT LinkFieldContext::Fields(CComPtr<CCustomizationFields>& fields) {
  const std::shared_ptr<CFieldsSection> section = section_.lock();
  fields = section ? section->Collection() : nullptr;
  return fields ? S_OK : E_FAIL;
}

HRESULT LinkFieldContext::Core(std::shared_ptr<CCustomization>& core) {
  // The caller gets a shared_ptr, which keeps the customization alive while its sections are being
  // used.
  const std::shared_ptr<CFieldsSection> section = section_.lock();
  core = section ? section->Owner() : nullptr;
  return core ? S_OK : E_FAIL;
}

HRESULT LinkFieldContext::AllGroupsMask(CBstr& mask) {
  std::shared_ptr<ICustomizationService> service;
  HRESULT hr = ServiceOf(section_, service);
  if (FAILED(hr)) return hr;
  CComPtr<IList> groups;
  if (FAILED(hr = service->Groups(&groups))) return hr;
  if (!groups) return E_FAIL;
  // The list is passed as a raw pointer and the service by reference; the locals above own both
  // until the mask is made.
  CGroupListIds ids(groups.get(), *service);
  return MaskFromGroupCollection(ids, mask);
}

HRESULT LinkFieldContext::ResolveGroup(const VARIANT& group, LONG* groupId) {
  std::shared_ptr<ICustomizationService> service;
  HRESULT hr = ServiceOf(section_, service);
  if (FAILED(hr)) return hr;
  hr = ResolveGroupArgument(group, *service, groupId);
  // An argument that names no group becomes "no such group" rather than an error; other failures
  // pass through unchanged.
  if (hr == E_INVALIDARG) return S_FALSE;
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> known;
  // A resolved id is not yet proof that the group exists, so the service is asked for it. When
  // this gives S_FALSE, *groupId may already hold the unknown id and must not be used.
  return SUCCEEDED(service->GroupById(*groupId, &known)) && known ? S_OK : S_FALSE;
}

HRESULT LinkFieldContext::GroupList(const CBstr& mask, IList** groups) {
  std::shared_ptr<ICustomizationService> service;
  const HRESULT hr = ServiceOf(section_, service);
  if (FAILED(hr)) return hr;
  ServiceGroups lookup(*service);
  return MakeGroupList(mask, lookup, groups);
}

HRESULT LinkFieldContext::ExtendedUdfSupport(bool& supported) {
  CComPtr<ICustomization> object;
  HRESULT hr = ObjectOf(section_, object);
  if (FAILED(hr)) return hr;
  LONG value = 0;
  hr = object->get_ExtendedUDFSupport(&value);
  // Any nonzero value counts as support. When ObjectOf fails above, supported is left unwritten,
  // so callers must look at the result first.
  supported = value != 0;
  return hr;
}

bool LinkFieldContext::ExtendedMemoFields() {
  const auto session = UserSessionOf(Link());
  // Without a session the answer is false, which means the lower limit of memo fields.
  return session && session->IsParamYes(CBstr(u"EXTENDED_MEMO_FIELDS"));
}

namespace {

// The IsTemplate flag of an object the connection hands out by name.
HRESULT TemplateFlagOf(IDispatch* connection, std::u16string_view member, bool& isTemplate) {
  VARIANT object;
  VariantInit(&object);
  HRESULT hr = qv::com::GetProperty(connection, member, &object);
  if (FAILED(hr)) return hr;
  // A property that reads well but holds no object is reported as a failure, so that
  // IsTemplateProject moves on to its second source.
  if (object.vt != VT_DISPATCH || !object.pdispVal) {
    VariantClear(&object);
    return E_FAIL;
  }
  VARIANT value;
  VariantInit(&value);
  hr = qv::com::GetProperty(object.pdispVal, u"IsTemplate", &value);
  // Cleared before hr is tested, so the object is released on both paths.
  VariantClear(&object);
  if (FAILED(hr)) return hr;
  // Converts in place, so a numeric flag works as well as a Boolean: a VT_I4 of 1 becomes
  // VARIANT_TRUE, 0 becomes VARIANT_FALSE. isTemplate is written only after a successful
  // conversion, so a failed first source leaves it false for the second.
  hr = VariantChangeType(&value, &value, 0, VT_BOOL);
  if (SUCCEEDED(hr)) isTemplate = value.boolVal != VARIANT_FALSE;
  VariantClear(&value);
  return hr;
}

}  // namespace

HRESULT LinkFieldContext::IsTemplateProject(bool& isTemplate) {
  isTemplate = false;
  const CRemApiLinkXPtr link = Link();
  CRemApiContext* context = link.Context();
  IOwnerConnection* owner = context ? context->Owner() : nullptr;
  // Covers both a link without a context, as when the section is gone, and a context without an
  // owner.
  if (!owner) return E_FAIL;
  CComPtr<IDispatch> connection;
  HRESULT hr = owner->GetConnectionObject(&connection);
  if (FAILED(hr)) return hr;
  if (!connection) return E_FAIL;
  // The policy status says it; while the connection can make none, the
  // connected project's descriptor carries the same flag.
  if (SUCCEEDED(TemplateFlagOf(connection.get(), u"PolicyStatus", isTemplate))) return S_OK;
  return TemplateFlagOf(connection.get(), u"ConnectedProjectDescriptor", isTemplate);
}

HRESULT LinkFieldContext::TableProperty(const CBstr& table, std::u16string_view column, CBstr& value) {
  value = CBstr(u"");
  std::shared_ptr<CCustomization> core;
  const HRESULT hr = Core(core);
  if (FAILED(hr)) return hr;
  const std::shared_ptr<CCustomizationSection> section = core->SectionObject(u"Tables");
  // The cast gives null for a missing section as well as for one without this interface, so one
  // check covers both. tables points into the object that section keeps alive.
  auto* tables = dynamic_cast<ICustomizationTables*>(section.get());
  if (!tables) return Global::MakeFormatQvError(5200, 266u, u"Permissions", nullptr);
  value = tables->TableProperty(table, column);
  return S_OK;
}

HRESULT LinkFieldContext::TablesWith(std::u16string_view column, std::vector<CBstr>& tables) {
  CComPtr<ICustomization> object;
  HRESULT hr = ObjectOf(section_, object);
  if (FAILED(hr)) return hr;
  CComPtr<IList> list;
  // The downcast is unchecked: it needs the service's automation object to be a
  // CCustomizationObject.
  if (FAILED(hr = static_cast<CCustomizationObject*>(object.get())->GetTablesWithProperty(column, u"Y", &list))) {
    return hr;
  }
  return NamesOf(list.get(), tables);
}

HRESULT LinkFieldContext::CustomizableTables(std::vector<CBstr>& tables) {
  CComPtr<ICustomization> object;
  HRESULT hr = ObjectOf(section_, object);
  if (FAILED(hr)) return hr;
  CComPtr<IList> list;
  if (FAILED(hr = object->get_CustomizableEntitiesTables(&list))) return hr;
  return NamesOf(list.get(), tables);
}

HRESULT LinkFieldContext::TextSearchSupported(bool& supported) {
  const auto session = UserSessionOf(Link());
  if (!session) return E_FAIL;
  // Written only when there is a session; on E_FAIL the caller's value is unchanged.
  supported = session->SearchSupported() != 0;
  return S_OK;
}

HRESULT LinkFieldContext::RequirementTypes(std::shared_ptr<IRequirementTypeColumns>& types) {
  types.reset();
  std::shared_ptr<CCustomization> core;
  const HRESULT hr = Core(core);
  if (FAILED(hr)) return hr;
  // The cast pointer shares ownership with the section, so types stays valid after core is
  // released here. A missing section also casts to null and gives E_FAIL.
  types = std::dynamic_pointer_cast<IRequirementTypeColumns>(core->SectionObject(u"Types"));
  return types ? S_OK : E_FAIL;
}

HRESULT LinkFieldContext::Lists(IDispatch** lists) {
  std::shared_ptr<CCustomization> core;
  const HRESULT hr = Core(core);
  if (FAILED(hr)) return hr;
  return core->GetSection(u"Lists", u"Customization lists", lists);
}

bool LinkFieldContext::IsEntityTable(const CBstr& table) {
  const IObjectTypeTable* types = ObjectTypeTable();
  return types && types->FindByTable(table) != nullptr;
}

void LinkFieldContext::ForgetTable(const CBstr& table) {
  const CRemApiLinkXPtr link = Link();
  RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
  // There is no way to report failure from here; without a project there is no field list to drop,
  // so the call simply ends.
  if (FAILED(FindProjectDataOfSession(link, project)) || !project) return;
  const std::shared_ptr<ISystemFields> metadata = project->SystemFields(link);
  // Only metadata that really is a CSystemFields is told to drop the table's list; for null or
  // another implementation nothing happens.
  if (auto* fields = dynamic_cast<CSystemFields*>(metadata.get())) fields->InvalidateFieldsList(table);
}

HRESULT LinkFieldContext::ServerCall(const CBstr& operation, const CBstr& request, CBstr& answer) {
  // The server object is made from the current link for this one call and is not kept.
  return MakeLinkServer(Link())->Call(operation, request, answer);
}

}  // namespace qv::customization
