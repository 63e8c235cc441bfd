// The workflow's script objects as a script reaches them through the
// engine's registration table: field lookups by name, label and position,
// the null objects, the actions of two workflow lists in a real window,
// their permissions and runs, and the table's own errors.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "flatapi/call_log/call_log.h"
#include "flatapi/field_metadata/rw_field_metadata.h"
#include "flatapi/workflow_script/global_workflow.h"
#include "flatapi/workflow_script/script_registration.h"
#include "platform/text/utf.h"
#include "shared/settings/transport_registry.h"
#include "client/core/text/cbstr.h"
#include "tests/client/support/registry_sandbox.h"
#include "tests/client/support/scripted_object.h"
#include "tests/shared/log/log_files.h"
#include "tests/shared/temp_folder.h"

namespace qv::flatapi {
namespace {

// Fixture that joins a script host, a data provider with three computed fields and the wrapped
// field collection, so that a test reaches the fields the way a script does. host_ is declared
// before workflow_, which is built on it and takes class registrations back when it is destroyed,
// so the host has to outlive it.
class WorkflowScript : public ::testing::Test {
 protected:
  WorkflowScript() : provider_(std::make_unique<TRWFieldsMetaData>()), workflow_(host_) {
    workflow_.Initialize();
    // Three fields computed by the form: each answers its own name as value.
    std::vector<TCalcFieldInfo> fields;
    for (const char* name : {"BG_SUMMARY", "BG_STATUS", "BG_SEVERITY"}) {
      TCalcFieldInfo info;
      info.Name = name;
      info.Label = std::string("Label of ") + name;
      // The getter receives the metadata of the field being read, so one lambda without captures
      // serves the three fields and the value tells which field answered.
      info.OnGetValue = [](TQvDataProvider*, IDispatch*, Variant& value, TQvFieldMetaData& metadata) {
        value = Variant::Text(metadata.Name());
      };
      fields.push_back(info);
    }
    provider_.MetaData().AddCalculated(fields);
    // The entity on screen: the computed fields only need one to stand on.
    entity_ = new qv::testing::ScriptedObject();
    provider_.SetCurrentEntity(entity_.get());
    for (int i = 0; i < provider_.MetaData().Count(); ++i) provider_.MetaData().Items(i)->SetProvider(&provider_);
    fields_.Fill();
    fieldsValue_ = host_.WrapObject(&fields_, kScriptFieldsClass);
  }

  std::string NameOf(const ScriptValue& field) { return host_.Get(field, "FieldName").value.AsText(); }

  TScriptHost host_;
  CComPtr<IDispatch> entity_;
  TQvDataProvider provider_;
  TGlobalWorkflow workflow_;
  TScriptFields fields_{&provider_};
  ScriptValue fieldsValue_;
};

TEST_F(WorkflowScript, FieldsAreFoundByPositionNameAndLabel) {
  EXPECT_EQ(host_.Get(fieldsValue_, "Count").value.AsInt(), 3);
  struct Case {
    long position;
    const char* name;  // empty: the null field
  };
  // Positions past the end wrap around by the count: 4 becomes 4 % 3 = 1, the second field, and 3
  // becomes 0, the first. Negative positions do not wrap and give the null field.
  for (const Case c : {Case{0, "BG_SUMMARY"}, Case{4, "BG_STATUS"}, Case{3, "BG_SUMMARY"}, Case{-1, ""},
                       Case{2, "BG_SEVERITY"}, Case{-4, ""}}) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(NameOf(host_.Get(fieldsValue_, "FieldById", Variant::Int(c.position))), c.name);
  }
  struct ByName {
    const char* asked;
    const char* found;
  };
  // Names and labels match in any case, and an unknown text gives the null field instead of an
  // error.
  for (const ByName c : {ByName{"bg_status", "BG_STATUS"}, ByName{"Label of BG_SEVERITY", "BG_SEVERITY"},
                         ByName{"LABEL OF bg_summary", "BG_SUMMARY"}, ByName{"BG_NOTHING", ""}}) {
    SCOPED_TRACE(c.asked);
    // "Field" is the collection's default property.
    EXPECT_EQ(NameOf(host_.GetDefault(fieldsValue_, Variant::Text(c.asked))), c.found);
  }
  EXPECT_EQ(host_.Get(host_.Get(fieldsValue_, "Field", Variant::Text("BG_STATUS")), "Value").value.AsText(),
            "BG_STATUS");
}

TEST_F(WorkflowScript, TheNullFieldAndFieldsWithoutEntityIgnoreWrites) {
  // A failed lookup yields a usable object with empty and false answers, so a script can read and
  // write it without checking first.
  const ScriptValue none = host_.Get(fieldsValue_, "Field", Variant::Text("no such field"));
  EXPECT_EQ(host_.Get(none, "FieldLabel").value.AsText(), "");
  EXPECT_TRUE(host_.Get(none, "IsNull").value.AsBool());
  EXPECT_FALSE(host_.Get(none, "IsVisible").value.AsBool());
  ScriptValue written;
  written.value = Variant::Text("changed");
  EXPECT_NO_THROW(host_.Set(none, "Value", written));
  EXPECT_TRUE(host_.Get(none, "IsNull").value.AsBool());

  // A computed field is none of the object model's fields: its required,
  // visible and read-only states stay as they are.
  const ScriptValue status = host_.Get(fieldsValue_, "Field", Variant::Text("BG_STATUS"));
  // The current states are read first and their opposites written, so the test holds whatever a
  // computed field starts with.
  const bool required = host_.Get(status, "IsRequired").value.AsBool();
  const bool visible = host_.Get(status, "IsVisible").value.AsBool();
  ScriptValue flip;
  flip.value = Variant::Bool(!required);
  host_.Set(status, "IsRequired", flip);
  flip.value = Variant::Bool(!visible);
  host_.Set(status, "IsVisible", flip);
  EXPECT_EQ(host_.Get(status, "IsRequired").value.AsBool(), required);
  EXPECT_EQ(host_.Get(status, "IsVisible").value.AsBool(), visible);
  EXPECT_FALSE(host_.Get(status, "IsNull").value.AsBool());

  // The page and view order of a form's field are its own.
  ScriptValue page;
  page.value = Variant::Int(2);
  host_.Set(status, "PageNo", page);
  // A negative page is ignored without an error, so the 2 written before it stays.
  page.value = Variant::Int(-5);
  host_.Set(status, "PageNo", page);
  EXPECT_EQ(host_.Get(status, "PageNo").value.AsInt(), 2);
}

TEST_F(WorkflowScript, TheTableRefusesWhatNoClassRegistered) {
  const ScriptValue field = host_.Get(fieldsValue_, "FieldById", Variant::Int(0));
  ScriptValue value;
  value.value = Variant::Text("x");
  EXPECT_THROW(host_.Get(field, "NoSuchMember"), EScriptError);
  EXPECT_THROW(host_.Set(field, "FieldName", value), EScriptError);
  // Field has to be told which field is meant; without an index it is an error, not the null
  // field.
  EXPECT_THROW(host_.Get(fieldsValue_, "Field"), EScriptError);
  // value holds plain text and no object, so there is no class in which FieldName could be looked
  // up.
  EXPECT_THROW(host_.Get(value, "FieldName"), EScriptError);
  EXPECT_THROW(host_.RegisterProperty(kScriptFieldsClass, "Other", 1, nullptr, nullptr, true), EScriptError);
  EXPECT_THROW(host_.RegisterProperty("TUnknown", "Other", 0, nullptr, nullptr, false), EScriptError);
  EXPECT_THROW(host_.Call(host_.WrapObject(&NullScriptUser(), kScriptUserClass), "Execute"), EScriptError);

  TScriptUser user;
  const ScriptValue userValue = host_.WrapObject(&user, kScriptUserClass);
  EXPECT_EQ(host_.Get(userValue, "UserName").value.AsText(), "");
  EXPECT_FALSE(host_.Get(userValue, "IsInGroup", Variant::Text("admin")).value.AsBool());
  TScriptLists lists;
  // An unknown list name yields a null interface and no script error, unlike an unknown action
  // name in the tests below.
  EXPECT_EQ(TScriptHost::TakeInterface(
                host_.GetDefault(host_.WrapObject(&lists, kScriptListsClass), Variant::Text("Severity"))),
            nullptr);
}

// Two workflow lists in a window whose menu, tool bar and a button show
// the same-named action of each.
class WorkflowActions : public WorkflowScript {
 protected:
  // window_ is declared before the lists that take its address and is destroyed after them. The
  // action list is wrapped last, when both lists hold their actions.
  WorkflowActions() : first_(&window_), second_(&window_) {
    auto* central = new QWidget(&window_);
    auto* layout = new QVBoxLayout(central);
    window_.setCentralWidget(central);
    QMenu* menu = window_.menuBar()->addMenu("&Defect");
    QToolBar* bar = window_.addToolBar("Workflow");
    for (auto [list, prefix] : {std::pair{&first_, "first"}, std::pair{&second_, "second"}}) {
      auto* action = new TQvAction(&window_);
      // The object name is the key of a script's lookup. Both lists get the same one, so a lookup
      // has to choose between them; the text plays no part in it.
      action->setObjectName("Approve");
      action->setText(QString(prefix) + " approve");
      list->Add(action);
      menu->addAction(action);
      bar->addAction(action);
      auto* button = new QToolButton(central);
      button->setDefaultAction(action);
      layout->addWidget(button);
      approve_.push_back(action);
      buttons_.push_back(button);
    }
    plain_ = new QAction("Close", &window_);
    plain_->setObjectName("Close");
    first_.Add(plain_);
    window_.show();
    // The order matters: of two actions with one name, the lookup returns the one from the list
    // added last, here second_.
    actions_.AddList(&first_);
    actions_.AddList(&second_);
    actionsValue_ = host_.WrapObject(&actions_, kScriptActionListClass);
  }

  QMainWindow window_;
  TQvWFActionList first_;
  TQvWFActionList second_;
  // Index 0 belongs to first_ and index 1 to second_, here and in buttons_.
  std::vector<TQvAction*> approve_;
  std::vector<QToolButton*> buttons_;
  QAction* plain_ = nullptr;
  TScriptActionList actions_;
  ScriptValue actionsValue_;
};

TEST_F(WorkflowActions, TheLaterListWinsAndAnUnknownNameIsAScriptError) {
  const ScriptValue action = host_.GetDefault(actionsValue_, Variant::Text("Approve"));
  EXPECT_EQ(actions_.Action("Approve").Action(), approve_[1]);
  EXPECT_EQ(static_cast<TScriptAction*>(action.object)->Action(), approve_[1]);
  // Names are compared with case.
  for (const char* name : {"x", "approve"}) {
    try {
      host_.Get(actionsValue_, "Action", Variant::Text(name));
      ADD_FAILURE() << name;
    } catch (const qv::shared::Exception& e) {
      EXPECT_EQ(std::string(e.what()), "\"" + std::string(name) + "\" is not a valid action.");
    }
  }
  // One action object serves every lookup: a kept one follows the last.
  host_.Get(actionsValue_, "Action", Variant::Text("Close"));
  // action was fetched for Approve and now stands for Close, so code that needs two actions has to
  // finish with one before it looks up the other.
  EXPECT_EQ(static_cast<TScriptAction*>(action.object)->Action(), plain_);
}

TEST_F(WorkflowActions, EnabledFalseDisablesTheButtonsAndMenuEntriesOfTheAction) {
  const ScriptValue action = host_.Get(actionsValue_, "Action", Variant::Text("Approve"));
  ScriptValue off;
  off.value = Variant::Bool(false);
  // The script's Enabled reaches both the workflow state and the QAction's own state, which is why
  // the button, the tool bar's widget and the menu entry go off together.
  host_.Set(action, "Enabled", off);
  EXPECT_FALSE(host_.Get(action, "Enabled").value.AsBool());
  EXPECT_FALSE(approve_[1]->WorkflowEnabled());
  EXPECT_FALSE(buttons_[1]->isEnabled());
  EXPECT_FALSE(window_.findChild<QToolBar*>()->widgetForAction(approve_[1])->isEnabled());
  EXPECT_FALSE(approve_[1]->isEnabled());  // its menu entry
  // The other list's action keeps its controls.
  EXPECT_TRUE(buttons_[0]->isEnabled());
  EXPECT_TRUE(approve_[0]->isEnabled());
  // The workflow state alone leaves the action's own state to the form.
  approve_[0]->SetWorkflowEnabled(false);
  EXPECT_FALSE(buttons_[0]->isEnabled());
  EXPECT_TRUE(approve_[0]->isEnabled());

  ScriptValue on;
  on.value = Variant::Bool(true);
  host_.Set(action, "Checked", on);
  EXPECT_TRUE(approve_[1]->isChecked());
  host_.Set(action, "Visible", off);
  EXPECT_FALSE(approve_[1]->isVisible());
}

TEST_F(WorkflowActions, ExecuteAsksTheWorkflowListFirst) {
  int runs = 0;
  approve_[1]->OnExecute = [&runs](TQvAction&) { ++runs; };
  std::vector<int> changes;
  second_.OnActionChange = [&changes](QAction*, int change) { changes.push_back(change); };
  const ScriptValue action = host_.Get(actionsValue_, "Action", Variant::Text("Approve"));
  struct Case {
    const char* name;
    bool allow;
    int runsAfter;
  };
  // runs is not reset between the cases, so runsAfter is a running total: 0 after the refusal, 1
  // after the allowed run.
  for (const Case c : {Case{"refused", false, 0}, Case{"allowed", true, 1}}) {
    SCOPED_TRACE(c.name);
    // The hook holds a reference to c, which lives for one turn of the loop, so a new hook is set
    // on every turn.
    second_.OnCanExecuteAction = [&c](QAction*) { return c.allow; };
    // A refused run counts as handled: the script does not try another way.
    EXPECT_TRUE(host_.Call(action, "Execute").value.AsBool());
    EXPECT_EQ(runs, c.runsAfter);
  }
  approve_[1]->SetWorkflowEnabled(false);
  EXPECT_FALSE(changes.empty());
}

TEST_F(WorkflowActions, APermissionThatCannotBeReadLeavesTheActionDisabled) {
  qv::testing::RegistrySandbox registry;
  TempFolder logs;
  // Sends the call log to the temporary folder. ASSERT ends the test on failure, because the check
  // of the logged text below depends on both values.
  ASSERT_TRUE(qv::shared::WriteProductRegValue(u"QV_CLNT_DEBUG", u"MASK", u"ALL"));
  ASSERT_TRUE(qv::shared::WriteProductRegValue(u"QV_CLNT_DEBUG", u"PATH", qv::text::Utf8ToUtf16(logs.path())));
  auto* permissions = new qv::testing::ScriptedObject();
  bool fails = true;
  bool granted = true;
  // fails and granted are captured by reference, so the test changes the answer later by setting
  // them, without replacing the member.
  permissions->members[u"ActionEnabled"] = [&](const std::vector<VARIANT>& args, VARIANT* result) -> HRESULT {
    EXPECT_EQ(args.size(), 2u);
    if (args.size() == 2) {
      EXPECT_EQ(args[1].vt, VT_NULL);
    }
    if (fails) return E_FAIL;
    result->vt = VT_BOOL;
    // A VARIANT's true is -1, not 1, so the bool is mapped explicitly.
    result->boolVal = granted ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  };
  second_.PermissionObject = permissions;
  TQvAction* action = approve_[1];
  action->PermissionName = "ac_approve_defect";

  // The failed call does not throw out of RefreshPermission; it counts as a refusal and leaves its
  // trace in the log.
  action->RefreshPermission();
  EXPECT_FALSE(action->WorkflowEnabled());
  EXPECT_FALSE(buttons_[1]->isEnabled());
  CloseCallLog();
  std::string logged;
  for (const std::string& file : LogFiles(logs.path())) {
    for (const std::string& line : LinesOf(file)) logged += line + "\n";
  }
  EXPECT_NE(logged.find("ActionEnabled(&quot;ac_approve_defect&quot;) failed"), std::string::npos) << logged;

  struct Case {
    bool granted;
    bool hookSays;  // OnGetEnabled's answer; the grant when it keeps it
    bool hook;
    bool enabled;
  };
  fails = false;
  // Without a hook the grant decides. With one the hook has the last word in both directions: a
  // grant turns into false in the third case, and a refusal into true in the fourth.
  for (const Case c : {Case{true, false, false, true}, Case{false, false, false, false}, Case{true, false, true, false},
                       Case{false, true, true, true}}) {
    granted = c.granted;
    // A hook left from the previous case would answer for this one and refer to a c that is gone.
    action->OnGetEnabled = nullptr;
    if (c.hook) action->OnGetEnabled = [&c](TQvAction&, bool& enabled) { enabled = c.hookSays; };
    action->RefreshPermission();
    EXPECT_EQ(action->WorkflowEnabled(), c.enabled) << c.granted << c.hook;
    EXPECT_EQ(buttons_[1]->isEnabled(), c.enabled);
  }
}

TEST(GlobalWorkflow, RegistersTheClassesAndFreesItsObjectsLastFirst) {
  TScriptHost host;
  std::vector<int> freed;
  // Writes its id to freed on destruction, so the vector records the order in which the workflow
  // lets go of its objects. The vector is declared outside the inner scope and is still there when
  // the destructor runs.
  struct Kept : TGlobalWorkflow::Object {
    Kept(std::vector<int>& freed, int id) : freed_(freed), id_(id) {}
    ~Kept() override { freed_.push_back(id_); }
    std::vector<int>& freed_;
    int id_;
  };
  {
    TGlobalWorkflow workflow(host);
    workflow.Initialize();
    for (const char* name : {kScriptListsClass, kScriptFieldClass, kScriptFieldsClass, kScriptUserClass,
                             kScriptActionClass, kScriptActionListClass}) {
      EXPECT_TRUE(host.IsRegistered(name)) << name;
    }
    // Kept as 1 then 2, freed as 2 then 1: a later object may thus refer to an earlier one up to
    // its own destruction.
    workflow.Keep(std::make_unique<Kept>(freed, 1));
    workflow.Keep(std::make_unique<Kept>(freed, 2));
  }
  EXPECT_EQ(freed, (std::vector<int>{2, 1}));
  EXPECT_FALSE(host.IsRegistered(kScriptFieldClass));
}

}  // namespace
}  // namespace qv::flatapi
