/*
 * Checks the automation object that gives out a project's constants. They reach the store as a
 * record nested in the DATACONST value of its session text, and are then read by name or by index.
 * The two ways fail differently: an unknown name gives empty text with S_OK, an index out of range
 * gives E_INVALIDARG.
 */
#include "client/core/project/project_properties.h"

#include <gtest/gtest.h>

#include "client/core/records/frec.h"
#include "client/core/project/project_data.h"
#include "platform/automation/variant.h"

namespace {

CComPtr<IProjectProperties> PropertiesOf(CProjectData& data) {
  CComPtr<IDispatch> dispatch;
  EXPECT_EQ(data.GetProjectProperties(&dispatch), S_OK);
  CComPtr<IProjectProperties> properties;
  EXPECT_EQ(dispatch->QueryInterface(IID_IProjectProperties, reinterpret_cast<void**>(&properties)), S_OK);
  return properties;
}

CBstr Value(IProjectProperties* properties, const VARIANT& key, HRESULT expected = S_OK) {
  // Starts as null, so a call that fails without setting it compares equal to empty text.
  BSTR value = nullptr;
  EXPECT_EQ(properties->get_ParamValue(key, &value), expected);
  return CBstr(value, false);
}

TEST(ProjectProperties, ConstantsByNameAndIndex) {
  CFrec constants;
  constants.Add(u"ALLOW_X", u"84");
  constants.Add(u"MODE", u"Y");
  CFrec session;
  session.Add(u"DATACONST", constants.WriteText());
  CProjectData data(session.WriteText());
  CComPtr<IProjectProperties> properties = PropertiesOf(data);
  CComPtr<IProjectProperties> again = PropertiesOf(data);
  EXPECT_EQ(properties.get(), again.get());  // made once

  LONG count = 0;
  ASSERT_EQ(properties->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  CBstr name(u"mode");
  VARIANT byName;
  VariantInit(&byName);
  byName.vt = VT_BSTR;
  // The VARIANT only borrows the string, which name goes on owning. Calling VariantClear on it
  // would free the string a second time.
  byName.bstrVal = name;
  EXPECT_EQ(Value(properties.get(), byName).Str(), u"Y");
  CBstr missing(u"NONE");
  byName.bstrVal = missing;
  EXPECT_EQ(Value(properties.get(), byName).Str(), u"");

  struct Case {
    LONG index;
    HRESULT hr;
    const char16_t* value;
    const char16_t* name;
  };
  // Indexes follow the order in which the constants were added and start at 0, so with two
  // constants 2 is the first one refused.
  const Case cases[] = {
      {0, S_OK, u"84", u"ALLOW_X"}, {1, S_OK, u"Y", u"MODE"}, {2, E_INVALIDARG, u"", u""}, {-1, E_INVALIDARG, u"", u""},
  };
  for (const Case& c : cases) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = c.index;
    EXPECT_EQ(Value(properties.get(), index, c.hr).Str(), c.value);
    BSTR paramName = nullptr;
    EXPECT_EQ(properties->get_ParamName(c.index, &paramName), c.hr);
    EXPECT_EQ(CBstr(paramName, false).Str(), c.name);
  }
  VARIANT_BOOL exists = VARIANT_FALSE;
  EXPECT_EQ(properties->get_IsParam(CBstr(u"allow_x"), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_TRUE);
  EXPECT_EQ(properties->get_IsParam(CBstr(u"NONE"), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
  EXPECT_EQ(data.GetProjectProperties(nullptr), E_POINTER);
}

}  // namespace
