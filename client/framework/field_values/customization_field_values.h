#pragma once
// What the field value checks need of the project's customization: its
// users, its requirement types, the values of referenced rows and the
// membership of its lists, the user labels of its tables. A customization that can answer these
// implements this beside ICustomizationService.
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"

class ICustomizationFieldValues {
 public:
  virtual ~ICustomizationFieldValues() = default;
  // The user of a name (letter case ignored): S_OK with the name as the
  // customization spells it; a failure when there is no such user.
  virtual HRESULT FindUser(const CBstr& name, CBstr& spelled) = 0;
  // Whether the customization has the type of an id for an entity type:
  // S_OK when it has, S_FALSE when not, a failure when it cannot say.
  virtual HRESULT GetEntityCustomizationType(LONG entityType, LONG typeId) = 0;
  // The name-column value of the row of an id; E_FAIL when there is none.
  virtual HRESULT GetReferenceValue(const CBstr& table, const CBstr& nameColumn, LONG id, VARIANT* value) = 0;
  // The id of the row whose name column holds the value; E_FAIL when no
  // row does.
  virtual HRESULT GetReferenceId(const CBstr& table, const CBstr& nameColumn, const VARIANT& value, LONG* id) = 0;
  // The TB_USER_LABEL of a table (empty when it has none); S_FALSE when
  // there is no such table.
  virtual HRESULT GetTableUserLabel(const CBstr& table, CBstr& label) = 0;
  // The table whose TB_USER_LABEL is the label (letter case ignored);
  // S_FALSE when none is.
  virtual HRESULT FindTableByUserLabel(const CBstr& label, CBstr& table) = 0;
  // Whether a customization list (as ICustomizationService::List hands it
  // out) holds the value: S_OK when it does, S_FALSE when not, a failure
  // on error.
  virtual HRESULT FindInList(IDispatch* list, const VARIANT& value) = 0;
};
