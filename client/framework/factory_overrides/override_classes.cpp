/*
 * Holds the override rows in a constexpr array expanded from the .def list and finds them by exact
 * class name. The rows are checked while compiling, so one whose operations do not fit its key
 * template stops the build.
 */
#include "client/framework/factory_overrides/override_classes.h"

namespace {

constexpr KeyTemplate SK = KeyTemplate::kSimpleKey;
constexpr KeyTemplate OW = KeyTemplate::kOwned;
constexpr KeyTemplate CH = KeyTemplate::kChild;
constexpr KeyTemplate TR = KeyTemplate::kTree;
constexpr KeyTemplate DE = KeyTemplate::kDependent;

#define QV_OVERRIDE_CLASS(name, keys, nameOrder, operations) \
  OverrideClass{u## #name, keys, u##nameOrder, u##operations},
constexpr OverrideClass kClasses[] = {
#include "client/framework/factory_overrides/override_classes.def"
};
#undef QV_OVERRIDE_CLASS

constexpr bool OperationsAreKnown() {
  constexpr std::u16string_view kKnown = u"WENSGDPR";
  for (const OverrideClass& row : kClasses) {
    for (const char16_t letter : row.operations) {
      if (kKnown.find(letter) == std::u16string_view::npos) return false;
    }
    // Only child and tree classes sort by a name column; only dependent
    // classes are guarded by their owner's grant.
    const bool child = row.keys == KeyTemplate::kChild || row.keys == KeyTemplate::kTree;
    if (!row.nameOrder.empty() && !child) return false;
    if (row.Has(kOrdersByName) && !child) return false;
    if (row.Has(kGuardsListCache) && row.keys != KeyTemplate::kDependent) return false;
    // Guarding the removal requires guarding the list cache too: operations of "PR" on a dependent
    // class pass, "R" alone fails the assertion.
    if (row.Has(kGuardsRemoval) && !row.Has(kGuardsListCache)) return false;
  }
  return true;
}
static_assert(OperationsAreKnown(), "an override row names an unknown operation or one its template lacks");

}  // namespace

// The pointer leads into the static array, so it stays valid for the whole run and the caller
// releases nothing.
const OverrideClass* FindOverrideClass(std::u16string_view factoryClass) {
  for (const OverrideClass& row : kClasses) {
    if (row.name == factoryClass) return &row;
  }
  return nullptr;
}
