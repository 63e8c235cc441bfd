// The parent's id and the entity type's name handed on by the factories of
// dependent entities.
#include "client/core/entities/dependent_entities.h"

#include <gtest/gtest.h>

#include "platform/automation/safearray.h"

namespace {

TEST(DependentEntities, ParentIdAndTypeName) {
  int calls = 0;
  LONG id = 0;
  CBstr type;
  const auto receiver = [&](const VARIANT& pair) {
    ++calls;
    EXPECT_EQ(pair.vt, VT_ARRAY | VT_VARIANT);
    LONG upper = -1;
    SafeArrayGetUBound(pair.parray, 1, &upper);
    EXPECT_EQ(upper, 1);
    VARIANT element;
    VariantInit(&element);
    LONG index = 0;
    SafeArrayGetElement(pair.parray, &index, &element);
    id = element.vt == VT_I4 ? element.lVal : -99;
    VariantClear(&element);
    index = 1;
    SafeArrayGetElement(pair.parray, &index, &element);
    type = CBstr(element);
    VariantClear(&element);
    return S_FALSE;
  };
  EXPECT_EQ(PassParentIdAndTypeName(CBstr(u"DOMAIN:D~PROJECT:P~TYPE:REQ~ID:17"), CBstr(u"threshold-value"), receiver),
            S_FALSE);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(id, 17);
  EXPECT_EQ(type, CBstr(u"threshold-value"));
  EXPECT_EQ(PassParentIdAndTypeName(CBstr(u"17"), CBstr(u"content-part"), receiver), S_OK);
  EXPECT_EQ(calls, 1);  // a key that does not parse calls nothing
}

}  // namespace
