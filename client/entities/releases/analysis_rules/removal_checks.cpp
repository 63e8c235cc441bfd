/*
 * Decides whether a leaf or a folder may be removed, from the entity's own fields and the user's
 * rights. S_OK lets the removal go on, and a failure to read a field or a right is returned as it
 * came, so an unanswered question stops the removal too. The leaf check looks up the user first
 * and may end there; the folder check reads the public flag first and needs the user only for a
 * public folder.
 */
#include <string>

#include "client/entities/releases/analysis_rules/analysis_permission.h"
#include "client/entities/releases/analysis_rules/parent_segment.h"
#include "client/entities/releases/analysis_rules/scoped_item.h"
#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"

namespace analysis {
namespace {

// The field's text by its column; an empty text for an empty value.
HRESULT ReadText(IBaseField* entity, const char16_t* column, CBstr& text, bool* flag = nullptr) {
  VARIANT value;
  VariantInit(&value);
  BSTR name = SysAllocString(column);
  const HRESULT hr = entity->get_Field(name, &value);
  SysFreeString(name);
  // Text and flag come from the same read; on failure both keep what the caller put in them.
  if (SUCCEEDED(hr)) {
    text = CBstr(value);
    if (flag) *flag = IsYes(value);
  }
  VariantClear(&value);
  return hr;
}

}  // namespace

HRESULT CheckLeafRemoval(const CRemApiLinkXPtr& link, IDispatch* item, const LeafColumns& columns, bool askEnabled,
                         REFCLSID source, REFIID face) {
  if (!item) return E_POINTER;
  CheckedUser user;
  HRESULT hr = UserOf(link, user);
  if (FAILED(hr)) return hr;
  if (user.exempt) return S_OK;
  CComPtr<IBaseField> entity;
  if (FAILED(hr = item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity)))) return hr;
  CBstr type(columns.fixedType ? columns.fixedType : u"");
  // A type column, when given, replaces the fixed type set above. With neither, the action name is
  // built from an empty type.
  if (columns.typeColumn && FAILED(hr = ReadText(entity.get(), columns.typeColumn, type))) return hr;
  CBstr text;
  bool isPublic = false;
  if (FAILED(hr = ReadText(entity.get(), columns.isPublic, text, &isPublic))) return hr;
  const CBstr action = ItemActionName(u"delete", type.View(), isPublic);
  if (askEnabled) {
    bool enabled = false;
    if (FAILED(hr = ActionEnabled(link, action, user.name, enabled))) return hr;
  }
  LONG permission = 0;
  if (FAILED(hr = PermissionType(link, action, user.name, permission))) return hr;
  // 0 refuses, 1 goes on to the owner comparison, and other values pass without the owner being
  // read. This holds for private leaves as well, unlike CScopedItem's OwnerCheck, which lets those
  // through.
  if (permission == 0) return Refuse(source, face);
  if (permission != 1) return S_OK;
  CBstr owner;
  if (FAILED(hr = ReadText(entity.get(), columns.owner, owner))) return hr;
  return owner.EqualsNoCase(user.name) ? S_OK : Refuse(source, face);
}

HRESULT CheckFolderRemoval(const CRemApiLinkXPtr& link, IDispatch* folder, const char16_t* publicColumn,
                           std::u16string_view folders, REFCLSID source, REFIID face) {
  if (!folder) return E_POINTER;
  CComPtr<IBaseField> entity;
  HRESULT hr = folder->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity));
  if (FAILED(hr)) return hr;
  CBstr text;
  bool isPublic = false;
  if (FAILED(hr = ReadText(entity.get(), publicColumn, text, &isPublic))) return hr;
  // Returning before UserOf means that a failing user lookup cannot hold up the removal of a
  // private folder.
  if (!isPublic) return S_OK;
  CheckedUser user;
  if (FAILED(hr = UserOf(link, user))) return hr;
  bool enabled = false;
  if (FAILED(hr = ActionEnabled(link, FolderActionName(u"delete", folders), user.name, enabled))) return hr;
  return enabled ? S_OK : Refuse(source, face);
}

}  // namespace analysis
