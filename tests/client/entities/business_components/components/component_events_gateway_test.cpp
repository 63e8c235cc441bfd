// What reaches a component from the objects around it, at the loopback
// gateway: the events of its owned entities through the project's
// registry, the lock of a component that stands for a business-process
// flow, which it shares with the flow's test, and the upload of its
// snapshot picture.
#include <memory>
#include <string>
#include <vector>

#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/project/subscription_registry.h"
#include "client/entities/business_components/components/component.h"
#include "tests/client/entities/business_components/components/components_fixture.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "platform/text/utf.h"

namespace qv::testing {
namespace {

// Stands for a business-process test: it records the events it is told.
class FlowTest final : public ISubscriber {
 public:
  LONG OnNotify(LONG& eventValue, CBstr& text, void*) override {
    heard.push_back(CBstr(eventValue).Str() + u" " + text.Str());
    return S_OK;
  }
  std::vector<std::u16string> heard;
};

class ComponentEvents : public ComponentsAtTheGateway {
 protected:
  void BeforeOpeningProject() override {
    ComponentsAtTheGateway::BeforeOpeningProject();
    // A component that stands for the flow of test 30.
    store_.Insert(u"COMPONENT", 9,
                  {{u"CO_NAME", u"Flow 30"}, {u"CO_FOLDER_ID", u"4"}, {u"CO_SCRIPT_TYPE", u"MANUAL"},
                   {u"CO_FLCA_FLOW_TEST_ID", u"30"}, {u"CO_VER_STAMP", u"1"}});
  }
  RefPtr<CProjectData> Project() {
    RefPtr<CProjectData> project;
    FindProjectDataOfSession(connectionObject_->Link(), project);
    return project;
  }
  static CQvBaseComponent* EntityOf(IComponent5* component) {
    auto* wrapper = dynamic_cast<CComponent*>(component);
    return wrapper ? wrapper->InnerEntity() : nullptr;
  }
  static bool IsLocked(IComponent5* component) {
    VARIANT_BOOL locked = VARIANT_FALSE;
    component->get_IsLocked(&locked);
    return locked != VARIANT_FALSE;
  }
};

TEST_F(ComponentEvents, OwnedEntitiesReportThroughTheProjectsRegistry) {
  CComPtr<IComponent5> login = ItemOf<IComponent5>(Components().get(), 7);
  ASSERT_TRUE(login);
  CQvBaseComponent* entity = EntityOf(login.get());
  ASSERT_NE(entity, nullptr);
  RefPtr<CProjectData> project = Project();
  ASSERT_TRUE(project);
  // The component is registered under its own key.
  EXPECT_EQ(entity->SubscriptionKey().kind, kComponentType);
  EXPECT_EQ(entity->SubscriptionKey().text, entity->GetKeyText());
  // The stamp raised is the one loaded.
  EXPECT_EQ(FieldText(login.get(), u"CO_VER_STAMP"), u"1");
  struct Case {
    LONG event;
    const char16_t* text;
    const char16_t* column;
    const char16_t* value;
    const char16_t* stamp;
  };
  // A picture id follows its prefix only when there is one; every change
  // by an owned entity raises the version stamp.
  const Case cases[] = {
      {22, u"CComponentPicture::12", u"CO_DEFAULT_PICTURE_ID", u"12", u"2"},
      {22, u"CComponentPicture::", u"CO_DEFAULT_PICTURE_ID", u"12", u"3"},
      {22, u"cComponentPicture::4", u"CO_DEFAULT_PICTURE_ID", u"12", u"4"},
      {25, u"Y", u"CO_HAS_INPUT_PARAMS", u"Y", u"4"},
      {26, u"N", u"CO_HAS_OUTPUT_PARAMS", u"N", u"4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    LONG event = c.event;
    CBstr text(c.text);
    EXPECT_GE(project->QuerySubscriber(kComponentType, entity->GetKeyText(), event, text, nullptr), 0);
    EXPECT_EQ(FieldText(login.get(), c.column), c.value);
    EXPECT_EQ(FieldText(login.get(), u"CO_VER_STAMP"), c.stamp);
  }
  // Told values are loaded ones: nothing waits to be posted.
  VARIANT_BOOL modified = VARIANT_TRUE;
  EXPECT_EQ(login->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);
}

TEST_F(ComponentEvents, AFlowComponentSharesItsLockWithTheFlowsTest) {
  CComPtr<IComponent5> flow = ItemOf<IComponent5>(Components().get(), 9);
  CComPtr<IComponent5> login = ItemOf<IComponent5>(Components().get(), 7);
  ASSERT_TRUE(flow && login);
  CQvBaseComponent* entity = EntityOf(flow.get());
  ASSERT_NE(entity, nullptr);
  RefPtr<CProjectData> project = Project();
  ASSERT_TRUE(project);
  // The flow's test, where the component's key names it.
  const std::unique_ptr<CExtensibleID> testKey = CExtensibleID::Parse(entity->GetKeyText());
  ASSERT_TRUE(testKey);
  testKey->SetId(30);
  testKey->SetType(CBstr(u"TEST"));
  const CKeyedText flowTestKey{10, testKey->ToString()};
  auto test = std::make_shared<FlowTest>();
  project->Subscribe(test, flowTestKey, CKeyedText{-1, CBstr()});

  VARIANT_BOOL changed = VARIANT_FALSE;
  ASSERT_EQ(flow->LockObject(&changed), S_OK);
  EXPECT_TRUE(IsLocked(flow.get()));
  EXPECT_EQ(test->heard, std::vector<std::u16string>{u"14 FORWARD_LOCKING"});
  // Asked to let go, it keeps the lock: the flow's post releases both.
  // After that post the component forgets it here, with nothing sent.
  ForgetSent();
  EXPECT_EQ(flow->UnLockObject(), S_OK);
  EXPECT_TRUE(entity->LockState().Locked());
  EXPECT_EQ(flow->ClearShadowCompLockingAfterPostFlow(), S_OK);
  EXPECT_FALSE(entity->LockState().Locked());
  EXPECT_EQ(gateway_.Log().Requests().size(), seen_);
  EXPECT_TRUE(IsLocked(flow.get()));

  // A lock the test forwards is not forwarded back; its release does
  // release the component. Any other component simply locks and unlocks.
  const struct {
    IComponent5* component;
    LONG event;
    const char16_t* text;
    bool locked;
  } steps[] = {{flow.get(), 14, u"FORWARD_LOCKING", true},
               {flow.get(), 15, u"FORWARD_LOCKING", false},
               {login.get(), 14, u"", true},
               {login.get(), 15, u"", false}};
  for (const auto& step : steps) {
    LONG event = step.event;
    CBstr text(step.text);
    EXPECT_GE(project->QuerySubscriber(kComponentType, EntityOf(step.component)->GetKeyText(), event, text, nullptr), 0);
    EXPECT_EQ(IsLocked(step.component), step.locked);
  }
  EXPECT_EQ(test->heard.size(), 1u);
  project->Unsubscribe(test.get(), flowTestKey);
}

TEST_F(ComponentEvents, ASnapshotUploadsThePictureOfItsFolder) {
  std::vector<std::string> uploads;
  std::vector<std::u16string> records;
  gateway_.Handle(u"ComponentUploadSnapshot", [&](const gateway::GatewayRequest& request) {
    uploads.push_back(request.fileData);
    records.push_back(gateway::RequestRecord(request).Get(u"IDS").Str());
    return gateway::Answer().Text(u"");
  });
  CComPtr<IComponent5> logout = ItemOf<IComponent5>(Components().get(), 8);
  ASSERT_TRUE(logout);
  ScratchFolder folder;
  folder.Write("Picture.png", "picture bytes");
  folder.Write("Other.png", "other bytes");
  ASSERT_EQ(logout->UploadSnapshot(Arg(CBstr(qv::text::Utf8ToUtf16(folder.path().string())).Str())), S_OK);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(records, std::vector<std::u16string>{u"8"});
  // One zipped entry, the picture.
  EXPECT_EQ(uploads[0].rfind("PK", 0), 0u);
  EXPECT_NE(uploads[0].find("Picture.png"), std::string::npos);
  EXPECT_EQ(uploads[0].find("Other.png"), std::string::npos);
  VARIANT_BOOL picture = VARIANT_FALSE;
  EXPECT_EQ(logout->get_HasPicture(&picture), S_OK);
  EXPECT_EQ(picture, VARIANT_TRUE);

  // A refused upload leaves the picture flag as it was.
  gateway_.Handle(u"ComponentUploadSnapshot", [](const gateway::GatewayRequest&) {
    return gateway::Answer::Error(static_cast<long long>(static_cast<int>(0x80040000u + 4100)), u"No room for pictures.");
  });
  CComPtr<IComponent5> flow = ItemOf<IComponent5>(Components().get(), 9);
  ASSERT_TRUE(flow);
  EXPECT_EQ(ProductErrorOf(flow->UploadSnapshot(Arg(CBstr(qv::text::Utf8ToUtf16(folder.path().string())).Str()))).first,
            4100u);
  EXPECT_EQ(flow->get_HasPicture(&picture), S_OK);
  EXPECT_EQ(picture, VARIANT_FALSE);
}

}  // namespace
}  // namespace qv::testing
