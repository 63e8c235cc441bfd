// A defect's list field put, verified against the project's real
// customization lists (loaded from the gateway's lists): a value of the
// list is taken, another refused.
#include <gtest/gtest.h>

#include "client/entities/customization/customization_service.h"
#include "client/entities/customization/lists/lists_maker.h"
#include "client/entities/customization/section_registry.h"
#include "client/framework/field_values/field_value_text.h"
#include "tests/client/framework/field_values/field_values_fixture.h"
#include "tests/gateway/customization/lists_server.h"

namespace qv::testing {
namespace {

// The gateway's customization, the lists included.
class GatewayServer final : public customization::ICustomizationServer {
 public:
  // Keeps a reference, so the gateway server has to outlive this object and its clones.
  explicit GatewayServer(gateway::CustomizationServer& server) : server_(server) {}
  HRESULT GetData(const CBstr& request, CBstr& answer) override {
    answer = CBstr(server_.Answer(request.Str()));
    return S_OK;
  }
  HRESULT Call(const CBstr&, const CBstr&, CBstr&) override { return E_NOTIMPL; }
  // The copy answers from the same gateway server, so it sees the same lists as the original.
  HRESULT Clone(std::unique_ptr<customization::ICustomizationServer>& copy) override {
    copy = std::make_unique<GatewayServer>(server_);
    return S_OK;
  }

 private:
  gateway::CustomizationServer& server_;
};

// The store's customization: the fakes for everything but the lists, which
// the real customization answers.
class RealListsCustomization final : public ValuesCustomization {
 public:
  // Empty until SetUp fills it through Create. Both overrides use it without a check, so no list
  // may be asked for before that.
  std::shared_ptr<customization::CCustomizationService> service;
  HRESULT List(LONG id, IDispatch** list) override { return service->List(id, list); }
  HRESULT FindInList(IDispatch* list, const VARIANT& value) override { return service->FindInList(list, value); }
};

class ListFieldPut : public ::testing::Test {
 protected:
  // The order matters: the section is registered before the service is made, the lists are set
  // before the load, and the field rows are in place before Metadata() builds from them.
  void SetUp() override {
    customization::InstallListsSection();
    gateway::ListRows status{1, u"Bug Status", u"S"};
    // Each node gives its id, its father's id and its name: Reopened (4) lies under Open (3), the
    // other two directly under the root 1.
    status.nodes = {{2, 1, u"New"}, {3, 1, u"Open"}, {4, 3, u"Reopened"}};
    lists_.SetLists({status});
    auto core = std::make_shared<customization::CCustomization>(std::make_unique<GatewayServer>(customization_),
                                                                customization::CustomizationSetup{});
    customization::CCustomizationService::Create(core, CRemApiLinkXPtr(), real_->service);
    ASSERT_TRUE(real_->service);
    core->SetServer(std::make_unique<GatewayServer>(customization_));
    ASSERT_EQ(core->Load(), S_OK);
    // One object serves all three places, so values, metadata and lists come from the same
    // customization.
    session_.values = real_;
    session_.customization = real_;
    session_.maker->customization = real_;
    // The root id "1" ties the field to the list set up above.
    real_->rows = {Field(u"BG_STATUS", u"BUG", {{u"SF_ROOT_ID", u"1"}, {u"SF_IS_VERIFY", u"Y"}, {u"SF_USER_LABEL", u"Status"}})};
    fields_ = session_.Metadata();
    ASSERT_TRUE(fields_);
  }
  void TearDown() override { customization::RegisterSectionMaker(u"Lists", {}); }

  HRESULT Put(const char16_t* value, CBstr& text) {
    VARIANT given = Text(value);
    const HRESULT hr = PrepareFieldValue(*fields_, CBstr(u"BG_STATUS"), &given, text, false, -1, session_.link);
    // Cleared on both outcomes, so a refused value does not leak its string.
    VariantClear(&given);
    return hr;
  }

  gateway::CustomizationServer customization_;
  // Built from customization_, which therefore has to be declared first.
  gateway::ListsServer lists_{customization_};
  std::shared_ptr<RealListsCustomization> real_ = std::make_shared<RealListsCustomization>();
  ValuesSession session_;
  std::shared_ptr<CSystemFields> fields_;
};

TEST_F(ListFieldPut, AValueOfTheListIsTakenAnotherRefused) {
  CBstr text;
  // Matches Reopened in spite of the case, and one level below the root's own children.
  EXPECT_EQ(Put(u"reopened", text), S_OK);
  EXPECT_EQ(Put(u"Open", text), S_OK);
  EXPECT_EQ(text.Str(), u"Open");
  const HRESULT refused = Put(u"Deferred", text);
  EXPECT_EQ(refused, kNotInList);
  // The message names the field by its user label. The search is case-sensitive, so the column
  // name BG_STATUS would not satisfy it.
  EXPECT_NE(TakeThreadErrorDescription().find(u"Status"), std::u16string::npos);
}

}  // namespace
}  // namespace qv::testing
