/*
 * Ties each section name to the function that makes its object. The names given for the
 * MakeSectionObject entries are the same ones those classes pass to FindSection in their
 * constructors, so a name changed here must be changed there too.
 */
#include "client/entities/customization/types/install.h"

#include "client/entities/customization/section_registry.h"
#include "client/entities/customization/types/customization_types.h"
#include "client/entities/customization/types/entity_attributes.h"
#include "client/entities/customization/types/model_sections.h"
#include "client/entities/customization/types/report_templates.h"

namespace qv::customization::types {

void InstallTypesSections() {
  RegisterSectionMaker(u"Types", MakeTypesSection);
  RegisterSectionMaker(u"Relations", MakeSectionObject<CCustomizationRelations>);
  RegisterSectionMaker(u"EntitiesMetadata", MakeSectionObject<CCustomizationEntitiesMetadata>);
  RegisterSectionMaker(u"EntityAttributes", MakeSectionObject<CCustomizationEntityAttributes>);
  RegisterSectionMaker(u"ReportProjectTemplates", MakeSectionObject<CReportTemplates>);
}

}  // namespace qv::customization::types
