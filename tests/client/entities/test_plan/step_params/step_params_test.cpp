// The step-parameter collection against the server-interface fake: the
// fetch of an owner's data and its loading, the save's post and removal
// records, what a run keeps instead, event 20 to the owner and the
// failures on the way.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/login_info.h"
#include "client/core/link/server_link.h"
#include "client/core/link/user_session.h"
#include "client/core/project/project_map.h"
#include "client/core/records/frec.h"
#include "client/entities/test_plan/step_params/step_params.h"
#include "client/framework/subscriptions/subscription_service.h"
#include "platform/com/com_ptr.h"
#include "tests/client/support/bstr_arg.h"
#include "tests/client/support/fake_server_api.h"
#include "tests/client/support/thread_error.h"

namespace {

using qv::test_plan::CStepParams;
using qv::test_plan::StepParamOwner;
using qv::testing::Arg;
using qv::testing::TakeThreadErrorDescription;
using Record = std::vector<std::pair<std::u16string, std::u16string>>;

// Drives a step-parameter collection against a faked server and checks both sides: the request
// texts it sends, and the values, results and events it gives back. The fixture's two server
// handlers note each call in calls_ and answer from data_, while failing_ names an operation to
// refuse. Collection sets data_, loads a collection and empties calls_, so what a test finds there
// came after the load. ListenAsOwner subscribes an owner with the attached project, through which
// a save's event arrives. Requests are compared as parsed records, including the order of their
// fields.
constexpr LONG kDesignStep = 4;
constexpr LONG kRun = 8;
constexpr LONG kRunStep = 9;
constexpr LONG kTest = 10;

// The text can itself be the value of an entry in another record, which is how Param nests FIELDS
// and how the expected NEW_VALUES is made.
std::u16string RecordText(const Record& entries) {
  CFrec record;
  for (const auto& [name, value] : entries) record.Add(name, value);
  return record.WriteText().Str();
}

// Every record of a text.
std::vector<Record> RecordsOf(const std::u16string& text) {
  // Reading stops at the first result other than 1, whether the text has ended or does not read. A
  // damaged request therefore shows up as missing records in the comparison, not as an error here.
  std::vector<Record> records;
  CFrec record{CBstr(text)};
  while (record.ReadRecord() == 1) {
    Record& entries = records.emplace_back();
    for (int i = 0; i < record.GetCount(); ++i) entries.emplace_back(record.GetNameAt(i).Str(), record.GetValueAt(i).Str());
  }
  return records;
}

// One test parameter of an owner's data, with its stored value when given.
std::u16string Param(const std::u16string& id, const std::u16string& name, const std::u16string& stored = u"",
                     const std::u16string& value = u"") {
  // The two ids differ in meaning: ID is the test parameter, SP_ID the row of its stored value.
  // Param(5, p, 7, v) is parameter 5 with the value v in row 7. Without a stored id the value
  // argument is ignored and both SP fields are left out.
  Record fields{{u"TP_NAME", name}};
  if (!stored.empty()) {
    fields.emplace_back(u"SP_ID", stored);
    fields.emplace_back(u"SP_PARAM_ACTUAL_VALUE", value);
  }
  return RecordText({{u"ID", id}, {u"FIELDS", RecordText(fields)}});
}

// Records the events the owner entity is told.
class Owner final : public ISubscriber {
 public:
  // Keeps the event number with its text, so a test can tell both how often the owner was told and
  // with what.
  LONG OnNotify(LONG& eventValue, CBstr& text, void*) override {
    events.emplace_back(eventValue, text.Str());
    return S_OK;
  }
  std::vector<std::pair<LONG, std::u16string>> events;
};

class StepParams : public ::testing::Test {
 protected:
  // The order matters: the session is built from the login info in the link's context, the project
  // key comes from the session, and the project data is attached under that key. Handlers are set
  // last and read data_ and failing_ when called, so tests can change these at any time.
  StepParams() {
    InstallSubscriptionRegistry();
    link_.SetServer(&fake_);
    link_.NewContext();
    link_.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(u"alice"), CBstr(), 0, 0,
                                                              CBstr(), CBstr(), CBstr(), CBstr());
    link_.Context()->userSession =
        std::make_unique<CQvUserSession>(link_.Context()->loginInfo.Get(), CBstr(), CBstr(u"h"), CBstr(u"DEMO"),
                                         CBstr(u"Plan"), CBstr(), CBstr(u"8"), CBstr(), 0, CBstr());
    projectKey_ = link_.Context()->userSession.Get()->ProjectKey();
    project_ = AttachProjectData(projectKey_, CBstr(u"alice"), CBstr());
    // This handler does not look at failing_. A test that wants a refused refresh has to ask for a
    // version, which goes through GenericFRecCall as GetHistStepParams.
    QV_FAKE_SERVER_ON(fake_, GetStepParams, [this](BSTR request, BSTR* out) {
      calls_.emplace_back(u"GetStepParams", std::u16string(qv::BstrView(request)));
      *out = qv::AllocBstr(data_);
      return S_OK;
    });
    QV_FAKE_SERVER_ON(fake_, GenericFRecCall, [this](BSTR name, BSTR request, BSTR* out) {
      const std::u16string operation(qv::BstrView(name));
      calls_.emplace_back(operation, std::u16string(qv::BstrView(request)));
      // The call is already noted at this point, so refused calls count in calls_ too. Error 1002
      // is 0x3EA, which is why the tests expect 0x800403EA.
      if (operation == failing_) return Global::MakeQvError(1002, u"The server refused it.", IID_NULL, IID_NULL);
      *out = qv::AllocBstr(operation == u"GetHistStepParams" ? data_ : u"");
      return S_OK;
    });
  }
  ~StepParams() override {
    // The subscription is taken back while the project pointer is still held. Most tests do not
    // listen, so owner_ may be null. The project reference is dropped before the data is detached
    // from its key.
    if (owner_) project_->Unsubscribe(owner_.get(), ownerKey_);
    project_ = RefPtr<CProjectData>();
    DetachProjectData(projectKey_, CBstr(u"alice"), link_.LinkId());
    for (VARIANT& v : held_) VariantClear(&v);
  }

  // A collection of the owner, loaded from the fake's data.
  CComPtr<CComObject<CStepParams>> Collection(const StepParamOwner& owner, const std::u16string& data) {
    data_ = data;
    CComObject<CStepParams>* made = nullptr;
    EXPECT_EQ(CComObject<CStepParams>::CreateInstance(&made), S_OK);
    CComPtr<CComObject<CStepParams>> held(made);
    EXPECT_EQ(held->RefreshFromServer(owner, link_, 0, false), S_OK);
    // Drops the load's own request, so a later check of the number of calls counts just what the
    // test did.
    calls_.clear();
    return held;
  }
  // The owner entity, registered as the project knows it.
  void ListenAsOwner(LONG kind, const std::u16string& table, LONG id) {
    // The key is built from the same domain and project names as the session, DEMO and Plan, plus
    // the entity's kind, table and id. A difference in any of them would leave the subscriber
    // unheard. Both owner and key are kept for the destructor.
    owner_ = std::make_shared<Owner>();
    ownerKey_ = CKeyedText{kind, CExtensibleID(CBstr(u"DEMO"), CBstr(u"Plan"), id, CBstr(table)).ToString()};
    project_->Subscribe(owner_, ownerKey_, CKeyedText{-1, CBstr()});
  }
  // The string stays owned by held_, so the result can be passed straight into a call without
  // being freed there.
  const VARIANT& Name(const char16_t* name) {
    VARIANT& v = held_.emplace_back();
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = qv::AllocBstr(name);
    return v;
  }
  template <class P>
  std::u16string Value(P& params, const char16_t* name) {
    Arg value;
    EXPECT_EQ(params->get_ParamValue(Name(name), value.Out()), S_OK);
    return value.Str();
  }

  // Declared before link_, which points at it, and so destroyed after it.
  qv::testing::FakeServerApi fake_;
  CRemApiLinkXPtr link_;
  CBstr projectKey_;
  RefPtr<CProjectData> project_;
  std::u16string data_;
  std::u16string failing_;
  std::vector<std::pair<std::u16string, std::u16string>> calls_;
  std::shared_ptr<Owner> owner_;
  CKeyedText ownerKey_;
  // A deque, because adding at its end leaves references to earlier elements valid; Name hands out
  // such references.
  std::deque<VARIANT> held_;
};

TEST_F(StepParams, FetchesTheOwnersData) {
  // KEY1 to KEY3 are the owner's last three numbers in order. TYPE is the owner's kind except for
  // a run, where kind 8 is sent as 12 with an empty PRE_CREATE_RUN beside it. SP_ENTITY follows
  // the kind, and a version of a test is read from TEST_PARAMS rather than STEP_PARAMS.
  const struct {
    const char* what;
    StepParamOwner owner;
    bool versioned;
    std::u16string operation;
    Record request;
  } cases[] = {
      {"design step", {kDesignStep, 3, 21, -1}, false, u"GetStepParams",
       {{u"TYPE", u"4"}, {u"KEY1", u"3"}, {u"KEY2", u"21"}, {u"KEY3", u"-1"}, {u"OLD_API", u"Y"}, {u"FIELDS", u"*"},
        {u"TABLE_NAME", u"STEP_PARAMS"}, {u"OWNER_ID", u"3"}, {u"SP_ENTITY", u"DESSTEPS"}}},
      {"a version of a test", {kTest, 3, -1, -1}, true, u"GetHistStepParams",
       {{u"TYPE", u"10"}, {u"KEY1", u"3"}, {u"KEY2", u"-1"}, {u"KEY3", u"-1"}, {u"OLD_API", u"Y"}, {u"FIELDS", u"*"},
        {u"TABLE_NAME", u"TEST_PARAMS"}, {u"OWNER_ID", u"3"}, {u"SP_ENTITY", u"TEST"}, {u"VERSION_NUMBER", u"2"}}},
      {"run", {kRun, 3, 40, 9}, false, u"GetStepParams",
       {{u"TYPE", u"12"}, {u"PRE_CREATE_RUN", u""}, {u"KEY1", u"3"}, {u"KEY2", u"40"}, {u"KEY3", u"9"},
        {u"OLD_API", u"Y"}, {u"FIELDS", u"*"}, {u"TABLE_NAME", u"STEP_PARAMS"}, {u"OWNER_ID", u"3"},
        {u"SP_ENTITY", u"RUN"}}},
  };
  for (const auto& c : cases) {
    calls_.clear();
    CComObject<CStepParams>* made = nullptr;
    ASSERT_EQ(CComObject<CStepParams>::CreateInstance(&made), S_OK);
    CComPtr<CComObject<CStepParams>> params(made);
    // Version 2 is passed in all three cases, but it appears in the request, as VERSION_NUMBER,
    // only when the versioned flag is set.
    EXPECT_EQ(params->RefreshFromServer(c.owner, link_, 2, c.versioned), S_OK) << c.what;
    ASSERT_EQ(calls_.size(), 1U) << c.what;
    EXPECT_EQ(calls_[0].first, c.operation) << c.what;
    EXPECT_EQ(RecordsOf(calls_[0].second), std::vector<Record>{c.request}) << c.what;
  }
}

TEST_F(StepParams, LoadsNamesAndStoredValues) {
  auto params = Collection({kDesignStep, 3, 21, -1},
                           Param(u"5", u"12~Address", u"7", u"Main St") + Param(u"6", u"City") + Param(u"8", u""));
  LONG count = 0;
  ASSERT_EQ(params->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2) << "a record without a name is left out";
  EXPECT_EQ(Value(params, u"Address"), u"Main St") << "qualified names are found without their owner";
  Arg name;
  ASSERT_EQ(params->get_ParamName(0, name.Out()), S_OK);
  // Names come back in lower case, while look-ups ignore case.
  EXPECT_EQ(name.Str(), u"address");
  VARIANT_BOOL exists = VARIANT_TRUE;
  ASSERT_EQ(params->get_ParamExist(Arg(u"Address"), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE) << "ParamExist takes the full name";
  LONG type = 0;
  ASSERT_EQ(params->get_Type(Name(u"City"), &type), S_OK);
  EXPECT_EQ(type, STEP_PARAM_NULL);
  LONG testId = 0;
  EXPECT_EQ(params->GetParamOwnerTestId(Name(u"Address"), &testId), S_OK);
  // The number before the tilde is the owning test: 12~Address gives 12. A name without a tilde,
  // such as City, gives -1.
  EXPECT_EQ(testId, 12);
  EXPECT_EQ(params->GetParamOwnerTestId(Name(u"City"), &testId), S_OK);
  EXPECT_EQ(testId, -1);

  // A run step's names are not qualified.
  auto step = Collection({kRunStep, 3, 50, 9}, Param(u"5", u"12~Address", u"7", u"Main St"));
  Arg value;
  // For this kind the name is kept whole, so the part after the tilde finds nothing and the full
  // 12~Address is the key.
  EXPECT_EQ(step->get_ParamValue(Name(u"Address"), value.Out()), E_INVALIDARG);
  EXPECT_EQ(Value(step, u"12~Address"), u"Main St");
}

TEST_F(StepParams, AFailedRefreshKeepsTheEntries) {
  auto params = Collection({kTest, 3, -1, -1}, Param(u"5", u"p", u"7", u"v"));
  failing_ = u"GetHistStepParams";
  EXPECT_EQ(params->RefreshFromServer({kTest, 3, -1, -1}, link_, 1, true), static_cast<HRESULT>(0x800403EA));
  EXPECT_EQ(TakeThreadErrorDescription(), u"The server refused it.");
  EXPECT_EQ(Value(params, u"p"), u"v");
  // The collection still belongs to its own owner: a save goes to test 3.
  EXPECT_EQ(params->RefreshFromServer({kTest, 4, -1, -1}, link_, 1, true), static_cast<HRESULT>(0x800403EA));
  failing_.clear();
  EXPECT_EQ(params->Refresh(), S_OK);
  // The version asked for in the failed refreshes was not kept either: a plain Refresh repeats the
  // last successful one, for the current data of test 3.
  EXPECT_EQ(calls_.back().first, u"GetStepParams");
  EXPECT_NE(calls_.back().second.find(u"KEY1:3"), std::u16string::npos);
  // The record's braces are never closed. The error comes back without the old entries having been
  // replaced or emptied.
  data_ = u"{ID:5,FIELDS:{TP_NAME:p";
  EXPECT_EQ(params->Refresh(), E_FAIL) << "data that does not read";
  EXPECT_EQ(Value(params, u"p"), u"v");
}

TEST_F(StepParams, SaveRemovesAClearedValueAndTellsTheStep) {
  auto params = Collection({kDesignStep, 3, 21, -1}, Param(u"5", u"p", u"7", u"v"));
  ListenAsOwner(kDesignStep, u"DESSTEPS", 21);
  ASSERT_EQ(params->ClearParam(Name(u"p")), S_OK);
  EXPECT_EQ(params->Save(), S_OK);
  ASSERT_EQ(calls_.size(), 1U);
  EXPECT_EQ(calls_[0].first, u"DeleteSimpleKeyEntity");
  // The removal names the row of the value, 7, not parameter 5. The step goes along as SP_OWNER_ID
  // and its test as KEY1.
  EXPECT_EQ(RecordsOf(calls_[0].second),
            (std::vector<Record>{{{u"TABLE_NAME", u"STEP_PARAMS"}, {u"IDS", u"7"}, {u"SP_ENTITY", u"DESSTEPS"},
                                  {u"SP_OWNER_ID", u"21"}, {u"KEY1", u"3"}}}));
  EXPECT_EQ(owner_->events, (std::vector<std::pair<LONG, std::u16string>>{{20, u""}}));
  // Nothing changed since: nothing is sent and nobody is told.
  calls_.clear();
  EXPECT_EQ(params->Save(), S_OK);
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(owner_->events.size(), 1U);
}

TEST_F(StepParams, SavePostsChangedValues) {
  auto params = Collection({kTest, 3, -1, -1}, Param(u"5", u"stored", u"7", u"old") + Param(u"6", u"fresh"));
  ListenAsOwner(kTest, u"TEST", 3);
  ASSERT_EQ(params->put_ParamValue(Name(u"stored"), Arg(u"new")), S_OK);
  ASSERT_EQ(params->put_ParamValue(Name(u"fresh"), Arg(u"1")), S_OK);
  EXPECT_EQ(params->Save(), S_OK);
  ASSERT_EQ(calls_.size(), 1U);
  EXPECT_EQ(calls_[0].first, u"PostSimpleKeyEntity");
  // Both changes travel in one call, in two shapes. A value that has a row is an update: METHOD,
  // the row's ID 7 and the new values. A value without one has no METHOD and no ID; its OWNER_ID
  // is parameter 6 and SP_OWNER_ID is test 3.
  EXPECT_EQ(RecordsOf(calls_[0].second),
            (std::vector<Record>{{{u"TABLE_NAME", u"STEP_PARAMS"}, {u"TP_TEST_ID", u"3"}, {u"SP_ENTITY", u"TEST"},
                                  {u"METHOD", u"POST"}, {u"ID", u"7"},
                                  {u"NEW_VALUES", RecordText({{u"SP_PARAM_ACTUAL_VALUE", u"new"}})},
                                  {u"OLD_VALUES", u"*"}},
                                 {{u"TABLE_NAME", u"STEP_PARAMS"}, {u"TP_TEST_ID", u"3"}, {u"SP_ENTITY", u"TEST"},
                                  {u"OWNER_ID", u"6"}, {u"SP_OWNER_ID", u"3"}, {u"SP_ORIGIN_TEST", u"-1"},
                                  {u"SP_PARAM_NAME", u"fresh"}, {u"SP_PARAM_ACTUAL_VALUE", u"1"}}}));
  // One event for the whole save, not one for each changed value.
  EXPECT_EQ(owner_->events.size(), 1U);
}

TEST_F(StepParams, AFailedSaveKeepsTheChanges) {
  auto params = Collection({kDesignStep, 3, 21, -1}, Param(u"5", u"p", u"7", u"v"));
  ListenAsOwner(kDesignStep, u"DESSTEPS", 21);
  ASSERT_EQ(params->put_ParamValue(Name(u"p"), Arg(u"w")), S_OK);
  failing_ = u"PostSimpleKeyEntity";
  EXPECT_EQ(params->Save(), static_cast<HRESULT>(0x800403EA));
  // The owner is told only after the server accepted the post; a refused save stays silent.
  EXPECT_TRUE(owner_->events.empty());
  failing_.clear();
  calls_.clear();
  // Nothing was put again in between, so this second post shows that the mark of a change outlives
  // a failed save.
  EXPECT_EQ(params->Save(), S_OK);
  ASSERT_EQ(calls_.size(), 1U) << "the change is sent again";
  EXPECT_EQ(owner_->events.size(), 1U);
}

TEST_F(StepParams, ARunStepKeepsItsPostForTheRun) {
  auto params = Collection({kRunStep, 3, 50, 9}, Param(u"5", u"p") + Param(u"6", u"q", u"8", u"v"));
  ListenAsOwner(kRunStep, u"STEP", 50);
  // What the load marked as changed goes out with the first save.
  EXPECT_EQ(params->Save(), S_OK);
  ASSERT_EQ(params->put_ParamValue(Name(u"p"), Arg(u"1")), S_OK);
  EXPECT_EQ(params->Save(), S_OK);
  EXPECT_TRUE(calls_.empty()) << "nothing goes to the server";
  // The kept text has a single record, for p: q was not changed between the two saves. Parameter 5
  // had no stored row, so its record has the shape of a new value, with run step 50 as the owner
  // and test 3 as the origin.
  EXPECT_EQ(RecordsOf(params->GetPendingPostText().Str()),
            (std::vector<Record>{{{u"TABLE_NAME", u"STEP_PARAMS"}, {u"TP_TEST_ID", u"3"}, {u"SP_ENTITY", u"STEP"},
                                  {u"OWNER_ID", u"5"}, {u"SP_OWNER_ID", u"50"}, {u"SP_ORIGIN_TEST", u"3"},
                                  {u"SP_PARAM_NAME", u"p"}, {u"SP_PARAM_ACTUAL_VALUE", u"1"}}}));
  EXPECT_EQ(owner_->events.size(), 2U);

  // A cleared stored value cannot go with the run's post: the save says so
  // and keeps it changed, without telling the step.
  ASSERT_EQ(params->ClearParam(Name(u"q")), S_OK);
  // Two attempts, because the second would return S_OK with nothing to save if the first had
  // dropped the mark.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(params->Save(), E_FAIL);
    EXPECT_EQ(TakeThreadErrorDescription(),
              u"A cleared value of a run's parameter cannot be saved; it stays marked as changed.");
  }
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(owner_->events.size(), 2U);
}

TEST_F(StepParams, ASaveWithoutTheProjectStoreFails) {
  auto params = Collection({kDesignStep, 3, 21, -1}, Param(u"5", u"p", u"7", u"v"));
  ASSERT_EQ(params->put_ParamValue(Name(u"p"), Arg(u"w")), S_OK);
  // The collection still has its link and its change; what is gone is the project data attached
  // under the session's key. Save therefore has to look it up when called, and reports 5010, which
  // is 0x1392.
  project_ = RefPtr<CProjectData>();
  DetachProjectData(projectKey_, CBstr(u"alice"), link_.LinkId());
  EXPECT_EQ(params->Save(), static_cast<HRESULT>(0x80041392));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Invalid project data pointer.");
  // Attached again so that the destructor's detach finds the state it expects.
  project_ = AttachProjectData(projectKey_, CBstr(u"alice"), CBstr());
}

TEST_F(StepParams, MembersThatChangeNoEntryOfTheServer) {
  auto params = Collection({kDesignStep, 3, 21, -1}, Param(u"5", u"p", u"7", u"v"));
  // The tilde separates a test id from a name, so it is refused inside a name. That check comes
  // before the answer that adding is not implemented, as the two results show.
  EXPECT_EQ(params->AddParam(Arg(u"a~b"), Arg(u"Text")), E_INVALIDARG);
  EXPECT_EQ(params->AddParam(Arg(u"b"), Arg(u"Text")), E_NOTIMPL);
  EXPECT_EQ(params->DeleteParam(Arg(u"p")), E_NOTIMPL);
  LONG count = 0;
  ASSERT_EQ(params->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  // The type put changes the type and makes no parameter of its name.
  ASSERT_EQ(params->put_ParamType(Name(u"p"), Arg(u"Number")), S_OK);
  Arg type;
  ASSERT_EQ(params->get_ParamType(Name(u"p"), type.Out()), S_OK);
  EXPECT_EQ(type.Str(), u"Number");
  ASSERT_EQ(params->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  VARIANT_BOOL has = VARIANT_TRUE;
  Arg base;
  EXPECT_EQ(params->BaseValue(Name(u"p"), &has, base.Out()), S_OK);
  EXPECT_EQ(has, VARIANT_FALSE);
  // The flag is a required result: a null pointer for it is refused even though the text result is
  // given.
  EXPECT_EQ(params->BaseValue(Name(u"p"), nullptr, base.Out()), E_POINTER);
}

}  // namespace
