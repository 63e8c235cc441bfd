// The test entity at the gateway: the creation record of a new test, the
// checks and rewrites of its name and path, the events its steps and
// configurations send it and what it tells its test instances, and the
// items its reads add.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/utf.h"
#include "tests/client/entities/test_plan/tests/tests_fixture.h"

namespace qv::testing {
namespace {

using TestEntity = TestsAtTheGateway;

// The path cases below build their input from this prefix: given alone it is refused, and as the
// start of a longer path it is cut off before storing.
constexpr std::u16string_view kRepository = u"\\\\sample\\repository\\tests";

// Reads a column as text, whatever type the VARIANT holds, so counts compare as u"3". A failed
// read is reported under the column's name but does not stop the test. The text is taken before
// VariantClear, which frees a string the VARIANT owns.
std::u16string FieldText(IBaseField* item, const char16_t* name) {
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(item->get_Field(CBstr(name), &value), S_OK) << qv::text::Utf16ToUtf8(name);
  const std::u16string text = CBstr::FromVariant(value);
  VariantClear(&value);
  return text;
}

// Runs the same creation from a factory with folder 5 and from one with -1, which stands for no
// folder: the first posts SUBJECT as "5", the second leaves SUBJECT out altogether instead of
// sending an empty value.
TEST_F(TestEntity, ANewTestPostsItsFolderTypeNameAndDesignerOutsideItsNewValues) {
  struct Case {
    LONG folder;
    bool postsSubject;
  };
  for (const Case c : {Case{5, true}, Case{-1, false}}) {
    SCOPED_TRACE(c.folder);
    CComPtr<ITestFactory2> tests = Tests(c.folder);
    ASSERT_TRUE(tests);
    // A VT_NULL item makes a test without any data, so nothing is posted until the name is put and
    // Post is called.
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_NULL;
    CComPtr<IDispatch> item;
    ASSERT_EQ(tests->AddItem(none, &item), S_OK);
    CComPtr<ITest3> test;
    ASSERT_EQ(item->QueryInterface(ITest3::kIid, reinterpret_cast<void**>(&test)), S_OK);
    // The folder number keeps the names of the two passes apart: "New 5" and "New -1".
    const std::u16string name = u"New " + qv::text::Utf8ToUtf16(std::to_string(c.folder));
    ASSERT_EQ(test->put_Name(CBstr(name)), S_OK);
    VARIANT status = TextValue(u"Design");
    ASSERT_EQ(test->put_Field(CBstr(u"TS_EXEC_STATUS"), status), S_OK);
    VariantClear(&status);
    ASSERT_EQ(test->Post(), S_OK);

    const CFrec sent = LastSent(u"PostTest");
    EXPECT_EQ(sent.Get(u"METHOD").Str(), u"CREATE");
    EXPECT_EQ(sent.Exists(u"SUBJECT"), c.postsSubject);
    if (c.postsSubject) {
      EXPECT_EQ(sent.Get(u"SUBJECT").Str(), u"5");
    }
    EXPECT_TRUE(sent.Exists(u"TYPE"));
    EXPECT_EQ(sent.Get(u"NAME").Str(), name);
    EXPECT_EQ(sent.Get(u"TESTER").Str(), u"alice");
    // NEW_VALUES is itself the text of a record, so it is read into a CFrec of its own before its
    // columns are looked up.
    CFrec values(sent.Get(u"NEW_VALUES"));
    values.ReadRecord();
    // Finding the status here also shows that the inner record was read; otherwise the absences
    // checked next would prove nothing.
    EXPECT_EQ(values.Get(u"TS_EXEC_STATUS").Str(), u"Design");
    for (const char16_t* own : {u"TS_NAME", u"TS_TYPE", u"TS_RESPONSIBLE", u"TS_SUBJECT", u"TS_STEPS"}) {
      EXPECT_FALSE(values.Exists(own)) << qv::text::Utf16ToUtf8(own);
    }
    VARIANT id;
    VariantInit(&id);
    ASSERT_EQ(test->get_ID(&id), S_OK);
    // The type is checked first because lVal is only meaningful for VT_I4; the id then finds the
    // stored row.
    ASSERT_EQ(id.vt, VT_I4);
    EXPECT_EQ(requests_->Stored(u"TEST", id.lVal, u"TS_RESPONSIBLE"), u"alice");
    EXPECT_EQ(requests_->Stored(u"TEST", id.lVal, u"TS_SUBJECT"), c.postsSubject ? u"5" : u"");
  }
}

// A new test is attached to its folder once, as it is made: handing the
// cached test out again, by its own factory or the connection's (no
// folder), keeps the designer, the steps and the folder it has.
TEST_F(TestEntity, ANewTestHandedOutAgainKeepsItsDesignerStepsAndFolder) {
  CComPtr<ITestFactory2> tests = Tests(5);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  CComPtr<IDispatch> item;
  ASSERT_EQ(tests->AddItem(none, &item), S_OK);
  CComPtr<ITest3> test;
  ASSERT_EQ(item->QueryInterface(ITest3::kIid, reinterpret_cast<void**>(&test)), S_OK);
  EXPECT_EQ(FieldText(test.get(), u"TS_RESPONSIBLE"), u"alice");
  // The designer and the step count are moved off what a new test starts with, so attaching the
  // test a second time would show as "alice" or as a lost count.
  VARIANT designer = TextValue(u"bob");
  ASSERT_EQ(test->put_Field(CBstr(u"TS_RESPONSIBLE"), designer), S_OK);
  VariantClear(&designer);
  CQvBaseBusinessProcess* entity = EntityOf(test.get());
  ASSERT_TRUE(entity);
  ASSERT_EQ(entity->AddToLongField(CBstr(u"TS_STEPS"), 2), S_OK);
  // The id is taken before any Post, so both factories are asked for a test that the server does
  // not hold yet.
  VARIANT key;
  VariantInit(&key);
  ASSERT_EQ(test->get_ID(&key), S_OK);

  CComPtr<ITestFactory2> connections = Tests(-1);
  // The order matters little to the result, but both are needed: the first factory has folder 5 to
  // give again, the second has none and could blank the folder.
  for (ITestFactory2* factory : {tests.get(), connections.get()}) {
    CComPtr<IDispatch> again;
    ASSERT_EQ(factory->get_Item(key, &again), S_OK);
    CComPtr<ITest3> same;
    ASSERT_EQ(again->QueryInterface(ITest3::kIid, reinterpret_cast<void**>(&same)), S_OK);
    // The same entity pointer proves that the cached test came back, not a second object with
    // equal values.
    ASSERT_EQ(EntityOf(same.get()), entity);
    EXPECT_EQ(FieldText(same.get(), u"TS_RESPONSIBLE"), u"bob");
    EXPECT_EQ(FieldText(same.get(), u"TS_STEPS"), u"2");
    EXPECT_EQ(FieldText(same.get(), u"TS_SUBJECT"), u"5");
  }
  VariantClear(&key);
  ASSERT_EQ(test->put_Name(CBstr(u"Handed out twice")), S_OK);
  ASSERT_EQ(test->Post(), S_OK);
  const CFrec sent = LastSent(u"PostTest");
  EXPECT_EQ(sent.Get(u"SUBJECT").Str(), u"5");
  EXPECT_EQ(sent.Get(u"TESTER").Str(), u"bob");
}

TEST_F(TestEntity, NameAndPathPutsAreCheckedAndRewritten) {
  struct Case {
    const char16_t* column;
    std::u16string given;
    // Added to 0x80040000 to make the expected HRESULT: 1281 gives 0x80040501.
    LONG error;  // 0: stored
    std::u16string stored;
    std::u16string message;
  };
  const std::u16string repository(kRepository);
  // All cases run in order on test 1, so each refusal is checked against what was there before:
  // "a\b" leaves the "Login" of the first case, and the bare repository path leaves the path
  // empty. Accepted paths lose the repository prefix, if they have it, and the trailing backslash.
  const Case cases[] = {
      {u"TS_NAME", u"  Login  ", 0, u"Login", u""},
      {u"TS_NAME", u"a\\b", 1281, u"Login", u"The character '\\' is not allowed."},
      {u"TS_PATH", repository + u"\\", 1284, u"", u"The specified test path is the main Test Repository path."},
      {u"TS_PATH", repository + u"\\tests\\t1\\", 0, u"tests\\t1", u""},
      {u"TS_PATH", u"other\\place\\", 0, u"other\\place", u""},
  };
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ITest3> test = TestOf(tests.get(), 1);
  ASSERT_TRUE(test);
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.given));
    VARIANT value = TextValue(c.given);
    const HRESULT hr = test->put_Field(CBstr(c.column), value);
    VariantClear(&value);
    if (c.error == 0) {
      EXPECT_EQ(hr, S_OK);
    } else {
      EXPECT_EQ(hr, static_cast<HRESULT>(0x80040000u + c.error));
      EXPECT_EQ(ErrorText(), c.message);
    }
    EXPECT_EQ(FieldText(test.get(), c.column), c.stored);
  }
}

TEST_F(TestEntity, StepAndConfigurationEventsKeepTheCountsAndTellTheInstances) {
  // Gives test 1 one configuration in the store before its entity is fetched, so that removing two
  // later has a count to go below.
  requests_->Update([](gateway::ProjectStore& store) { store.Update(u"TEST", 1, u"TS_CONFIGURATIONS_COUNT", u"1"); });
  struct Case {
    LONG test;
    LONG code;
    const char16_t* text;
    const char16_t* column;
    std::u16string after;
    std::vector<std::pair<LONG, std::u16string>> told;
  };
  // Code 1 adds the number at the end of the text and code 2 takes it away, stopping at 0: five
  // steps off test 3's three leave 0, not -2. Instances hear of steps only when the count leaves
  // or reaches 0, without the number, so test 2 going from 2 to 5 and then to 4 tells them
  // nothing. Configuration counts are not passed on. Later cases build on the counts left by
  // earlier ones.
  const Case cases[] = {
      {1, 1, u"ADD_DES3", u"TS_STEPS", u"3", {{1, u"ADD_DES"}}},
      {2, 1, u"ADD_DES3", u"TS_STEPS", u"5", {}},
      {3, 2, u"EMP_DES5", u"TS_STEPS", u"0", {{2, u"EMP_DES"}}},
      {2, 2, u"EMP_DES1", u"TS_STEPS", u"4", {}},
      {1, 2, u"TEST_CONFIGS2", u"TS_CONFIGURATIONS_COUNT", u"0", {}},
      {1, 1, u"TEST_CONFIGS4", u"TS_CONFIGURATIONS_COUNT", u"4", {}},
  };
  CComPtr<ITestFactory2> tests = Tests(-1);
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.text));
    CComPtr<ITest3> test = TestOf(tests.get(), c.test);
    ASSERT_TRUE(test);
    CQvBaseBusinessProcess* entity = EntityOf(test.get());
    ASSERT_TRUE(entity);
    // Taken anew in each pass, so told holds only what this case's event caused.
    const std::shared_ptr<TestInstanceSubscriber> instance = InstanceOf(*entity);
    LONG code = c.code;
    CBstr text(c.text);
    EXPECT_EQ(entity->OnNotify(code, text, nullptr), S_OK);
    EXPECT_EQ(FieldText(test.get(), c.column), c.after);
    EXPECT_EQ(instance->told, c.told);
  }
}

TEST_F(TestEntity, TheQuestionForStepsAndTheCoverageAndParameterEventsAreAnswered) {
  CComPtr<ITestFactory2> tests = Tests(-1);
  CComPtr<ITest3> test = TestOf(tests.get(), 3);
  CQvBaseBusinessProcess* entity = EntityOf(test.get());
  ASSERT_TRUE(entity);
  // Code 7 is a question: the text goes in empty and comes back holding the step count, which is
  // why code and text are passed as variables.
  LONG code = 7;
  CBstr text;
  EXPECT_EQ(entity->OnNotify(code, text, nullptr), S_OK);
  EXPECT_EQ(text.Str(), u"3");
  // Code 11 carries the new coverage count itself, not a difference, and both the entity's
  // accessor and the field must show it.
  code = 11;
  text = CBstr(u"4");
  EXPECT_EQ(entity->OnNotify(code, text, nullptr), S_OK);
  EXPECT_EQ(entity->CoverCount(), 4);
  EXPECT_EQ(FieldText(test.get(), u"TEST_COVER_COUNT"), u"4");
  // One parameter event changes two fields: the flag takes the text sent, and the step parameter
  // data is reset along with it.
  code = 20;
  text = CBstr(u"Y");
  EXPECT_EQ(entity->OnNotify(code, text, nullptr), S_OK);
  EXPECT_EQ(FieldText(test.get(), u"HAS_TEST_PARAMS"), u"Y");
  EXPECT_EQ(FieldText(test.get(), u"TS_STEP_PARAMS_DATA"), u"Empty2");
}

TEST_F(TestEntity, APostedRenameTellsTheInstancesTheNewNameAndOtherPostsNothing) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ITest3> test = TestOf(tests.get(), 1);
  CQvBaseBusinessProcess* entity = EntityOf(test.get());
  ASSERT_TRUE(entity);
  const std::shared_ptr<TestInstanceSubscriber> instance = InstanceOf(*entity);
  // The instances are told with the test's lock let go.
  instance->watched = &entity->EntityLock();

  // A post that changes only the path comes first, while told is still empty, to show that posting
  // alone sends the instances nothing.
  VARIANT path = TextValue(u"scripts\\login");
  ASSERT_EQ(test->put_Field(CBstr(u"TS_PATH"), path), S_OK);
  VariantClear(&path);
  ASSERT_EQ(test->Post(), S_OK);
  EXPECT_TRUE(instance->told.empty());

  ASSERT_EQ(test->put_Name(CBstr(u"Log in")), S_OK);
  ASSERT_EQ(test->Post(), S_OK);
  ASSERT_EQ(instance->told.size(), 1u);
  // The rename arrives as code 12 with a record as its text, holding the new name and no other
  // column.
  EXPECT_EQ(instance->told[0].first, 12);
  CFrec renamed{CBstr(instance->told[0].second)};
  ASSERT_EQ(renamed.ReadRecord(), 1);
  EXPECT_EQ(renamed.GetCount(), 1);
  EXPECT_EQ(renamed.Get(u"TS_NAME").Str(), u"Log in");
  // One entry, and true: the single notification found the test's lock free.
  EXPECT_EQ(instance->watchedFree, std::vector<bool>{true});
  EXPECT_EQ(requests_->Stored(u"TEST", 1, u"TS_NAME"), u"Log in");
}

TEST_F(TestEntity, ReadsAskForLinkageAndOnlyAnAdministratorMayAskForHiddenData) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ITest3> test = TestOf(tests.get(), 2);
  ASSERT_TRUE(test);
  // Reading the name is what sends the GetTestValue request examined next, so it has to come
  // before LastSent.
  EXPECT_EQ(FieldText(test.get(), u"TS_NAME"), u"Logout");
  const CFrec read = LastSent(u"GetTestValue");
  EXPECT_TRUE(read.Exists(u"NEW"));
  EXPECT_TRUE(read.Exists(u"HAS_LINKAGE"));
  EXPECT_FALSE(read.Exists(u"HIDING"));
  // Not an administrator here: refused, and the flag stays clear.
  EXPECT_EQ(test->put_IgnoreDataHiding(VARIANT_TRUE), static_cast<HRESULT>(0x80040000u + 1300));
  EXPECT_EQ(ErrorText(), u"You do not have the required permissions to execute this action.");
  // Read from the entity itself, since the refusal alone would not show that the flag was left
  // unset.
  EXPECT_FALSE(EntityOf(test.get())->IgnoreDataHiding());
}

// Other entities reach a test by its id through the connection's kept
// test factory, whose items are the test's automation objects.
TEST_F(TestEntity, ATestIsReachedByItsIdThroughTheConnectionsFactory) {
  CComPtr<IDispatch> item;
  ASSERT_EQ(GetFactoryItemById(3, &item, connectionObject_->Link()), S_OK);
  CComPtr<ITest3> test;
  ASSERT_EQ(item->QueryInterface(ITest3::kIid, reinterpret_cast<void**>(&test)), S_OK);
  EXPECT_EQ(FieldText(test.get(), u"TS_NAME"), u"Search");
}

using AdministratorsTestEntity = TestsOfAnAdministrator;

TEST_F(AdministratorsTestEntity, OnceHiddenDataIsAskedForEveryReadOfTheTestAsksForIt) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ITest3> test = TestOf(tests.get(), 2);
  ASSERT_TRUE(test);
  // The flag is put before the first field is read, so the request that fetches the name already
  // carries HIDING.
  ASSERT_EQ(test->put_IgnoreDataHiding(VARIANT_TRUE), S_OK);
  VARIANT_BOOL ignoring = VARIANT_FALSE;
  ASSERT_EQ(test->get_IgnoreDataHiding(&ignoring), S_OK);
  EXPECT_EQ(ignoring, VARIANT_TRUE);
  EXPECT_EQ(FieldText(test.get(), u"TS_NAME"), u"Logout");
  const CFrec read = LastSent(u"GetTestValue");
  EXPECT_EQ(read.Get(u"HIDING").Str(), u"Y");
  EXPECT_TRUE(read.Exists(u"HAS_LINKAGE"));
}

}  // namespace
}  // namespace qv::testing
