#pragma once
// Factory classes of the keyed templates over a project opened through the
// real transport at the loopback gateway, whose store serves their tables
// through the simple-key requests. The types the tests know are their own
// (installed for the test): an owner type (RELEASES), milestones and
// results (dependent, their rows naming their owner's table; results need
// the owner's modify grant), model links
// (owned), dashboard folders (tree), baselines (child without a name
// order), resources (child) and comparison nodes (tree); analysis segments
// are left unregistered.
#include <string>
#include <vector>

#include "client/core/factories/object_type_table.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "tests/client/framework/factory_template/factory_class_fixture.h"
#include "tests/client/support/entity_ids.h"

namespace qv::testing {

class OverridesAtTheGateway : public FactoryClassAtTheGateway {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::vector<std::vector<CBstr>> FieldRows() const override;

  // A new factory of the class bound under an owner: its type code and key
  // (a number or a key text).
  CComPtr<IBaseFactory3> Owned(const char16_t* name, LONG ownerType, const VARIANT& ownerKey);
  static CFactoryTemplateCore& CoreOf(IUnknown* factory);
  // The entries of a request text, in order, as {name, value}.
  static std::vector<std::pair<std::u16string, std::u16string>> Entries(const std::u16string& text);
  // The value a row of the gateway's store holds; "(no row)" for none.
  std::u16string Stored(const char16_t* table, long long id, const char16_t* column);

 private:
  IObjectTypeTable* previousTypes_ = nullptr;
};

}  // namespace qv::testing
