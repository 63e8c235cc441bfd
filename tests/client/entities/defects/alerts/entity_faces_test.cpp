// The alert faces of an entity class that carries the alert part, called
// late-bound, as a script calls them, against the gateway.
#include <gtest/gtest.h>

#include <memory>

#include "client/core/records/frec.h"
#include "client/entities/defects/alerts/alert_calls.h"
#include "client/entities/defects/alerts/alert_list.h"
#include "client/framework/automation_wrappers/attach_entity.h"
#include "client/framework/automation_wrappers/extended_entity_faces.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "platform/automation/oledate.h"
#include "platform/com/dispatch_driver.h"
#include "tests/client/entities/defects/alerts/alerts_fixture.h"
#include "tests/client/framework/entity_object/fake_entity_services.h"

namespace qv::testing {
namespace {

// The class id under which CDefectObject is created; it is passed by address as a template
// argument, so it has to be an object with static storage.
constexpr CLSID kAlertableClsid = GuidFrom("3F8E2C71-5B0D-4A96-8E13-C2A7D05F9B64");

// A defect-like entity carrying the alert part: its load hook reads the
// alerts the server keeps of the entity's own key.
class CDefectWithAlerts : public CQvBaseField, public alerts::CBaseAlertAndFollowUpManager {
 public:
  using CQvBaseField::CQvBaseField;

 protected:
  // Sends the entity type BUG and this entity's key to GetAlertValue and hands the answer to
  // LoadAlerts. With the key 5 that SetUp gives, the request carries AT_KEY1 as 5.
  HRESULT LoadOwnAlerts(const CRemApiLinkXPtr& link) override {
    const CBstr key = GetKeyText();
    CFrec request;
    request.Add(u"AT_ENTITY_TYPE", u"BUG");
    request.Add(u"AT_KEY1", key);
    const CBstr data = alerts::AlertCall(link, &IQvServerApi4::GetAlertValue, request.WriteText());
    // The key is needed as a number here, so its text is narrowed character by character for
    // std::stol, which throws on text that does not begin with a number. The entity's key must
    // therefore be numeric.
    return LoadAlerts(CBstr(u"BUG"), std::stol(std::string(key.View().begin(), key.View().end())), -1, -1, data);
  }
};

class CDefectObject : public CQvSimpleKeyField<CDefectObject, CDefectWithAlerts, IBaseFieldEx, &kAlertableClsid>,
                      public CAlertableEntityFaces<CDefectObject> {
  using Base = CQvSimpleKeyField<CDefectObject, CDefectWithAlerts, IBaseFieldEx, &kAlertableClsid>;

 public:
  // The interfaces of Base are chained in, and the alert faces are added to them. IFollowUpManager
  // has to be listed because the test obtains it through QueryInterface and not through IDispatch.
  QV_INTERFACE_MAP_BEGIN(CDefectObject)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(IAlertable, IAlertable2)
    QV_INTERFACE(IAlertable2)
    QV_INTERFACE(IFollowUpManager)
    QV_INTERFACE(IAlertable2Dispatch)
  QV_INTERFACE_MAP_END()

  CDefectObject() { RegisterDualFace(static_cast<IDispatchImpl<IAlertable2Dispatch>*>(this)); }
};

class EntityAlertFaces : public AlertsAtTheGateway {
 protected:
  // The order matters: the gateway must be open before the entity is attached with Link(), and the
  // entity needs its type, its services and its key before the wrapper is given to the test.
  void SetUp() override {
    AlertsAtTheGateway::SetUp();
    // A fatal assertion inside Open leaves just Open, so this macro is what ends SetUp when the
    // connection fails.
    ASSERT_NO_FATAL_FAILURE(Open());
    type_.typeNumber = 1;
    type_.tableName = u"BUG";
    entity_ = std::make_shared<CDefectWithAlerts>(type_, services_);
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = 5;
    entity_->InitializeState(false, false, false, id, true);
    ASSERT_EQ(CDefectObject::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object_)), S_OK);
    // From here on a call on object_ is answered with the state of entity_ over the open link.
    ASSERT_EQ(AttachEntityToWrapper(object_.get(), Link(), entity_), S_OK);
  }
  // Lets go in the reverse order of SetUp: the wrapper, then the entity attached to it, then the
  // gateway beneath both.
  void TearDown() override {
    object_.Release();
    entity_.reset();
    AlertsAtTheGateway::TearDown();
  }

  EntityTypeInfo type_;
  FakeEntityServices services_;
  std::shared_ptr<CDefectWithAlerts> entity_;
  CComPtr<IDispatch> object_;
};

TEST_F(EntityAlertFaces, AnswerLateBoundAgainstTheServer) {
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(qv::com::CallMethod(object_.get(), u"HasAlerts", {}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(result.boolVal, VARIANT_TRUE);
  VariantClear(&result);
  // SetUp asked for no alerts, so this one request comes from HasAlerts, by way of LoadOwnAlerts.
  EXPECT_EQ(Sent(u"GetAlertValue").size(), 1u);

  ASSERT_EQ(qv::com::CallMethod(object_.get(), u"GetAlertList", {}, &result), S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  CComPtr<IList> list;
  ASSERT_EQ(result.pdispVal->QueryInterface(IID_IList, reinterpret_cast<void**>(&list)), S_OK);
  // The order counts in this comparison. Alert 2 is absent from the list; it is the row that
  // SetFollowUp posts further down.
  EXPECT_EQ(AlertIds(list.get()), (std::vector<long>{3, 1}));
  VariantClear(&result);

  // The follow-up of the defect is posted again with the new date.
  DATE due = 0;
  // The third field is the weekday, which the conversion does not read; 24 is the day of the month
  // and 9 the hour.
  SYSTEMTIME time{2026, 12, 0, 24, 9, 0, 0, 0};
  ASSERT_TRUE(SystemTimeToVariantTime(&time, &due));
  // Empties the record of requests so that the post counted below can come from SetFollowUp alone.
  ForgetSent();
  // IFollowUpManager is a custom face (no late-bound form): through it, as
  // a compiled client calls it.
  CComPtr<IFollowUpManager> followUps;
  ASSERT_EQ(object_->QueryInterface(IID_IFollowUpManager, reinterpret_cast<void**>(&followUps)), S_OK);
  BSTR description = qv::AllocBstr(u"After the holidays");
  EXPECT_EQ(followUps->SetFollowUp(due, description), S_OK);
  SysFreeString(description);
  const auto posts = Sent(u"PostAlert");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0][0], (std::pair<std::u16string, std::u16string>{u"METHOD", u"POST"}));
  // The entries are compared by position: METHOD comes first and ID second. The ID 2 shows that
  // the existing row is updated.
  EXPECT_EQ(posts[0][1], (std::pair<std::u16string, std::u16string>{u"ID", u"2"}));
  EXPECT_EQ(alerts_->Stored(u"ALERT", 2, u"AT_DATE"), u"2026-12-24 09:00:00");
}

}  // namespace
}  // namespace qv::testing
