#pragma once
// Reference fields: a field whose metadata names a referenced table
// (SF_REFERENCE_TABLE). Reading one turns the stored id, or ";"-separated
// ids, into the referenced entity, a list of entities or the referenced
// row's name; writing one turns entities or names back into ids. Tree
// fields of releases, cycles, baselines and tests and list-verified fields
// are resolved and checked here as well.
//
// Every property is read through the metadata's GetFieldProperty, so the
// extensions' handlers apply. The link is the caller's connection: its
// factories and the customization of its project serve the look-ups. A
// failed conversion leaves the caller's value as it was.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/framework/fields/system_fields.h"
#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"

class ICustomizationFieldValues;

// SF_IS_MULTIVALUE is "Y" (any case).
bool IsMultiValueField(CSystemFields& fields, const CBstr& field);
// SF_REFERENCE_TABLE; true when it is not empty.
bool GetReferenceTable(CSystemFields& fields, const CBstr& field, CBstr& table);
// SF_REFERENCE_TABLE, SF_REFERENCE_ID_COLUMN, SF_REFERENCE_NAME_COLUMN;
// true only when all three are set.
bool GetReferenceColumns(CSystemFields& fields, const CBstr& field, CBstr& table, CBstr& idColumn,
                         CBstr& nameColumn);
// The columns that always read as their raw ids.
bool IsReferenceExemptColumn(const CBstr& field);
// The field is the subtype column of its table's entity type.
bool IsSubtypeColumn(CSystemFields& fields, const CBstr& field);

// A value read by a client: the referenced entity (or a list of them) for
// an entity table, the referenced row's name otherwise. S_OK with the
// value unchanged for a field that takes no part.
HRESULT ReadReferenceFieldValue(CSystemFields& fields, const CBstr& field, VARIANT* value,
                                const CRemApiLinkXPtr& link);
// A value put by a client, before it is checked and stored: entities and
// names become id texts; a subject-tree node becomes its id (VT_I4).
HRESULT WriteReferenceFieldValue(CSystemFields& fields, const CBstr& field, VARIANT* value,
                                 const CRemApiLinkXPtr& link);

// The four conversions. ids: the stored text, ";"-separated for a
// multi-value field. A piece whose entity cannot be had is left out of the
// list; the result is that of the factory look-up.
HRESULT ReferenceIdsToObjects(CSystemFields& fields, const CBstr& field, const CBstr& ids,
                              const CRemApiLinkXPtr& link, VARIANT* value);
// E_INVALIDARG for a value that is no entity (or subject node, for a
// single-value field) and for a list holding anything but entities.
HRESULT ReferenceObjectsToIds(CSystemFields& fields, const CBstr& field, const VARIANT& value, CBstr& ids);
HRESULT ReferenceIdToName(CSystemFields& fields, const CBstr& field, const CBstr& id, const CRemApiLinkXPtr& link,
                          VARIANT* value);
HRESULT ReferenceNameToId(CSystemFields& fields, const CBstr& field, const VARIANT& name,
                          const CRemApiLinkXPtr& link, CBstr& id);

// The object value of a release, cycle, baseline or test tree field's
// text; S_OK with the value unchanged for other data types.
HRESULT ResolveTreeFieldValue(LONG dataType, const CBstr& text, VARIANT* value, const CRemApiLinkXPtr& link);
// A list-verified field's value against its customization list: S_OK,
// S_FALSE when the field is not verified and the list does not exist, or
// error 1023 (message 324, the display name) for a value not in the list.
// A verified field whose list does not exist fails with 1022 and the same
// message: the value cannot be shown to belong to it.
HRESULT VerifyListFieldValue(CSystemFields& fields, LONG listId, const CBstr& field, const CBstr& displayName,
                             const CBstr& text, const CRemApiLinkXPtr& link);

// The customization's field-value questions for the link's project;
// CLASS_E_CLASSNOTAVAILABLE when the customization cannot answer them.
// The customization service is kept alive through `keep`.
HRESULT GetCustomizationFieldValues(const CRemApiLinkXPtr& link, std::shared_ptr<ICustomizationService>& keep,
                                    ICustomizationFieldValues** values);
