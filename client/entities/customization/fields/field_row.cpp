// The row of a field as the commit sends it and the field metadata reads
// it: the texts of the columns of system_field_columns.h, in that order.
#include <string>

#include "client/entities/customization/fields/customization_field.h"
#include "client/framework/fields/system_field_columns.h"

using qv::customization::FieldState;

namespace {

// Anything but zero is "Y", so both VARIANT_TRUE (-1) and a plain 1 count as set.
CBstr Flag(VARIANT_BOOL value) { return CBstr(value ? u"Y" : u"N"); }

// The digits and the minus sign are ASCII, so widening them one by one to char16_t is exact: -1
// becomes "-1".
CBstr Decimal(LONG value) {
  const std::string digits = std::to_string(value);
  return CBstr(std::u16string(digits.begin(), digits.end()));
}

}  // namespace

// Builds the row by position: a text's place in the list alone tells which column it belongs to.
// On an error `values` is left empty, as it is cleared first.
HRESULT CCustomizationField::RowValues(std::vector<CBstr>& values, NewBugMask newBugMask) {
  values.clear();
  CBstr visibleInNewBug;
  if (newBugMask == NewBugMask::kExpanded) {
    if (const HRESULT hr = GetVisibleInNewBugText(visibleInNewBug); FAILED(hr)) return hr;
  }
  // One copy of the state feeds the whole row, so its texts belong together even if a setter runs
  // meanwhile.
  const FieldState s = Snapshot();
  if (newBugMask == NewBugMask::kStored) visibleInNewBug = s.visibleInNewBug;
  // A free user field carries no list, label or type of its own.
  const bool described = s.isActive || s.isSystem;
  LONG root = 0;
  // An empty root, or one that is no integer, gives an empty text, while a stored 0 gives "0".
  // Load keeps the same difference when it reads SF_ROOT_ID.
  const CBstr rootText = described && s.rootId.AsLong(root) ? Decimal(root) : CBstr(u"");
  values = {
      s.column,
      s.columnType,
      s.table,
      s.editMask,
      s.editStyle,
      Decimal(s.fieldSize),
      Flag(s.isSystem),
      Flag(s.isActive),
      Flag(s.isToSum),
      rootText,
      described ? s.label : CBstr(u""),
      described ? s.userColumnType : CBstr(u""),
      Flag(s.isByCode),
      s.referenceTable,
      s.referenceNameColumn,
      Flag(s.isCanFilter),
      Flag(s.isCanGroup),
      Flag(s.isCustomizable),
      Flag(s.isEdit),
      Flag(s.isHistory),
      Flag(s.isKeepValue),
      Flag(s.isKey),
      Flag(s.isMail),
      Flag(s.isRequired),
      Flag(s.isVerify),
      Flag(s.isSearchable),
      Flag(s.isMultiValue),
      Flag(s.isVirtual),
      Decimal(s.keyOrder),
      s.grantModify,
      s.ownerSensible,
      visibleInNewBug,
      Flag(s.isTransitionLogic),
      s.visibleForGroups,
      Flag(s.versionControl),
      Flag(s.isTemplate),
      Flag(s.newCreated),
      Flag(s.isCrossSubtype),
      Flag(s.isSupportsHistory),
      Flag(s.isSupportsRequired),
      Flag(s.isTransient),
      s.sanitization,
      Flag(s.isSupportDataHiding),
  };
  // Stops the build when the column table changes size, as a reminder to change the list above. It
  // compares the constant only: neither the number of texts in the list nor their order is checked
  // here.
  static_assert(qv::fields::kSystemFieldColumnCount == 43);
  return S_OK;
}
