// The value conversion's subtype column over the customization's real
// subtypes: the project store's subtype look-up reaches the types section's
// collection, whose entity subtype objects give the ID the field keeps.
#include <gtest/gtest.h>

#include "client/entities/customization/types/customization_types.h"
#include "client/framework/field_values/field_value_text.h"
#include "tests/client/entities/customization/types/types_fixture.h"
#include "tests/client/framework/field_values/field_values_fixture.h"

namespace {

using qv::testing::Field;
using qv::testing::TypesTest;
using qv::testing::ValuesCustomization;
using qv::testing::ValuesSession;

// The fake customization of the field-value tests, with the subtypes of a
// loaded types section in place of its own.
class RealSubtypes final : public ValuesCustomization {
 public:
  std::shared_ptr<qv::customization::types::CCustomizationTypes> types;
  HRESULT Subtypes(const CBstr& table, std::shared_ptr<ISubtypeCollection>& subtypes) override {
    return types->Subtypes(table, subtypes);
  }
};

class SubtypeColumn : public TypesTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Load());
    real_->types = qv::customization::types::CCustomizationTypes::Of(core_);
    real_->rows = {Field(u"TS_TYPE", u"TEST")};
    session_.values = real_;
    session_.customization = real_;
    session_.maker->customization = real_;
    fields_ = session_.Metadata();
    ASSERT_TRUE(fields_);
  }
  HRESULT Put(const char16_t* value, CBstr& text) {
    VARIANT put = qv::testing::Text(value);
    const HRESULT hr = ConvertValueToText(*fields_, CBstr(u"TS_TYPE"), &put, text, true, -1, session_.link, true);
    VariantClear(&put);
    return hr;
  }

  std::shared_ptr<RealSubtypes> real_ = std::make_shared<RealSubtypes>();
  ValuesSession session_;
  std::shared_ptr<CSystemFields> fields_;
};

TEST_F(SubtypeColumn, APutKeepsTheIdOfTheSubtypeItNames) {
  struct Case {
    const char16_t* value;
    HRESULT result;
    const char16_t* text;
  };
  const Case cases[] = {
      {u"FLOW", S_OK, u"FLOW"},
      {u"quicktest_test", S_OK, u"QUICKTEST_TEST"},
      {u"API", static_cast<HRESULT>(0x800413ECu), u""},  // 5100: no such subtype
  };
  for (const Case& c : cases) {
    CBstr text;
    EXPECT_EQ(Put(c.value, text), c.result) << std::u16string(c.value).size();
    if (SUCCEEDED(c.result)) {
      EXPECT_EQ(text.Str(), c.text);
    } else {
      EXPECT_EQ(Error(c.result).second.empty(), false);
    }
  }
}

}  // namespace
