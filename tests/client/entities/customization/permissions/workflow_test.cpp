// The workflow state: its two script flags, the touched mark, its change
// text, the reset before every foreground answer, and the sessions'
// workflow mode it decides.
#include <gtest/gtest.h>

#include "client/core/records/frec.h"
#include "client/entities/customization/customization_service.h"
#include "client/entities/customization/permissions/workflow.h"
#include "client/entities/customization/permissions/workflow_mode.h"
#include "client/idl/customization_modules.h"
#include "tests/client/entities/customization/permissions/permissions_fixture.h"

namespace {

using qv::testing::LoadedCustomization;
using qv::testing::PermissionMakers;
using qv::testing::PermissionSession;

// Works on one loaded customization whose workflow section is reached in two ways: as a script
// object with a face for the flags and one for the touched mark, and as the section itself, which
// tells whether there is anything to send and writes it as text. A flag put on the first side is
// then checked on the second. The last test carries the same state one step further, into a
// session that has this customization open, where a put flag turns the answer about workflow mode.
class Workflow : public ::testing::Test {
 protected:
  Workflow() {
    CComPtr<IDispatch> object;
    // A constructor cannot use the ASSERT macros, so a failure here only records itself and leaves
    // the pointers null. That is why tests assert flags_ or touch_ before they call through them.
    EXPECT_EQ(customization_.core->GetSection(u"Workflow", u"Customization Workflow", &object), S_OK);
    if (object) {
      object->QueryInterface(IID_ICustomizationWorkflow, reinterpret_cast<void**>(&flags_));
      object->QueryInterface(IID_ICustomizationWorkflow_Touch, reinterpret_cast<void**>(&touch_));
    }
  }
  std::shared_ptr<qv::customization::CCustomizationSection> Section() {
    return customization_.core->SectionObject(u"Workflow");
  }
  bool Touched() {
    VARIANT_BOOL touched = VARIANT_FALSE;
    EXPECT_EQ(touch_->get_IsTouched(&touched), S_OK);
    return touched != VARIANT_FALSE;
  }
  bool Changed() {
    VARIANT_BOOL changed = VARIANT_FALSE;
    EXPECT_EQ(Section()->IsChanged(&changed), S_OK);
    return changed != VARIANT_FALSE;
  }

  // The order of these members matters: customization_ is built from server_ and session_.link, so
  // both have to be declared before it, and they outlive it on destruction.
  PermissionMakers makers_;
  PermissionSession session_{{u"alice", u"1", false}};
  qv::gateway::CustomizationServer server_;
  LoadedCustomization customization_{server_, session_.link, LoadedCustomization::Made::kWithService};
  CComPtr<ICustomizationWorkflow> flags_;
  CComPtr<ICustomizationWorkflow_Touch> touch_;
};

TEST_F(Workflow, FlagsTouchAndChangeText) {
  ASSERT_TRUE(flags_ && touch_);
  EXPECT_FALSE(Touched());
  EXPECT_FALSE(Changed());
  CBstr text;
  ASSERT_EQ(Section()->GetChanges(text), S_OK);
  EXPECT_EQ(text.Str(), u"");

  // True and then false: touched stays, nothing to send.
  ASSERT_EQ(flags_->put_TemplateScriptsUpdated(VARIANT_TRUE), S_OK);
  ASSERT_EQ(flags_->put_TemplateScriptsUpdated(VARIANT_FALSE), S_OK);
  EXPECT_TRUE(Touched());
  EXPECT_FALSE(Changed());

  // Only VARIANT_TRUE counts as set.
  ASSERT_EQ(flags_->put_ProjectScriptsUpdated(1), S_OK);
  // VARIANT_TRUE is -1, so the 1 put above is nonzero and still does not set the flag.
  EXPECT_FALSE(Changed());
  ASSERT_EQ(flags_->put_ProjectScriptsUpdated(VARIANT_TRUE), S_OK);
  EXPECT_TRUE(Changed());
  ASSERT_EQ(Section()->GetChanges(text), S_OK);
  // The change text carries both flags, not just the one that was set, so the untouched-looking
  // template flag is sent as N.
  CFrec record(text);
  ASSERT_EQ(record.ReadRecord(), 1);
  ASSERT_EQ(record.GetCount(), 2);
  EXPECT_EQ(record.GetNameAt(0).Str(), u"WF_PROJECT_SCRIPTS_UPDATED");
  EXPECT_EQ(record.GetValueAt(0).Str(), u"Y");
  EXPECT_EQ(record.GetNameAt(1).Str(), u"WF_TEMPLATE_SCRIPTS_UPDATED");
  EXPECT_EQ(record.GetValueAt(1).Str(), u"N");
}

TEST_F(Workflow, AForegroundLoadClearsTheFlags) {
  ASSERT_TRUE(flags_);
  ASSERT_EQ(flags_->put_ProjectScriptsUpdated(VARIANT_TRUE), S_OK);
  ASSERT_EQ(customization_.core->Load(), S_OK);
  // Starts as true, so the check below fails if the getter writes nothing.
  VARIANT_BOOL flag = VARIANT_TRUE;
  flags_->get_ProjectScriptsUpdated(&flag);
  EXPECT_EQ(flag, VARIANT_FALSE);
  // The load resets the flag but not the touched mark.
  EXPECT_TRUE(Touched());
}

// The history and related data of the answerer installed before.
class Before final : public IEntitySubsystems {
 public:
  HRESULT CreateHistory(const CRemApiLinkXPtr&, const CBstr& table, const CBstr&, IDispatch** history) override {
    *history = nullptr;
    lastTable = table.Str();
    // S_FALSE is a success code that differs from the usual S_OK, so a test can recognise it when
    // the wrapper passes it on.
    return S_FALSE;
  }
  HRESULT RelatedData(CProjectData&, const CBstr&, LONG code, CBstr& text) override {
    text = CBstr(u"related");
    return code == 7 ? S_OK : E_NOTIMPL;
  }
  // Constantly true, so a false from the wrapper shows that it decides the mode itself and does
  // not pass this answer on.
  bool WorkflowMode(const CRemApiLinkXPtr&) override { return true; }
  std::u16string lastTable;
};

TEST_F(Workflow, TheSessionsWorkflowModeFollowsTheTouchedWorkflow) {
  // The project store of the session holds this customization.
  auto before = std::make_shared<Before>();
  qv::customization::CWorkflowModeSubsystems mode(before);
  ASSERT_TRUE(flags_);
  ASSERT_NO_FATAL_FAILURE(session_.OpenCustomization(customization_.service));
  // The customization is open in the session but no flag has been put yet, so opening alone does
  // not switch the mode on.
  EXPECT_FALSE(mode.WorkflowMode(session_.link));
  ASSERT_EQ(flags_->put_ProjectScriptsUpdated(VARIANT_TRUE), S_OK);
  EXPECT_TRUE(mode.WorkflowMode(session_.link));
  // A link without a session is in no workflow.
  EXPECT_FALSE(mode.WorkflowMode(CRemApiLinkXPtr()));

  IDispatch* history = reinterpret_cast<IDispatch*>(0x1);
  // History is not the wrapper's own business: the call reaches the earlier answerer with its
  // table name, and its result comes back unchanged.
  EXPECT_EQ(mode.CreateHistory(session_.link, CBstr(u"BUG"), CBstr(), &history), S_FALSE);
  EXPECT_EQ(before->lastTable, u"BUG");
}

}  // namespace
