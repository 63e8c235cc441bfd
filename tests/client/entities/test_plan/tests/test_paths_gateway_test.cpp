// Where a test's files lie and what it tells of its runs, coverage and
// template mark, over the real entity at the gateway: full paths below the
// test repository, the server folder of the test's id, the date of its
// last execution, version control in a project without it, a template
// mark put to the value it has, and where a checked-out test's attachments
// lie.
#include <gtest/gtest.h>

#include <string>

#include "client/core/permissions/group_gates.h"
#include "client/entities/defects/attachments/attachment_factory.h"
#include "client/entities/defects/attachments/records_service.h"
#include "client/framework/factory_template/factory_object.h"
#include "platform/automation/oledate.h"
#include "platform/text/utf.h"
#include "tests/client/entities/test_plan/tests/tests_fixture.h"

namespace qv::testing {
namespace {

using TestPaths = TestsAtTheGateway;

// Takes over the BSTR an out-parameter returned: the text is copied first and the BSTR freed
// after, so the caller must neither use nor free it again.
std::u16string TextOf(BSTR text) {
  std::u16string result(qv::BstrView(text));
  SysFreeString(text);
  return result;
}

// A relative path is joined to the repository with one separator, so "tests\t7" becomes
// "\\sample\repository\tests\tests\t7" even though the repository's own name ends in "tests".
// Paths that already name a server, a drive or a URL come back as stored, and an empty path stays
// empty instead of turning into the repository folder.
TEST_F(TestPaths, AFullPathIsTheRelativePathBelowTheTestRepository) {
  const std::u16string repository = u"\\\\sample\\repository\\tests";
  struct Case {
    const char16_t* stored;
    std::u16string full;
  };
  const Case cases[] = {
      {u"tests\\t7", repository + u"\\tests\\t7"},
      {u"ab", repository + u"\\ab"},
      {u"\\\\srv\\x", u"\\\\srv\\x"},
      {u"C:\\x", u"C:\\x"},
      {u"http://host/x", u"http://host/x"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.stored));
    // Both columns get the same text, so one expected value serves the plain full path and the one
    // asked for with VARIANT_TRUE.
    requests_->Update([&](gateway::ProjectStore& store) {
      store.Update(u"TEST", 1, u"TS_PATH", c.stored);
      store.Update(u"TEST", 1, u"TEST_ORG_FULL_PATH", c.stored);
    });
    CComPtr<ITest3> test = TestOf(Tests(-1).get(), 1);
    ASSERT_TRUE(test);
    // The row was changed straight in the store, so the test is read again before its paths are
    // asked for.
    ASSERT_TRUE(SUCCEEDED(test->Refresh()));
    BSTR full = nullptr;
    ASSERT_EQ(test->get_FullPath(&full), S_OK);
    EXPECT_EQ(TextOf(full), c.full);
    BSTR original = nullptr;
    ASSERT_EQ(test->get_FullPathEx(VARIANT_TRUE, &original), S_OK);
    EXPECT_EQ(TextOf(original), c.full);
  }
}

// The folder alone would not tell one test from another, so the id is appended: "\\srv\tests\" and
// test 42 give "\\srv\tests\42".
TEST_F(TestPaths, TheServerRepositoryPathEndsWithTheTestsId) {
  requests_->Update([](gateway::ProjectStore& store) {
    // The row has to be in the store before the factory is asked for item 42. The stored path ends
    // in a backslash on purpose, since that is the only separator the result has.
    store.Insert(u"TEST", 42, {{u"TS_NAME", u"Deep"}, {u"TS_SUBJECT", u"5"}, {u"TS_TYPE", u"MANUAL"},
                               {u"TS_PATH", u"\\\\srv\\tests\\"}, {u"TS_TEST_VER_STAMP", u"1"}});
  });
  CComPtr<ITest3> test = TestOf(Tests(-1).get(), 42);
  ASSERT_TRUE(test);
  CComPtr<ISupportAssets> assets;
  ASSERT_EQ(test->QueryInterface(ISupportAssets::kIid, reinterpret_cast<void**>(&assets)), S_OK);
  BSTR path = nullptr;
  ASSERT_EQ(assets->get_ServerRepositoryPath(&path), S_OK);
  // No separator is added: the folder's own ends it.
  EXPECT_EQ(TextOf(path), u"\\\\srv\\tests\\42");
}

// Date and time lie in two text columns and come back as one DATE. A test that has never run
// answers S_FALSE with 0.0, which callers have to tell apart from S_OK because both are success
// codes.
TEST_F(TestPaths, TheExecutionDateIsReadFromTheLastRunsDateAndTime) {
  CComPtr<ITest3> test = TestOf(Tests(-1).get(), 1);
  ASSERT_TRUE(test);
  // A value other than zero, so that the check below proves the getter wrote to the slot.
  DATE when = 5.0;
  EXPECT_EQ(test->get_ExecDate(&when), S_FALSE);
  EXPECT_EQ(when, 0.0);

  requests_->Update([](gateway::ProjectStore& store) {
    store.Update(u"TEST", 2, u"TEST_EXEC_DATE", u"2026-12-14");
    store.Update(u"TEST", 2, u"TEST_EXEC_TIME", u"10:20:30");
  });
  // The expected value goes through the system's own conversion, so the two doubles can be
  // compared exactly. 10:20:30 is 37230 of the day's 86400 seconds, a fraction of about 0.431
  // added to the day number.
  SYSTEMTIME expected{};
  expected.wYear = 2026;
  expected.wMonth = 12;
  expected.wDay = 14;
  expected.wHour = 10;
  expected.wMinute = 20;
  expected.wSecond = 30;
  double date = 0.0;
  ASSERT_TRUE(SystemTimeToVariantTime(&expected, &date));
  CComPtr<ITest3> ran = TestOf(Tests(-1).get(), 2);
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->get_ExecDate(&when), S_OK);
  EXPECT_EQ(when, date);
}

TEST_F(TestPaths, WithoutVersionControlThereIsNoVcsObjectAndNoCheckoutPath) {
  CComPtr<ITest3> test = TestOf(Tests(-1).get(), 1);
  ASSERT_TRUE(test);
  RefPtr<CProjectData> project;
  ASSERT_EQ(FindProjectDataOfSession(connectionObject_->Link(), project), S_OK);
  // The flag is cleared on the session's project data after the test was fetched, so the answers
  // below depend on the project's state at the time of the call, not on what held when the test
  // was loaded.
  project->VCS = false;
  CComPtr<IDispatch> vcs;
  EXPECT_EQ(test->get_VCS(&vcs), static_cast<HRESULT>(0x800403EA));
  EXPECT_EQ(ErrorText(), u"Project is not under version control can'not get VCS object");
  EXPECT_FALSE(vcs);
  BSTR path = nullptr;
  // A missing checkout path is no error, unlike the missing VCS object above: the call succeeds
  // and hands out a null string.
  EXPECT_EQ(test->get_CheckoutPathIfExist(&path), S_OK);
  EXPECT_EQ(path, nullptr);
}

// Writing a value normally makes a test modified and may lock it on the server. Here the new mark
// equals the old one, so neither may happen.
TEST_F(TestPaths, TheTemplateMarkPutToItsValueSendsNothing) {
  CComPtr<ITest3> test = TestOf(Tests(-1).get(), 1);
  ASSERT_TRUE(test);
  VARIANT_BOOL mark = VARIANT_TRUE;
  ASSERT_EQ(test->get_TemplateTest(&mark), S_OK);
  ASSERT_EQ(mark, VARIANT_FALSE);
  // Counted after the test was loaded and read, so that only a lock request caused by the write
  // itself would change the number.
  const std::size_t locks = Sent(u"ObjectLock").size();
  EXPECT_EQ(test->put_TemplateTest(VARIANT_FALSE), S_OK);
  VARIANT_BOOL modified = VARIANT_TRUE;
  EXPECT_EQ(test->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);
  EXPECT_EQ(Sent(u"ObjectLock").size(), locks);

  // The opposite value shows that the setter does not simply ignore writes. It is read back from
  // the object without being posted.
  EXPECT_EQ(test->put_TemplateTest(VARIANT_TRUE), S_OK);
  ASSERT_EQ(test->get_TemplateTest(&mark), S_OK);
  EXPECT_EQ(mark, VARIANT_TRUE);
}

TEST_F(TestPaths, CoverageIsReadFromTheTestsCount) {
  // The fixture's rows leave this column out, so test 1 stands for a test with no count at all and
  // test 2 for one with a count above zero.
  requests_->Update([](gateway::ProjectStore& store) { store.Update(u"TEST", 2, u"TEST_COVER_COUNT", u"2"); });
  struct Case {
    LONG test;
    VARIANT_BOOL covered;
  };
  for (const Case& c : {Case{1, VARIANT_FALSE}, Case{2, VARIANT_TRUE}}) {
    CComPtr<ITest3> test = TestOf(Tests(-1).get(), c.test);
    ASSERT_TRUE(test);
    VARIANT_BOOL covered = VARIANT_FALSE;
    EXPECT_EQ(test->get_HasCoverage(&covered), S_OK);
    EXPECT_EQ(covered, c.covered);
  }
}

// The same tests with the columns a test's version state is read from.
class TestAttachments : public TestsAtTheGateway {
 protected:
  // Adds the version state column to the rows of the base, which stay as they are, so that the
  // project's metadata knows the field the checkout decision reads.
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = TestsAtTheGateway::FieldRows();
    const Properties system = {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
    rows.push_back(Field(u"TEST_VCS_INFO", u"TEST", system));
    return rows;
  }
  // The base comes first, and a fatal failure in it ends this method before the attachments are
  // installed.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TestsAtTheGateway::SetUp());
    InstallAttachments();
  }
  // Undone in the reverse order of SetUp, while the base's project is still there.
  void TearDown() override {
    UninstallAttachments();
    TestsAtTheGateway::TearDown();
  }
};

// The checkout folder is used only when the project has version control and the state says
// ISCHECKEDOUT:YES; otherwise the attachments lie in "attach" below the project's DBPath. A path
// through the test's own "Ck_Out\Test_1" is cut right after that folder, so
// "...\Test_1\scripts\t1" gives "...\Test_1\_AttachRep" and not a folder below "scripts". Other
// paths use their parent folder.
TEST_F(TestAttachments, ACheckedOutTestKeepsItsAttachmentsInItsCheckoutFolder) {
  RefPtr<CProjectData> project;
  ASSERT_EQ(FindProjectDataOfSession(connectionObject_->Link(), project), S_OK);
  const std::u16string attach = std::u16string(project->DBPath.View()) + u"\\attach";
  // The cases keep pointers into this string, so it must outlive them and stay unchanged.
  const std::u16string out = u"{EXISTINVCS:YES,ISCHECKEDOUT:YES}";
  struct Case {
    bool versionControl;
    const char16_t* state;  // TEST_VCS_INFO
    const char16_t* path;   // TS_PATH
    std::u16string folder;  // where the factory keeps the attachments
  };
  const Case cases[] = {
      {true, out.c_str(), u"\\\\srv\\co\\Ck_Out\\Test_1\\scripts\\t1",
       u"\\\\srv\\co\\Ck_Out\\Test_1\\_AttachRep"},
      {true, out.c_str(), u"\\\\srv\\co\\Ck_Out\\Test_1", u"\\\\srv\\co\\Ck_Out\\Test_1\\_AttachRep"},
      // Test 12's copy is not test 1's: the path's parent folder.
      {true, out.c_str(), u"\\\\srv\\co\\Ck_Out\\Test_12\\t1", u"\\\\srv\\co\\Ck_Out\\Test_12\\_AttachRep"},
      {true, out.c_str(), u"\\\\srv\\co\\t1\\script", u"\\\\srv\\co\\t1\\_AttachRep"},
      {true, u"{EXISTINVCS:yes,ISCHECKEDOUT:no}", u"\\\\srv\\co\\Ck_Out\\Test_1\\t1", attach},
      {false, out.c_str(), u"\\\\srv\\co\\Ck_Out\\Test_1\\t1", attach},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.path) + (c.versionControl ? "" : " without version control"));
    project->VCS = c.versionControl;
    requests_->Update([&](gateway::ProjectStore& store) {
      store.Update(u"TEST", 1, u"TS_PATH", c.path);
      store.Update(u"TEST", 1, u"TEST_VCS_INFO", c.state);
    });
    CComPtr<ITest3> test = TestOf(Tests(-1).get(), 1);
    ASSERT_TRUE(test);
    ASSERT_TRUE(SUCCEEDED(test->Refresh()));
    CComPtr<IDispatch> made;
    ASSERT_EQ(test->get_Attachments(&made), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
    CComPtr<IFactoryTemplate> object;
    ASSERT_EQ(made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)), S_OK);
    // The server folder and the owner are read from the factory's implementation class, reached
    // through the core of the automation object.
    auto* attachments = dynamic_cast<CAttachmentFactory*>(&object->Core());
    ASSERT_NE(attachments, nullptr);
    EXPECT_EQ(attachments->ServerFolder().Str(), c.folder);
    EXPECT_EQ(attachments->Owner().table.Str(), u"TEST");
  }
}

}  // namespace
}  // namespace qv::testing
