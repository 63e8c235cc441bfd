#pragma once
// The tests of the sample project at the loopback gateway with version
// control: the project keeps versions, the TEST table is served as a
// versioned table with the tests' version-control information, each test
// has its first version (1, "Created", by alice), and the version control
// is installed. Alice (group 3) may change a test's name; the force undo
// right is given by GrantForceUndo.
#include <string>

#include "client/core/permissions/group_gates.h"
#include "client/entities/libraries/version_control/install.h"
#include "client/framework/types/object_type_manager.h"
#include "client/idl/versions.h"
#include "tests/client/entities/test_plan/tests/tests_fixture.h"
#include "tests/gateway/entity_requests/entity_requests.h"

namespace qv::testing {

class VersionControlAtTheGateway : public TestsAtTheGateway {
 protected:
  static constexpr LONG kAlicesGroup = 3;

  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = TestsAtTheGateway::FieldRows();
    const Properties system = {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
    for (const char16_t* column : {u"TS_NAME", u"TS_VC_CHECKOUT_USER_NAME", u"TS_VC_STATUS", u"TEST_VCS_INFO",
                                   u"TS_VC_CHECKIN_COMMENTS", u"TS_VC_CHECKIN_DATE", u"TS_VC_CHECKIN_TIME"}) {
      rows.push_back(Field(column, u"TEST", system));
    }
    return rows;
  }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TestsAtTheGateway::SetUp());
    requests_->ServeVersionControl(gateway_, {{u"TEST", u"TS_VC_VERSION_NUMBER", u"TS_VC_CHECKOUT_USER_NAME",
                                               u"TS_SUBJECT", u"TS_VC_STATUS", u"TEST_VCS_INFO"}});
    for (const long long id : {1, 2, 3}) {
      requests_->AddVersion({u"TEST", id, 1, u"Created", u"alice", {}, {}, {}});
      requests_->SetCheckedOutBy(u"TEST", id, u"");
    }
    customization_->userGroups[u"alice"] = {kAlicesGroup};
    customization_->fields[{u"TEST", u"TS_NAME"}] = FakeField{{kAlicesGroup}, {}};
    customization_->actions[u"ac_force_undo_checkout"];
    RefPtr<CProjectData> project;
    ASSERT_EQ(FindProjectDataOfSession(connectionObject_->Link(), project), S_OK);
    project->VCS = true;
    previousTypes_ = SetObjectTypeTable(&CObjectTypeManager::Instance());
    InstallVersionControl();
  }
  void TearDown() override {
    RemoveVersionControl();
    SetObjectTypeTable(previousTypes_);
    TestsAtTheGateway::TearDown();
  }

  // The right as the customization tells the client and as the server
  // holds it.
  void GrantForceUndo() {
    customization_->actions[u"ac_force_undo_checkout"].permitted = {kAlicesGroup};
    requests_->SetForceUndoPermitted(true);
  }

  // The test's version control through its VCS property.
  CComPtr<IVCS2> VcsOf(LONG id) {
    CComPtr<ITest3> test = TestOf(Tests(-1).get(), id);
    if (!test) return {};
    // The entity may be kept from an earlier read: the state is the server's.
    EXPECT_TRUE(SUCCEEDED(test->Refresh()));
    CComPtr<IDispatch> object;
    EXPECT_EQ(test->get_VCS(&object), S_OK);
    CComPtr<IVCS2> vcs;
    if (object) object->QueryInterface(IVCS2::kIid, reinterpret_cast<void**>(&vcs));
    return vcs;
  }
  std::size_t SentCount(std::u16string_view function) { return Sent(function).size(); }

  IObjectTypeTable* previousTypes_ = nullptr;
};

// A BSTR that lives for the statement.
class Text {
 public:
  explicit Text(std::u16string_view text) : text_(qv::AllocBstr(text)) {}
  ~Text() { SysFreeString(text_); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  operator BSTR() const { return text_; }

 private:
  BSTR text_;
};

inline std::u16string Taken(BSTR text) {
  std::u16string result(qv::BstrView(text));
  SysFreeString(text);
  return result;
}

}  // namespace qv::testing
