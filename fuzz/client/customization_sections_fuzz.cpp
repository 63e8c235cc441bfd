// Section texts come from the server: any text must load into the lists
// and the named collections (or be refused) without a crash, a read past
// it or a walk as deep as the text, leave them unchanged (no change text),
// and the lists' after-commit step must take any answer text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/lists/customization_lists.h"
#include "client/entities/customization/named_collections/business_views.h"
#include "client/entities/customization/named_collections/kpi_types.h"
#include "client/entities/customization/named_collections/mail_conditions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const CBstr text(std::u16string(bytes.begin(), bytes.end()));
  using namespace qv::customization;
  for (const auto make : {&CCustomizationLists::MakeSection, &CCustomizationMailConditions::MakeSection,
                          &CCustomizationKPITypes::MakeSection, &CCustomizationBusinessViews::MakeSection}) {
    const auto section = make();
    section->LoadFromSection(text);
    CBstr changes;
    VARIANT_BOOL changed = VARIANT_TRUE;
    if (FAILED(section->GetChanges(changes)) || !changes.IsEmpty()) std::abort();
    if (FAILED(section->IsChanged(&changed)) || changed != VARIANT_FALSE) std::abort();
    if (auto* lists = CCustomizationLists::FromSection(section.get())) lists->AfterListsCommit(text);
  }
  return 0;
}
