/*
 * Puts a maker under "RBT" into the section registry; running RegisterRbtSection makes no section
 * object, since CCustomizationRBT::Create is called only when the stored maker runs.
 */
#include "client/entities/customization/rbt/rbt_section_maker.h"

#include "client/entities/customization/rbt/customization_rbt.h"
#include "client/entities/customization/section_registry.h"

namespace qv::customization::rbt {

void RegisterRbtSection() {
  RegisterSectionMaker(u"RBT", []() {
    std::shared_ptr<CCustomizationSection> section;
    // No object: the customization reports E_OUTOFMEMORY for it.
    if (FAILED(CCustomizationRBT::Create(section))) return std::shared_ptr<CCustomizationSection>();
    return section;
  });
}

}  // namespace qv::customization::rbt
