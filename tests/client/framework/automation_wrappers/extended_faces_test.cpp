// The faces entity classes add after the wrapper template's: the history
// and attachments of an own face built on IBaseFieldEx, the links, the
// audit records, and the alerts and follow-up flag, over a real entity
// whose class carries fake link and alert parts and a fake records
// service.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "client/framework/automation_wrappers/attach_entity.h"
#include "client/framework/automation_wrappers/extended_entity_faces.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "platform/com/dispatch_driver.h"
#include "tests/client/framework/automation_wrappers/fake_records_service.h"
#include "tests/client/framework/automation_wrappers/faces.h"
#include "tests/client/framework/automation_wrappers/wrapper_fixture.h"
#include "tests/client/support/traced_methods.h"

namespace qv::testing::extended_faces {
namespace {

// Drives an automation wrapper through its COM faces and checks what reaches the entity and the
// records service behind it. The fixture creates the wrapper, attaches a fake entity to it and
// installs the fake service; a test then calls a face and compares the texts, link and entity the
// fakes noted. Both fakes hand out the wrapper itself as the object asked for, so a returned
// pointer can be checked by identity and then released. Tests change the answers by setting the
// fakes' result or flag before a call. The records service is installed outside the fixture, so it
// has to be taken out again when a test ends.
constexpr CLSID kAlertableDefectClsid = GuidFrom("7C3B2E0A-61D4-4F8B-9A25-3E1D6C0B7F13");

// Copies each char into one char16_t without decoding, which holds for ASCII only. Every caller
// passes the digits of std::to_string.
std::u16string Narrow(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// An entity class with links and alerts: each call is written down with
// its arguments, and the link and automation object it was given.
class CAlertableEntity : public CQvBaseField, public ILinkableEntity, public IAlertAndFollowUpManager {
 public:
  using CQvBaseField::CQvBaseField;

  HRESULT GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) override {
    return Answer(u"GetBugLinkFactory", link, factory);
  }
  HRESULT GetLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) override {
    return Answer(u"GetLinkFactory", link, factory);
  }
  // Keeps the automation object as a bare pointer without a reference; the link test only compares
  // its address.
  HRESULT GetHasOthersLinkage(VARIANT_BOOL* linked, IDispatch* wrapper, const CRemApiLinkXPtr& link) override {
    lastWrapper = wrapper;
    *linked = VARIANT_TRUE;
    return Note(u"GetHasOthersLinkage", link);
  }

  // The ids are noted as text whatever type the VARIANT has: the string "3,4" gives "DeleteAlert
  // 3,4 0" and a VT_I4 of 5 gives "DeleteAlert 5 0". The last number is the flags argument, which
  // no test passes, so the 0 comes from the face.
  HRESULT DeleteAlert(const VARIANT& ids, const CRemApiLinkXPtr& link, LONG flags) override {
    return Note(u"DeleteAlert " + CBstr::FromVariant(ids) + u" " + Narrow(std::to_string(flags)), link);
  }
  HRESULT CleanAllAlerts(const CRemApiLinkXPtr& link) override { return Note(u"CleanAllAlerts", link); }
  HRESULT GetAlert(LONG id, IDispatch** alert, const CRemApiLinkXPtr& link) override {
    return Answer(u"GetAlert " + Narrow(std::to_string(id)), link, alert);
  }
  // The refresh flag goes into the noted text, so the tests can tell a TRUE, a FALSE and a
  // left-out argument apart by the call alone.
  HRESULT GetAlertList(bool needRefresh, IList** list, const CRemApiLinkXPtr& link) override {
    (void)list;  // left empty: the tests look at what was asked
    return Note(needRefresh ? u"GetAlertList refresh" : u"GetAlertList", link);
  }
  HRESULT HasAlerts(bool* has, const CRemApiLinkXPtr& link) override { return Flag(u"HasAlerts", has, link); }
  HRESULT HasNewAlerts(bool* has, const CRemApiLinkXPtr& link) override {
    return Flag(u"HasNewAlerts", has, link);
  }
  HRESULT AddAlert(const CBstr& changedEntityType, LONG changedEntityId, const CBstr& subject,
                   const CBstr& description, IDispatch** alert, const CRemApiLinkXPtr& link) override {
    return Answer(u"AddAlert " + changedEntityType.Str() + u" " + Narrow(std::to_string(changedEntityId)) + u" " +
                      subject.Str() + u" " + description.Str(),
                  link, alert);
  }
  // Both values are written whatever result says. With a failing result, a caller of the face that
  // still sees date 0 and a null text therefore shows that the face held these values back.
  HRESULT GetFollowUp(DATE* date, CBstr& description, const CRemApiLinkXPtr& link) override {
    *date = 46000.5;
    description = CBstr(u"call back");
    return Note(u"GetFollowUp", link);
  }
  HRESULT SetFollowUp(DATE date, const CBstr& description, const CRemApiLinkXPtr& link) override {
    // The cast drops the time of day, so 46001.0 is noted as "46001" and no decimals get into the
    // expected text.
    return Note(u"SetFollowUp " + Narrow(std::to_string(static_cast<int>(date))) + u" " + description.Str(), link);
  }
  HRESULT CancelFollowUp(const CRemApiLinkXPtr& link) override { return Note(u"CancelFollowUp", link); }
  HRESULT HasFollowUp(bool* has, const CRemApiLinkXPtr& link) override { return Flag(u"HasFollowUp", has, link); }
  HRESULT IsFollowUpOverdue(bool* overdue, const CRemApiLinkXPtr& link) override {
    return Flag(u"IsFollowUpOverdue", overdue, link);
  }

  std::vector<std::u16string> calls;
  // The address of the link the last call received, kept for comparison and not dereferenced in
  // these tests. Comparing it with the address of the wrapper's ServerLink() shows that the very
  // same link object was passed on, not a copy.
  const CRemApiLinkXPtr* lastLink = nullptr;
  IDispatch* lastWrapper = nullptr;
  // What the calls answer; a failure leaves the out values alone.
  HRESULT result = S_OK;
  bool flag = true;
  // Borrowed: the field holds no reference of its own, so the object must outlive the calls.
  // Answer adds a reference for each caller it hands the object to.
  IDispatch* handedOut = nullptr;

 private:
  // Ends every call of the fake. The call is noted before result is returned, so a call that fails
  // shows up in the list too.
  HRESULT Note(const std::u16string& call, const CRemApiLinkXPtr& link) {
    calls.push_back(call);
    lastLink = &link;
    return result;
  }
  // Writes the flag only on success, so after a failure the caller's value is whatever the face
  // put there.
  HRESULT Flag(const std::u16string& call, bool* out, const CRemApiLinkXPtr& link) {
    if (SUCCEEDED(result)) *out = flag;
    return Note(call, link);
  }
  // Adds a reference before handing the object out, as COM leaves the release to the caller. On a
  // failure, or with nothing to hand out, the out value stays untouched, so a null seen by a test
  // after a failure was set by the face and not here.
  HRESULT Answer(const std::u16string& call, const CRemApiLinkXPtr& link, IDispatch** out) {
    if (SUCCEEDED(result) && handedOut) {
      handedOut->AddRef();
      *out = handedOut;
    }
    return Note(call, link);
  }
};

// An alertable defect-like class: its own face built on IBaseFieldEx, then
// the links, the audit records and the alerts for late binding.
class CAlertableDefect
    : public CQvSimpleKeyField<CAlertableDefect, CAlertableEntity, ITestEntityEx, &kAlertableDefectClsid>,
      public CLinkableEntityFace<CAlertableDefect>,
      public CAuditableEntityFace<CAlertableDefect>,
      public CAlertableEntityFaces<CAlertableDefect> {
  using Base = CQvSimpleKeyField<CAlertableDefect, CAlertableEntity, ITestEntityEx, &kAlertableDefectClsid>;

 public:
  // Decides what QueryInterface answers, apart from late binding, which goes by the faces
  // registered in the constructor. IFollowUpManager is listed here but not registered there, so
  // the interface can be asked for while the name GetFollowUp stays unknown to GetIDsOfNames.
  QV_INTERFACE_MAP_BEGIN(CAlertableDefect)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE(ILinkable)
    QV_INTERFACE(IAuditable)
    QV_INTERFACE_AS(IAlertable, IAlertable2)
    QV_INTERFACE(IAlertable2)
    QV_INTERFACE(IFollowUpManager)
    QV_INTERFACE(IAlertable2Dispatch)
  QV_INTERFACE_MAP_END()

  CAlertableDefect() {
    // The order of these calls is part of what late-bound clients see. The own face has position 0
    // and the template's three take 1 to 3, so these become 4, 5 and 6, and those positions go
    // into the ids. Swapping two lines would change the ids the first test expects. Each cast
    // picks which base of the object is meant.
    RegisterDualFace(static_cast<CLinkableEntityFace<CAlertableDefect>*>(this));
    RegisterDualFace(static_cast<CAuditableEntityFace<CAlertableDefect>*>(this));
    RegisterDualFace(static_cast<IDispatchImpl<IAlertable2Dispatch>*>(this));
  }
  // Names the column behind get_HasLinkage. The fixture's record holds Y there, and the link test
  // gets VARIANT_TRUE without any call being noted on the entity. The static local keeps the
  // returned reference valid after the call.
  static const CBstr& HasLinkageColumn() {
    static const CBstr column(u"BG_HAS_LINKAGE");
    return column;
  }
  HRESULT get_Status(BSTR* pVal) override { return GetTextProperty("get_Status", u"BG_STATUS", pVal); }
};

class ExtendedFacesTest : public WrapperFixture {
 protected:
  // The record and the extra column are set up before the entity that reads them is made. The
  // records member already exists here, since member initialisers run before the constructor's
  // body.
  ExtendedFacesTest() {
    services.groupRecords[0] =
        u"{BG_STATUS:New,BG_SUMMARY:Crash,BG_ESTIMATE:5000000000,BG_SMALL:42,BG_ATTACHMENT:N,BG_HAS_LINKAGE:Y}";
    group0.push_back(u"BG_HAS_LINKAGE");
    entity = MakeAlertable(type);
    EXPECT_EQ(CAlertableDefect::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK);
    // Goes down in two steps because the class has more than one IDispatch base, which makes a
    // direct cast from IDispatch ambiguous. The result is a plain pointer that lives as long as
    // object holds the wrapper.
    wrapper = static_cast<CAlertableDefect*>(static_cast<XMultiDualImpl*>(object.get()));
    EXPECT_EQ(AttachEntityToWrapper(object.get(), link, entity), S_OK);
    records->handedOut = object.get();
    entity->handedOut = object.get();
    SetEntityRecordsService(records);
  }
  // Takes the fake out again so that it does not stay installed for whichever test runs next.
  ~ExtendedFacesTest() override { SetEntityRecordsService(nullptr); }

  // Builds an entity of the given type with the key 7, which is the "[7]" in the history call the
  // fake service notes.
  std::shared_ptr<CAlertableEntity> MakeAlertable(const EntityTypeInfo& of) {
    auto made = std::make_shared<CAlertableEntity>(of, services);
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = 7;
    made->InitializeState(false, false, false, id, true);
    made->SetFieldGroup(&group0, 1, 0);
    return made;
  }

  std::shared_ptr<CAlertableEntity> entity;
  CAlertableDefect* wrapper = nullptr;
  // Shared, so a test can still read the noted calls after it has removed the service.
  std::shared_ptr<FakeRecordsService> records = std::make_shared<FakeRecordsService>();
};

TEST_F(ExtendedFacesTest, LateBoundNamesAndInterfacesOfTheAddedFaces) {
  // The own face (IBaseFieldEx's members after IBaseField's), the template's
  // three, then ILinkable, IAuditable and IAlertable2Dispatch in the class's
  // order.
  struct Case {
    const char16_t* name;
    HRESULT result;
    DISPID id;
  };
  // Ids of the own face are plain numbers, as its position 0 adds nothing; the others carry their
  // face's position, so FaceTag(5, 2) is member 2 of the audit face.
  const Case cases[] = {
      {u"Field", S_OK, 0},
      {u"History", S_OK, 11},
      {u"Attachments", S_OK, 12},
      {u"HasAttachment", S_OK, 13},
      {u"Status", S_OK, 20},
      {u"BugLinkFactory", S_OK, FaceTag(4, 1)},
      {u"HasOthersLinkage", S_OK, FaceTag(4, 4)},
      {u"AuditPropertyFactory", S_OK, FaceTag(5, 2)},
      {u"DeleteAlert", S_OK, FaceTag(6, 1)},
      {u"AddAlert", S_OK, FaceTag(6, 7)},
      {u"GetFollowUp", DISP_E_UNKNOWNNAME, 0},  // IFollowUpManager is no dual face
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
    DISPID id = 0;
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), c.result);
    // The id counts only for a known name; the 0 in the GetFollowUp row is a filler and is not
    // compared.
    if (c.result == S_OK) {
      EXPECT_EQ(id, c.id);
    }
  }

  for (const IID* iid : {&IidOf<IBaseFieldEx>(), &IidOf<ILinkable>(), &IidOf<IAuditable>(), &IidOf<IAlertable>(),
                         &IidOf<IAlertable2>(), &IidOf<IFollowUpManager>(), &IidOf<IAlertable2Dispatch>()}) {
    CComPtr<IUnknown> face;
    EXPECT_EQ(object->QueryInterface(*iid, reinterpret_cast<void**>(&face)), S_OK);
  }
  // The faces of an own face built on IBaseFieldEx announce their errors.
  EXPECT_EQ(Face<ISupportErrorInfo>()->InterfaceSupportsErrorInfo(IidOf<IBaseFieldEx>()), S_OK);
}

TEST_F(ExtendedFacesTest, HistoryAndAttachmentsComeFromTheRecordsService) {
  // An ASSERT that fails in here leaves only the lambda, so the checks after it still run.
  std::vector<std::u16string> traced = TracedMethods([&] {
    CComPtr<IBaseFieldEx> ex = Face<IBaseFieldEx>();
    IDispatch* history = nullptr;
    ASSERT_EQ(ex->get_History(&history), S_OK);
    EXPECT_EQ(history, object.get());
    history->Release();
    IDispatch* attachments = nullptr;
    ASSERT_EQ(ex->get_Attachments(&attachments), S_OK);
    attachments->Release();
  });
  // The history of the entity's own rows, the attachments of all of it,
  // with the wrapper's link.
  EXPECT_EQ(records->Texts(), (std::vector<std::u16string>{u"NewHistory BUG [7]", u"AttachmentFactory 0 []"}));
  // The last call is the one for the attachments. The history call could not serve here, as it
  // receives a table and a key text but no entity.
  EXPECT_EQ(records->calls.back().entity, entity.get());
  EXPECT_EQ(records->calls.back().link, &wrapper->ServerLink());
  EXPECT_EQ(traced, (std::vector<std::u16string>{u"get_History", u"get_Attachments"}));

  // Without the records subsystem nothing is handed out.
  SetEntityRecordsService(nullptr);
  // A non-null filler that must never be dereferenced or released: finding null afterwards proves
  // that the face cleared the out value, which a pointer starting as null could not show.
  IDispatch* none = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(Face<IBaseFieldEx>()->get_History(&none), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(none, nullptr);
  none = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(Face<IAuditable>()->get_AuditRecordFactory(&none), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(Face<IBaseFieldEx>()->get_Attachments(nullptr), E_POINTER);
}

TEST_F(ExtendedFacesTest, HasAttachmentReadsTheTypesAttachmentColumn) {
  EntityTypeInfo without = type;
  without.attachmentColumn = CBstr();
  struct Case {
    const EntityTypeInfo* of;
    const char16_t* value;  // the column's value on the server
    VARIANT_BOOL has;
  };
  // The fake service would answer VARIANT_TRUE if asked, so the rows expecting VARIANT_FALSE also
  // show that the answer comes from the column.
  const Case cases[] = {
      {&type, u"N", VARIANT_FALSE},
      {&type, u"Y", VARIANT_TRUE},
      {&type, u"y", VARIANT_TRUE},
      {&without, u"Y", VARIANT_FALSE},  // a type without the column has none
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(::testing::Message() << "case " << i);
    // Has to come before the entity is made and read, as this is the record its column value is
    // taken from.
    services.groupRecords[0] = u"{BG_STATUS:New,BG_ATTACHMENT:" + std::u16string(c.value) + u"}";
    std::shared_ptr<CAlertableEntity> own = MakeAlertable(*c.of);
    CComPtr<IDispatch> made;
    ASSERT_EQ(CAlertableDefect::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&made)), S_OK);
    ASSERT_EQ(AttachEntityToWrapper(made.get(), link, own), S_OK);
    // Starts as the opposite of the expected answer, so a face that returned S_OK without writing
    // would fail in every row.
    VARIANT_BOOL has = c.has ? VARIANT_FALSE : VARIANT_TRUE;
    EXPECT_EQ(Face<IBaseFieldEx>(made.get())->get_HasAttachment(&has), S_OK);
    EXPECT_EQ(has, c.has);
  }
}

TEST_F(ExtendedFacesTest, LinkMembersReachTheEntitysLinksWithTheWrappersLink) {
  CComPtr<ILinkable> linkable = Face<ILinkable>();
  VARIANT_BOOL linked = VARIANT_FALSE;
  ASSERT_EQ(linkable->get_HasLinkage(&linked), S_OK);
  EXPECT_EQ(linked, VARIANT_TRUE);  // the class's column
  linked = VARIANT_FALSE;
  ASSERT_EQ(linkable->get_HasOthersLinkage(&linked), S_OK);
  EXPECT_EQ(linked, VARIANT_TRUE);
  // An object with several faces has several IDispatch pointers. This pins down which one the
  // entity is given: that of the own face.
  EXPECT_EQ(entity->lastWrapper, static_cast<IDispatch*>(Face<ITestEntityEx>().get()));
  IDispatch* factory = nullptr;
  ASSERT_EQ(linkable->get_BugLinkFactory(&factory), S_OK);
  EXPECT_EQ(factory, object.get());
  factory->Release();
  factory = nullptr;
  ASSERT_EQ(linkable->get_LinkFactory(&factory), S_OK);
  factory->Release();
  // The list holds three calls though four members were read, since get_HasLinkage is answered
  // from the column.
  EXPECT_EQ(entity->calls, (std::vector<std::u16string>{u"GetHasOthersLinkage", u"GetBugLinkFactory",
                                                         u"GetLinkFactory"}));
  EXPECT_EQ(entity->lastLink, &wrapper->ServerLink());

  // A null out value is refused before the entity is asked, and still traced.
  entity->calls.clear();
  const std::vector<std::u16string> traced = TracedMethods([&] { EXPECT_EQ(linkable->get_HasLinkage(nullptr), E_POINTER); });
  EXPECT_EQ(traced, std::vector<std::u16string>{u"get_HasLinkage"});
  EXPECT_EQ(linkable->get_HasOthersLinkage(nullptr), E_POINTER);
  EXPECT_TRUE(entity->calls.empty());
  // The entity's failure comes back as it is, nothing handed out.
  entity->result = E_ACCESSDENIED;
  factory = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(linkable->get_BugLinkFactory(&factory), E_ACCESSDENIED);
  EXPECT_EQ(factory, nullptr);
}

TEST_F(ExtendedFacesTest, AuditFactoriesComeFromTheRecordsServiceForTheEntity) {
  CComPtr<IAuditable> auditable = Face<IAuditable>();
  IDispatch* factory = nullptr;
  ASSERT_EQ(auditable->get_AuditRecordFactory(&factory), S_OK);
  factory->Release();
  ASSERT_EQ(auditable->get_AuditPropertyFactory(&factory), S_OK);
  factory->Release();
  EXPECT_EQ(records->Texts(), (std::vector<std::u16string>{u"AuditRecordFactory", u"AuditPropertyFactory"}));
  EXPECT_EQ(records->calls.back().entity, entity.get());
  EXPECT_EQ(records->calls.back().link, &wrapper->ServerLink());
  // The fake returns this failure before it touches the out value, so the null expected below is
  // the face's doing.
  records->result = E_FAIL;
  factory = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(auditable->get_AuditRecordFactory(&factory), E_FAIL);
  EXPECT_EQ(factory, nullptr);
}

TEST_F(ExtendedFacesTest, AlertAndFollowUpMembersReachTheEntitysAlertPart) {
  CComPtr<IAlertable2> alerts = Face<IAlertable2>();
  CComPtr<IFollowUpManager> followUp = Face<IFollowUpManager>();
  VARIANT ids;
  VariantInit(&ids);
  // The VARIANT now owns a string, which the VariantClear after the loop frees; it has to stay
  // alive until then because the first row reads it.
  CBstr(u"3,4").CopyToVariant(&ids);
  IDispatch* alert = nullptr;
  IList* list = nullptr;
  BOOL flag = FALSE;
  struct Case {
    const char16_t* call;  // what the entity was asked
    std::function<HRESULT()> member;
  };
  // The lambdas capture by reference, so all rows share alert, list and flag, and a row's result
  // is still there when the loop body looks at it.
  const Case cases[] = {
      {u"DeleteAlert 3,4 0", [&] { return alerts->DeleteAlert(ids); }},
      {u"CleanAllAlerts", [&] { return alerts->CleanAllAlerts(); }},
      {u"GetAlert 12", [&] { return alerts->GetAlert(12, &alert); }},
      {u"GetAlertList refresh", [&] { return alerts->GetAlertList(TRUE, &list); }},
      {u"GetAlertList", [&] { return alerts->GetAlertList(FALSE, &list); }},
      {u"HasAlerts", [&] { return alerts->HasAlerts(&flag); }},
      {u"HasNewAlerts", [&] { return alerts->HasNewAlerts(&flag); }},
      {u"AddAlert BUG 9 Subject Text",
       [&] { return alerts->AddAlert(CBstr(u"BUG"), 9, CBstr(u"Subject"), CBstr(u"Text"), &alert); }},
      {u"SetFollowUp 46001 call", [&] { return followUp->SetFollowUp(46001.0, CBstr(u"call")); }},
      {u"CancelFollowUp", [&] { return followUp->CancelFollowUp(); }},
      {u"HasFollowUp", [&] { return followUp->HasFollowUp(&flag); }},
      {u"IsFollowUpOverdue", [&] { return followUp->IsFollowUpOverdue(&flag); }},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(::testing::Message() << "case " << i);
    entity->calls.clear();
    // Reset with the calls, so that a link left from the row before cannot satisfy the check.
    entity->lastLink = nullptr;
    EXPECT_EQ(c.member(), S_OK);
    EXPECT_EQ(entity->calls, std::vector<std::u16string>{c.call});
    EXPECT_EQ(entity->lastLink, &wrapper->ServerLink());
    // Only the GetAlert and AddAlert rows fill this. It is set back to null after the release, or
    // the next row would release the same reference again.
    if (alert) alert->Release();
    alert = nullptr;
  }
  VariantClear(&ids);
  EXPECT_EQ(flag, TRUE);  // the custom face's true is 1

  DATE date = 0;
  BSTR description = nullptr;
  ASSERT_EQ(followUp->GetFollowUp(&date, &description), S_OK);
  // Exact comparison is fine here, as 46000.5 has an exact binary form. The fraction also shows
  // that the time of day survives the face.
  EXPECT_EQ(date, 46000.5);
  EXPECT_EQ(std::u16string(description), u"call back");
  // The caller owns the returned string and frees it.
  SysFreeString(description);
}

TEST_F(ExtendedFacesTest, TheAlertsDispatchFaceSharesTheBodiesWithVariantFlags) {
  // Late-bound, as scripts call it: the same part, true as VARIANT_TRUE,
  // the optional refresh flag false when left out.
  VARIANT answer;
  VariantInit(&answer);
  ASSERT_EQ(com::CallMethod(object.get(), u"HasNewAlerts", {}, &answer), S_OK);
  EXPECT_EQ(answer.vt, VT_BOOL);
  EXPECT_EQ(answer.boolVal, VARIANT_TRUE);
  VariantClear(&answer);
  ASSERT_EQ(com::CallMethod(object.get(), u"GetAlertList", {}, &answer), S_OK);
  VariantClear(&answer);
  VARIANT ids;
  VariantInit(&ids);
  ids.vt = VT_I4;
  ids.lVal = 5;
  // Copies the VARIANT bit by bit, which is harmless for a VT_I4 as it owns nothing; a string
  // would then have two holders and should be cleared just once.
  std::vector<VARIANT> args{ids};
  ASSERT_EQ(com::CallMethod(object.get(), u"DeleteAlert", args, nullptr), S_OK);
  EXPECT_EQ(entity->calls, (std::vector<std::u16string>{u"HasNewAlerts", u"GetAlertList", u"DeleteAlert 5 0"}));

  // A refused answer leaves the flag false.
  entity->flag = false;
  // Starts as true, so the false below must have been written by the call.
  VARIANT_BOOL has = VARIANT_TRUE;
  ASSERT_EQ(Face<IAlertable2Dispatch>()->HasAlerts(&has), S_OK);
  EXPECT_EQ(has, VARIANT_FALSE);
}

TEST_F(ExtendedFacesTest, NullOutValuesAndAnUnattachedWrapper) {
  CComPtr<IAlertable2> alerts = Face<IAlertable2>();
  CComPtr<IFollowUpManager> followUp = Face<IFollowUpManager>();
  DATE date = 0;
  BSTR text = nullptr;
  const std::vector<std::u16string> traced = TracedMethods([&] {
    EXPECT_EQ(alerts->GetAlert(1, nullptr), E_POINTER);
    EXPECT_EQ(alerts->GetAlertList(TRUE, nullptr), E_POINTER);
    EXPECT_EQ(alerts->HasAlerts(nullptr), E_POINTER);
    EXPECT_EQ(followUp->GetFollowUp(&date, nullptr), E_POINTER);
    EXPECT_EQ(followUp->GetFollowUp(nullptr, &text), E_POINTER);
  });
  EXPECT_TRUE(entity->calls.empty());
  // One entry for each of the five refused calls: a member is traced even when its null out value
  // stops it before the entity.
  EXPECT_EQ(traced.size(), 5u);

  // Out values of a failing part stay cleared.
  entity->result = E_ACCESSDENIED;
  // Both start with filler values, and the fake entity writes 46000.5 and "call back" before it
  // fails. Only a face that clears the out values and passes nothing on from a failed call ends
  // with 0 and null.
  date = 1;
  text = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(followUp->GetFollowUp(&date, &text), E_ACCESSDENIED);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(date, 0);

  // Created but never attached, so there is no entity to ask. The members answer E_UNEXPECTED and,
  // as the fillers in out and flag show, still clear their out values.
  CComPtr<IDispatch> unattached;
  ASSERT_EQ(CAlertableDefect::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&unattached)), S_OK);
  IDispatch* out = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(Face<IBaseFieldEx>(unattached.get())->get_History(&out), E_UNEXPECTED);
  EXPECT_EQ(out, nullptr);
  BOOL flag = TRUE;
  EXPECT_EQ(Face<IFollowUpManager>(unattached.get())->HasFollowUp(&flag), E_UNEXPECTED);
  EXPECT_EQ(flag, FALSE);
  EXPECT_EQ(Face<ILinkable>(unattached.get())->get_LinkFactory(&out), E_UNEXPECTED);
  EXPECT_EQ(Face<IAlertable2>(unattached.get())->CleanAllAlerts(), E_UNEXPECTED);
}

}  // namespace
}  // namespace qv::testing::extended_faces
