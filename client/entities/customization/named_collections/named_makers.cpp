/*
 * Ties three section names to the static functions that create their section objects; it hands the
 * section registry the functions' addresses and creates no section itself.
 */
#include "client/entities/customization/named_collections/named_makers.h"

#include "client/entities/customization/named_collections/business_views.h"
#include "client/entities/customization/named_collections/kpi_types.h"
#include "client/entities/customization/named_collections/mail_conditions.h"
#include "client/entities/customization/section_registry.h"

namespace qv::customization {

void InstallNamedSections() {
  RegisterSectionMaker(u"MailConditions", &CCustomizationMailConditions::MakeSection);
  RegisterSectionMaker(u"KPITypes", &CCustomizationKPITypes::MakeSection);
  RegisterSectionMaker(u"BusinessViews", &CCustomizationBusinessViews::MakeSection);
}

}  // namespace qv::customization
