// The description of a table reaches late-bound clients as its creator
// filled it.
#include <gtest/gtest.h>

#include "client/framework/table_metadata/table_properties.h"
#include "platform/com/dispatch_driver.h"

namespace {

TEST(TablePropertiesTest, NameAndUserLabelThroughIDispatch) {
  CComPtr<ITableProperties> table;
  ASSERT_EQ(CTableProperties::Create(CBstr(u"BUG"), CBstr(u"Defect"), &table), S_OK);
  CComPtr<IDispatch> dispatch;
  // The reads below go through IDispatch by member name, not through the getters of
  // ITableProperties.
  ASSERT_EQ(table->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  const struct {
    const char16_t* member;
    const char16_t* expected;
  } cases[] = {{u"Name", u"BUG"}, {u"UserLabel", u"Defect"}};
  for (const auto& c : cases) {
    VARIANT value;
    // VARIANT has no constructor; without this its type tag would be garbage.
    VariantInit(&value);
    ASSERT_EQ(qv::com::GetProperty(dispatch.get(), c.member, &value), S_OK);
    EXPECT_EQ(CBstr(value).Str(), c.expected);
    // VARIANT has no destructor either, so a string it holds is freed here each round.
    VariantClear(&value);
  }
  // Called directly, a getter given no place for its result answers with an error code.
  EXPECT_EQ(table->get_Name(nullptr), E_POINTER);
}

}  // namespace
