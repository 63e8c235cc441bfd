#pragma once
// What the customization fields need of the rest of the project's
// customization and session: the fields collection a field belongs to,
// the user groups behind the permission masks, the table properties and
// requirement types that user fields touch, the lists a field is bound to
// and the server. The real one reaches all of it through the session's
// link (field_context_link.h); tests give their own.
//
// Every member is called with no lock of the fields held.
#include <memory>
#include <string_view>
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/entities/customization/types_faces.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"
#include "platform/com/com_ptr.h"
#include "client/idl/zeph.h"

class CCustomizationFields;

namespace qv::customization {

class IFieldContext {
 public:
  virtual ~IFieldContext() = default;

  // The fields collection of the owning customization: reaching the
  // customization or its fields fails with that error.
  virtual HRESULT Fields(CComPtr<CCustomizationFields>& fields) = 0;

  // The mask with every user group of the project set.
  virtual HRESULT AllGroupsMask(CBstr& mask) = 0;
  // The group an argument names (an id, a name or a group object); a
  // failure when the customization cannot be reached, S_FALSE when it
  // knows no such group.
  virtual HRESULT ResolveGroup(const VARIANT& group, LONG* groupId) = 0;
  // A new list of the group objects of a mask.
  virtual HRESULT GroupList(const CBstr& mask, IList** groups) = 0;

  // Whether the project may get new user columns.
  virtual HRESULT ExtendedUdfSupport(bool& supported) = 0;
  // The site allows 15 memo user fields per table rather than 5.
  virtual bool ExtendedMemoFields() = 0;
  virtual HRESULT IsTemplateProject(bool& isTemplate) = 0;
  // A property of a table from the permissions object (for example
  // "TB_GRANT_MODIFY"); empty when unset.
  virtual HRESULT TableProperty(const CBstr& table, std::u16string_view column, CBstr& value) = 0;
  // The tables whose property is "Y"; and the customizable tables.
  virtual HRESULT TablesWith(std::u16string_view column, std::vector<CBstr>& tables) = 0;
  virtual HRESULT CustomizableTables(std::vector<CBstr>& tables) = 0;
  // Whether the session says text search is supported for the project.
  virtual HRESULT TextSearchSupported(bool& supported) = 0;

  // The requirement types; E_FAIL when the types give no column face.
  virtual HRESULT RequirementTypes(std::shared_ptr<IRequirementTypeColumns>& types) = 0;
  // The customization's lists (a dispatch collection with Count,
  // ListByCount and Find).
  virtual HRESULT Lists(IDispatch** lists) = 0;

  // Whether a table is the table of an entity type the client knows.
  virtual bool IsEntityTable(const CBstr& table) = 0;
  // The project's field metadata forgets the field list of a table.
  virtual void ForgetTable(const CBstr& table) = 0;
  // A generic server call (GetByCodeValue).
  virtual HRESULT ServerCall(const CBstr& operation, const CBstr& request, CBstr& answer) = 0;
};

}  // namespace qv::customization
