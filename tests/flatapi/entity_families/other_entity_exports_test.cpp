// The exports outside the entity families against the real stack: the
// new-defect form (an outside component, here a fake registered under its
// class), a test's name and full path, a test set's name, a folder's
// tests.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "flatapi/late_binding/late_call.h"
#include "flatapi/module/new_defect_form.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "platform/automation/safearray.h"
#include "platform/com/activation.h"
#include "tests/client/support/scripted_object.h"
#include "tests/flatapi/entity_families/entity_families_fixture.h"
#include "tests/gateway/lib/gateway.h"

namespace qv::flatapi {
namespace {

// What the form component was asked, as a host's user would see it.
struct FormSeen {
  int made = 0;
  bool connectionByReference = false;
  std::vector<std::pair<std::u16string, std::u16string>> values;
  std::vector<bool> htmlIgnoredDuringWrite;
  int shown = 0;
};

class FakeFormClass : public qv::testing::CountedObject<IClassFactory> {
 public:
  explicit FakeFormClass(FormSeen& seen) : CountedObject(1), seen_(seen) {}
  HRESULT CreateInstance(IUnknown*, REFIID riid, void** object) override {
    ++seen_.made;
    auto* form = new qv::testing::ScriptedObject();
    FormSeen& seen = seen_;
    form->members[u"Connection"] = [&seen](const std::vector<VARIANT>& args, VARIANT*) {
      seen.connectionByReference = args.size() == 1 && args[0].vt == VT_DISPATCH && args[0].pdispVal;
      return S_OK;
    };
    form->members[u"NewBugFieldValue"] = [&seen](const std::vector<VARIANT>& args, VARIANT*) {
      if (args.size() != 2 || args[0].vt != VT_BSTR || args[1].vt != VT_BSTR) return E_INVALIDARG;
      // The form refuses a field it does not show.
      if (CBstr(args[0].bstrVal).Str() == u"BG_NOT_ON_THE_FORM") return E_FAIL;
      seen.values.emplace_back(CBstr(args[0].bstrVal).Str(), CBstr(args[1].bstrVal).Str());
      const CComPtr<IDispatch> connection = ProcessState::Instance().HeldConnection();
      seen.htmlIgnoredDuringWrite.push_back(GetProperty(connection.get(), u"IgnoreHtmlFormat").AsBool());
      return S_OK;
    };
    form->members[u"ShowNewBugForm"] = [&seen](const std::vector<VARIANT>&, VARIANT*) {
      ++seen.shown;
      return S_OK;
    };
    form->AddRef();
    const HRESULT hr = form->QueryInterface(riid, object);
    form->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  FormSeen& seen_;
};

class OtherExports : public EntityFamilies {
 protected:
  void SetUp() override {
    EntityFamilies::SetUp();
    // Subject (2) holds Empty (3) and Parent (4); Parent holds the test
    // "Top" and the folder Child (5) with two tests.
    const struct {
      long long id;
      const char16_t* name;
      const char16_t* father;
      const char16_t* path;
    } folders[] = {{3, u"Empty", u"2", u"AAAAAAAAAA"},
                   {4, u"Parent", u"2", u"AAAAAAAAAB"},
                   {5, u"Child", u"4", u"AAAAAAAAABAAAAA"}};
    for (const auto& f : folders) {
      store_.Insert(u"ALL_LISTS", f.id,
                    {{u"AL_DESCRIPTION", f.name}, {u"AL_FATHER_ID", f.father}, {u"AL_ABSOLUTE_PATH", f.path},
                     {u"AL_VER_STAMP", u"1"}});
    }
    const struct {
      long long id;
      const char16_t* name;
      const char16_t* folder;
    } tests[] = {{10, u"Deep one", u"5"}, {11, u"Deep two", u"5"}, {12, u"Top", u"4"}};
    for (const auto& t : tests) {
      store_.Insert(u"TEST", t.id, {{u"TS_NAME", t.name}, {u"TS_SUBJECT", t.folder}, {u"TS_TYPE", u"MANUAL"},
                                    {u"TS_STATUS", u"Ready"}, {u"TS_TEST_VER_STAMP", u"1"}});
    }
  }
  void TearDown() override {
    NewDefectForm::Instance().Forget();
    RevokeForms();
    EntityFamilies::TearDown();
  }
  // A fake form class answering for `class_id`, kept by its registration
  // until the test ends.
  void RegisterForm(const GUID& class_id, FormSeen& seen) {
    auto* factory = new FakeFormClass(seen);
    DWORD cookie = 0;
    const HRESULT hr = CoRegisterClassObject(class_id, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    factory->Release();
    ASSERT_EQ(hr, S_OK);
    cookies_.push_back(cookie);
  }
  void RevokeForms() {
    for (const DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    cookies_.clear();
  }

  std::vector<DWORD> cookies_;
};

// The ids a folder's content holds, after checking its shape.
std::vector<long> ContentIds(const VARIANT& content) {
  std::vector<long> ids;
  EXPECT_EQ(content.vt, VT_ARRAY | VT_I4);
  if (content.vt != (VT_ARRAY | VT_I4)) return ids;
  LONG low = -1, high = -2;
  EXPECT_EQ(SafeArrayGetLBound(content.parray, 1, &low), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(content.parray, 1, &high), S_OK);
  EXPECT_EQ(low, 0);
  for (LONG i = low; i <= high; ++i) {
    LONG id = 0;
    EXPECT_EQ(SafeArrayGetElement(content.parray, &i, &id), S_OK);
    ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST_F(OtherExports, WithoutAConnection) {
  ProcessState::Instance().SetServerVersion(1000);
  Buffer value;
  int32_t number = -5;
  EXPECT_EQ(QvAPI_GetTestName(7, value), 1);
  EXPECT_EQ(QvAPI_GetTestSubjectPathWithName(7, value), 1);
  EXPECT_EQ(QvAPI_AddStepToRunExEx(7, 51, "S", "Passed", "", "", 1, -100, -1.0, &number), 1);
  EXPECT_EQ(number, -5);
  EXPECT_TRUE(value.Untouched());
  // Nothing to send, nothing needed.
  EXPECT_EQ(QvAPI_FlushRunSteps(), 0);
  EXPECT_EQ(QvAPI_GetTSName("Sprint 0", value), 0);
  EXPECT_EQ(value.str(), "Sprint 0");
  QvVariant content;
  EXPECT_EQ(QvAPI_GetFolderContent(3, 0, &content), 2);
  EXPECT_EQ(content.vt, VT_NULL);
  EXPECT_FALSE(LastError().empty());
  // Reading whether a project is open fails without a connection.
  EXPECT_EQ(QvAPI_NewBugFieldValue("BG_SUMMARY", "x"), 71);
  EXPECT_FALSE(LastError().empty());
}

// Two values and the form: the component is made once, connected by
// reference, given both values with the formatting kept for the write, and
// shown; the server's version chooses its class, and a version without a
// component answers 71 with no text.
TEST_F(OtherExports, TheNewDefectFormIsMadeOnceAndShown) {
  const struct {
    long major;
    long minor;
    bool old_class;
  } cases[] = {{8, 0, false}, {10, 0, false}, {7, 2, true}, {7, 5, true}};
  for (const auto& c : cases) {
    FormSeen seen, other;
    RegisterForm(c.old_class ? kNewDefectFormClassOld : kNewDefectFormClass, seen);
    RegisterForm(c.old_class ? kNewDefectFormClass : kNewDefectFormClassOld, other);
    Hold(c.major, c.minor);
    PutProperty(ProcessState::Instance().HeldConnection().get(), u"IgnoreHtmlFormat", Variant::Bool(true));
    ASSERT_EQ(QvAPI_NewBugFieldValue("BG_SUMMARY", "Door sticks"), 0) << c.major << ": " << LastError();
    ASSERT_EQ(QvAPI_NewBugFieldValue("BG_PRIORITY", "2-Medium"), 0) << c.major << ": " << LastError();
    ASSERT_EQ(QvAPI_ShowNewBugForm(), 0) << c.major << ": " << LastError();
    EXPECT_EQ(seen.made, 1) << c.major;
    EXPECT_EQ(other.made, 0) << c.major;
    EXPECT_TRUE(seen.connectionByReference) << c.major;
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {{u"BG_SUMMARY", u"Door sticks"},
                                                                            {u"BG_PRIORITY", u"2-Medium"}};
    EXPECT_EQ(seen.values, expected) << c.major;
    EXPECT_EQ(seen.htmlIgnoredDuringWrite, (std::vector<bool>{false, false})) << c.major;
    EXPECT_TRUE(GetProperty(ProcessState::Instance().HeldConnection().get(), u"IgnoreHtmlFormat").AsBool());
    EXPECT_EQ(seen.shown, 1) << c.major;
    NewDefectForm::Instance().Forget();
    RevokeForms();
  }

  FormSeen seen;
  RegisterForm(kNewDefectFormClass, seen);
  RegisterForm(kNewDefectFormClassOld, seen);
  Hold(7, 1);
  EXPECT_EQ(QvAPI_NewBugFieldValue("BG_SUMMARY", "x"), 71);
  EXPECT_EQ(LastError(), "");
  EXPECT_EQ(QvAPI_ShowNewBugForm(), 71);
  EXPECT_EQ(LastError(), "");
  EXPECT_EQ(seen.made, 0);
}

// A value the form refuses answers 2 with the form's reason, and the
// connection's formatting flag is left as it was before the call.
TEST_F(OtherExports, ARefusedValueLeavesTheFormattingFlagAsItWas) {
  FormSeen seen;
  RegisterForm(kNewDefectFormClass, seen);
  Hold(10, 0);
  const CComPtr<IDispatch> held = ProcessState::Instance().HeldConnection();
  for (const bool ignored : {true, false}) {
    PutProperty(held.get(), u"IgnoreHtmlFormat", Variant::Bool(ignored));
    EXPECT_EQ(QvAPI_NewBugFieldValue("BG_NOT_ON_THE_FORM", "x"), 2) << ignored;
    EXPECT_NE(LastError(), "") << ignored;
    EXPECT_EQ(GetProperty(held.get(), u"IgnoreHtmlFormat").AsBool(), ignored);
  }
  EXPECT_TRUE(seen.values.empty());
}

// A component that cannot be made answers 71 with the reason, and is
// asked for again on the next call.
TEST_F(OtherExports, AFormThatCannotBeMadeIsTriedAgain) {
  Hold(10, 0);
  EXPECT_EQ(QvAPI_ShowNewBugForm(), 71);
  EXPECT_FALSE(LastError().empty());
  FormSeen seen;
  RegisterForm(kNewDefectFormClass, seen);
  ASSERT_EQ(QvAPI_ShowNewBugForm(), 0) << LastError();
  EXPECT_EQ(seen.made, 1);
  EXPECT_EQ(seen.shown, 1);
}

// A test's name, and its folder's path with it.
TEST_F(OtherExports, ATestsNameAndFullPath) {
  Hold(10, 0);
  Buffer value;
  ASSERT_EQ(QvAPI_GetTestName(7, value), 0) << LastError();
  EXPECT_EQ(value.str(), "Login");
  // The object model answers an unknown key with an error, not with an
  // empty item: the name cannot be read.
  Buffer none;
  EXPECT_EQ(QvAPI_GetTestName(99, none), 2);
  EXPECT_EQ(LastError(), "Error getting test name");
  EXPECT_TRUE(none.Untouched());
  ASSERT_EQ(QvAPI_GetTestSubjectPathWithName(10, value), 0) << LastError();
  EXPECT_EQ(value.str(), "Subject\\Parent\\Child\\Deep one");
}

// A test set's name from its text: the name itself, or the record's
// "test_set".
TEST_F(OtherExports, ATestSetsName) {
  const struct {
    const char* text;
    const char* name;
  } cases[] = {{"Sprint 0", "Sprint 0"},
               {"Root\\Nightly\\Sprint 0", "Root\\Nightly\\Sprint 0"},
               {"{test_set:Smoke,testcycle_id:12~3}", "Smoke"},
               {"{TEST_SET:\"O'Brien\"}", "O'Brien"}};
  for (const auto& c : cases) {
    Buffer name;
    ASSERT_EQ(QvAPI_GetTSName(c.text, name), 0) << c.text;
    EXPECT_EQ(name.str(), c.name) << c.text;
  }
}

// The tests of a folder, alone or with every folder below it. The project
// store answers no folder-path conditions: with the folders below, the
// condition the object model sends is what is checked.
TEST_F(OtherExports, TheTestsOfAFolder) {
  Hold(10, 0);
  const struct {
    int32_t folder;
    int32_t below;
    std::vector<long> ids;
    const char* condition;  // the folder-path condition sent; null: the folder's own list
  } cases[] = {{3, 0, {}, nullptr},
               {4, 0, {12}, nullptr},
               {5, 0, {10, 11}, nullptr},
               {4, 1, {}, "^Subject\\Parent^"},
               {5, 1, {}, "^Subject\\Parent\\Child^"}};
  for (const auto& c : cases) {
    QvVariant content;
    const std::size_t from = gateway_.Log().Size();
    ASSERT_EQ(QvAPI_GetFolderContent(c.folder, c.below, &content), 0) << c.folder << ": " << LastError();
    // Copied rather than cast: the optimiser may assume the two types never
    // share storage.
    VARIANT raw;
    static_assert(sizeof raw == sizeof content);
    std::memcpy(&raw, &content, sizeof raw);
    EXPECT_EQ(ContentIds(raw), c.ids) << c.folder << " " << c.below;
    VariantClear(&raw);
    if (!c.condition) continue;
    bool sent = false;
    const auto requests = gateway_.Log().Requests();
    for (std::size_t i = from; i < requests.size(); ++i) {
      sent = sent || (requests[i].Function() == u"GetTestValue" &&
                      requests[i].body.find(c.condition) != std::string::npos &&
                      requests[i].body.find("LogicalFilter:") != std::string::npos &&
                      requests[i].body.find("ColumnName:TS_SUBJECT") != std::string::npos);
    }
    EXPECT_TRUE(sent) << c.condition;
  }
}

}  // namespace
}  // namespace qv::flatapi
