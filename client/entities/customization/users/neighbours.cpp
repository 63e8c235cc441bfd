#include "client/entities/customization/users/neighbours.h"

#include "client/entities/customization/users/groups_section.h"

namespace qv::customization {

std::shared_ptr<CCustomizationUsersGroups> GroupsOf(const std::weak_ptr<CCustomization>& owner) {
  const auto customization = owner.lock();
  if (!customization) return nullptr;
  const auto section = customization->SectionObject(u"Groups");
  auto* groups = dynamic_cast<CCustomizationUsersGroups*>(section.get());
  // The groups object lives as long as the section does.
  return groups ? std::shared_ptr<CCustomizationUsersGroups>(section, groups) : nullptr;
}

HRESULT UsersOf(const std::weak_ptr<CCustomization>& owner, CComPtr<ICustomizationUsers3>& users) {
  users = nullptr;
  const auto customization = owner.lock();
  if (!customization) return E_UNEXPECTED;
  CComPtr<IDispatch> object;
  HRESULT hr = customization->GetSection(u"Users", u"Users", &object);
  if (FAILED(hr)) return hr;
  if (!object) return E_POINTER;
  return object->QueryInterface(IID_ICustomizationUsers3, reinterpret_cast<void**>(&users));
}

namespace {

// A number names a group only when the project has a group of that id: a
// mask grows to the digit of the group it is given.
HRESULT KnownGroup(const std::weak_ptr<CCustomization>& owner, LONG given, LONG* id) {
  const auto groups = GroupsOf(owner);
  if (!groups || !groups->ById(given)) return E_INVALIDARG;
  *id = given;
  return S_OK;
}

}  // namespace

HRESULT ResolveGroupId(const std::weak_ptr<CCustomization>& owner, const VARIANT& group, LONG* id) {
  *id = 0;
  const VARIANT* value = &group;
  if (value->vt == (VT_VARIANT | VT_BYREF)) {
    if (!value->pvarVal) return E_INVALIDARG;
    value = value->pvarVal;
  }
  const bool byRef = (value->vt & VT_BYREF) != 0;
  switch (value->vt & ~VT_BYREF) {
    case VT_I2:
      if (byRef && !value->piVal) return E_INVALIDARG;
      return KnownGroup(owner, byRef ? *value->piVal : value->iVal, id);
    case VT_I4:
      if (byRef && !value->plVal) return E_INVALIDARG;
      return KnownGroup(owner, byRef ? *value->plVal : value->lVal, id);
    case VT_BSTR: {
      const BSTR name = byRef ? (value->pbstrVal ? *value->pbstrVal : nullptr) : value->bstrVal;
      const auto groups = GroupsOf(owner);
      const auto found = groups ? groups->ByName(CBstr(BstrView(name))) : nullptr;
      if (!found) return E_INVALIDARG;
      *id = found->Id();
      return S_OK;
    }
    case VT_DISPATCH: {
      IDispatch* object = byRef ? (value->ppdispVal ? *value->ppdispVal : nullptr) : value->pdispVal;
      CComPtr<ICustomizationUsersGroup> face;
      if (!object || FAILED(object->QueryInterface(IID_ICustomizationUsersGroup, reinterpret_cast<void**>(&face)))) {
        return E_INVALIDARG;
      }
      return face->get_ID(id);
    }
    default:
      return E_INVALIDARG;
  }
}

CBstr GroupNameOf(const std::weak_ptr<CCustomization>& owner, LONG id) {
  const auto groups = GroupsOf(owner);
  const auto group = groups ? groups->ById(id) : nullptr;
  return group ? group->GroupName() : CBstr();
}

}  // namespace qv::customization
