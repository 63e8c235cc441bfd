#pragma once
// Beside CCustomizationSection, the types section ("Types"): what the
// store's customization service and the fields section ask of it. Found
// with dynamic_cast on CCustomization::SectionObject(u"Types"); each
// member takes the customization's object lock itself, so call it without
// that lock.
#include <memory>

#include "client/core/project/customization_service.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

namespace qv::customization {

class ITypesSection {
 public:
  virtual ~ITypesSection() = default;

  // The entity subtypes of a table, in the text order of their ids; the
  // items are the subtypes' entity subtype objects (IEntitySubtype), each
  // named by its id. A table without subtypes gives an empty collection.
  virtual HRESULT Subtypes(const CBstr& table, std::shared_ptr<ISubtypeCollection>& subtypes) = 0;
  // S_OK when the entity type (0, the requirements) has the type of the
  // number, S_FALSE when not; E_FAIL for another entity type.
  virtual HRESULT HasEntityCustomizationType(LONG entityType, LONG typeId) = 0;

  // The requirement types kept in step with the requirement fields, as the
  // fields section adds or removes one (entity type 0; another entity type
  // does nothing, but for RemoveFieldFromTypes, which fails with E_FAIL).
  // RemoveFieldFromTypes: every type, failures passed over.
  virtual HRESULT RemoveFieldFromTypes(LONG entityType, const CBstr& field) = 0;
  // The type of number 0 alone.
  virtual HRESULT AddFieldToTypeZero(LONG entityType, const CBstr& field) = 0;
  // Every type; the first failure is the answer.
  virtual HRESULT AddFieldToTypes(LONG entityType, const CBstr& field) = 0;
  virtual HRESULT RemoveFieldFromAllTypes(LONG entityType, const CBstr& field) = 0;
};

// Beside CCustomizationSection, the types section as the fields section
// sees it (IFieldContext::RequirementTypes): a requirement column added to
// one type (id 0 is the type every requirement has) or to every type, and
// taken out of every type that has it.
class IRequirementTypeColumns {
 public:
  virtual ~IRequirementTypeColumns() = default;
  virtual HRESULT AddColumnToType(LONG typeId, const CBstr& column) = 0;
  virtual HRESULT AddColumnToAllTypes(const CBstr& column) = 0;
  virtual HRESULT RemoveColumnFromAllTypes(const CBstr& column) = 0;
};

}  // namespace qv::customization
