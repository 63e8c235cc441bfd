// A put on an item the factory read from the server, through the real
// transport: the customization's permissions decide on the change; a
// refused change is not stored and lets the item's lock go, an allowed one
// is stored on the server.
#include <gtest/gtest.h>

#include <optional>

#include "client/framework/entity_object/base_field_object.h"
#include "client/idl/entity_base.h"
#include "tests/client/framework/factory/factory_gateway_fixture.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

class PutAtTheGateway : public FactoryAtTheGateway {
 protected:
  void SetUp() override {
    versionedBugs_ = true;
    FactoryAtTheGateway::SetUp();
    if (HasFatalFailure()) return;
    type_.typeNumber = 2;
    type_.tableName = u"BUG";
    type_.versionStampColumn = u"BG_VTS";
    factory_->SetFieldType(&type_);
    ASSERT_EQ(factory_->get_Item(Key(3), &wrapper_), S_OK);
    ASSERT_EQ(wrapper_->QueryInterface(IID_IBaseField, reinterpret_cast<void**>(&item_)), S_OK);
  }
  void TearDown() override {
    item_.Release();
    wrapper_.Release();
    FactoryAtTheGateway::TearDown();
  }

  HRESULT Put(const char16_t* field, const char16_t* text) {
    VARIANT value;
    VariantInit(&value);
    CBstr(text).CopyToVariant(&value);
    const HRESULT hr = item_->put_Field(CBstr(field), value);
    VariantClear(&value);
    return hr;
  }
  std::u16string Read(const char16_t* field) {
    VARIANT value;
    VariantInit(&value);
    if (FAILED(item_->get_Field(CBstr(field), &value))) return u"(failed)";
    const std::u16string text = CBstr::FromVariant(value);
    VariantClear(&value);
    return text;
  }
  std::optional<gateway::RowLock> LockOnServer() {
    std::optional<gateway::RowLock> lock;
    requests_->Update([&](gateway::ProjectStore& store) { lock = store.LockOf(u"BUG", 3); });
    return lock;
  }

  EntityTypeInfo type_;
  CComPtr<IDispatch> wrapper_;
  CComPtr<IBaseField> item_;
};

TEST_F(PutAtTheGateway, ARefusedChangeIsNotStoredAndLetsTheLockGo) {
  // An allowed change first takes the item's lock on the server.
  ASSERT_EQ(Put(u"BG_SUMMARY", u"Defect three"), S_OK);
  ASSERT_EQ(Sent(u"ObjectLock").size(), 1u);
  ASSERT_TRUE(LockOnServer().has_value());

  customization_->failing = "CheckCanModifyField";
  customization_->failOn = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 1300);
  const HRESULT hr = Put(u"BG_STATUS", u"Closed");
  EXPECT_EQ(HRESULT_CODE(hr), 1300u);
  EXPECT_EQ(TakeThreadErrorDescription(), u"You do not have the required permissions to execute this action.");
  // The permissions were asked about this item's change from the loaded
  // text to the new one.
  ASSERT_EQ(customization_->fieldChanges.size(), 2u);
  EXPECT_EQ(customization_->fieldChanges[1],
            (FakeFieldChange{wrapper_.get(), u"BUG", u"BG_STATUS", u"Open", u"Closed", false}));
  EXPECT_EQ(Read(u"BG_STATUS"), u"Open");
  EXPECT_EQ(Sent(u"ObjectUnlock").size(), 1u);
  EXPECT_FALSE(LockOnServer().has_value());
  EXPECT_TRUE(Sent(u"PostBug").empty());
}

TEST_F(PutAtTheGateway, AnAllowedChangeIsPostedToTheServer) {
  ASSERT_EQ(item_->put_AutoPost(VARIANT_TRUE), S_OK);
  ASSERT_EQ(Put(u"BG_STATUS", u"Closed"), S_OK);
  EXPECT_EQ(customization_->fieldChanges,
            (std::vector<FakeFieldChange>{{wrapper_.get(), u"BUG", u"BG_STATUS", u"Open", u"Closed", false}}));
  const auto posts = Sent(u"PostBug");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(EntryOf(posts[0], u"METHOD"), u"POST");
  // What the server now holds, read afresh.
  ASSERT_TRUE(SUCCEEDED(item_->Refresh()));
  EXPECT_EQ(Read(u"BG_STATUS"), u"Closed");
}

TEST_F(PutAtTheGateway, WithoutThePermissionsOfTheProjectNothingChanges) {
  customization_->failing = "Permissions";
  customization_->failOn = E_ACCESSDENIED;
  EXPECT_EQ(HRESULT_CODE(Put(u"BG_STATUS", u"Closed")), HRESULT_CODE(E_ACCESSDENIED));
  EXPECT_TRUE(customization_->fieldChanges.empty());
  EXPECT_EQ(Read(u"BG_STATUS"), u"Open");
  EXPECT_TRUE(Sent(u"ObjectLock").empty());
  EXPECT_TRUE(Sent(u"PostBug").empty());
}

}  // namespace
}  // namespace qv::testing
