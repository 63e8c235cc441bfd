#pragma once
// The Fields rows of the test parameters' and the parameter values'
// columns, as the customization of a project that uses them holds them.
#include <vector>

#include "tests/client/framework/fields/fields_fixture.h"

namespace qv::testing {

inline void AddParameterFieldRows(std::vector<std::vector<CBstr>>& rows) {
  const Properties system = {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
  for (const char16_t* column :
       {u"TP_ID", u"TP_TEST_ID", u"TP_NAME", u"TP_DESCRIPTION", u"TP_DEFAULT_VALUE", u"TP_REF_COUNT"}) {
    rows.push_back(Field(column, u"TEST_PARAMS", system));
  }
  for (const char16_t* column :
       {u"SP_ID", u"SP_ENTITY", u"SP_OWNER_ID", u"SP_TEST_PARAM_ID", u"SP_PARAM_ACTUAL_VALUE", u"SP_ORIGIN_TEST"}) {
    rows.push_back(Field(column, u"STEP_PARAMS", system));
  }
}

}  // namespace qv::testing
