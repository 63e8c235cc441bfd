// A reload of the customization drops the project store's field metadata,
// which is made again from the customization on its next use.
#include <gtest/gtest.h>

#include "client/entities/customization/customization.h"
#include "client/entities/customization/customization_object.h"
#include "tests/client/entities/customization/customization_fixture.h"
#include "tests/client/framework/fields/fields_fixture.h"

namespace {

using qv::customization::CCustomization;
using qv::customization::CustomizationSetup;

TEST(FieldMetadataDrop, AReloadOrRollbackDropsTheStoresFieldMetadata) {
  qv::testing::FieldsSession session;
  session.customization->rows.push_back(qv::testing::Field(u"BG_STATUS", u"BUG"));
  qv::gateway::CustomizationServer server;
  CustomizationSetup setup;
  setup.backgroundLoad = false;
  auto core = std::make_shared<CCustomization>(std::make_unique<qv::testing::InProcessServer>(server), setup);
  ASSERT_EQ(core->InitSections(), S_OK);
  CComPtr<IDispatch> object;
  ASSERT_EQ(CCustomizationObject::Create(core, &object), S_OK);
  // The object's IDispatch is its ICustomization face.
  auto* customization = static_cast<CCustomizationObject*>(static_cast<ICustomization*>(object.get()));
  customization->Bind(session.link);

  for (HRESULT (CCustomizationObject::*reload)() : {&CCustomizationObject::Load, &CCustomizationObject::Rollback}) {
    const std::shared_ptr<CSystemFields> before = session.Metadata();
    ASSERT_TRUE(before);
    EXPECT_EQ(session.Metadata(), before);
    ASSERT_EQ((customization->*reload)(), S_OK);
    const std::shared_ptr<CSystemFields> after = session.Metadata();
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
  }
}

}  // namespace
