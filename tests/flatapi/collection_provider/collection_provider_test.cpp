// The collection data provider end to end: a connection component opens
// the sample project over the real object model and the loopback gateway,
// a defect provider loads the defect fields and edits, posts, cancels and
// closes defects, and the project store shows what reached the server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "flatapi/collection_provider/collection_provider.h"
#include "flatapi/collection_provider/collection_types.h"
#include "flatapi/connection_component/qv_connection.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/workflow_script/global_workflow.h"
#include "flatapi/workflow_script/script_registration.h"
#include "platform/system/fake_clock.h"
#include "platform/text/utf.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/gateway/sample_project/sample_defects.h"
#include "tests/shared/ui/harness/screenshot.h"
#include "tests/shared/ui/modal_script.h"

namespace qv::flatapi {
namespace {

using qv::text::Utf16ToUtf8;

// The form that owns the provider: counts the fields-loaded messages.
class Form : public QWidget {
 public:
  // Public, so that a test can read it once the pending events have run.
  int loadedMessages = 0;

 protected:
  // Qt hands over the type as QEvent::Type while the message is a plain number, hence the cast.
  // Returning true marks the message as handled; other events go on to QWidget, without which the
  // window would neither show nor paint.
  bool event(QEvent* e) override {
    if (static_cast<int>(e->type()) == kFieldsLoadedMessage) {
      ++loadedMessages;
      return true;
    }
    return QWidget::event(e);
  }
};

// Writes down what the provider tells its observers, so that a test can compare the whole sequence
// and not just the last state.
class StateRecorder : public TQvCollectionObserver {
 public:
  // The new state is asked from the provider during the call, so an entry such as "1>2" also shows
  // that the provider had already changed state when it told its observers.
  void StateChanged(TQvDataProvider& provider, int oldState) override {
    states.push_back(std::to_string(oldState) + ">" + std::to_string(provider.EditState()));
  }
  void BeforePostOrCancel(TQvDataProvider&) override { ++beforePost; }
  void FieldsReloaded(TQvDataProvider&) override { ++reloaded; }
  std::vector<std::string> states;
  int beforePost = 0;
  int reloaded = 0;
};

// A provider whose application is shutting down.
class ClosingProvider : public TQvWFCollectionProvider {
 public:
  using TQvWFCollectionProvider::TQvWFCollectionProvider;

 protected:
  // Puts Post on its shutdown path while the test's own application keeps running.
  bool ApplicationClosing() const override { return true; }
};

// Holds an open connection component on the sample project, and helpers that look at the same
// defect from the server's side. A test checks the provider against the store, not against the
// provider's own copy of the values.
class DefectProvider : public qv::testing::ConnectionSession {
 protected:
  void SetUp() override {
    component_.SetServerName(Utf16ToUtf8(ServerUrl()));
    // The project is named by domain and project, joined with a dot.
    component_.SetDBName(Utf16ToUtf8(gateway::SampleProject::kDomain) + "." +
                         Utf16ToUtf8(gateway::SampleProject::kProject));
    component_.SetUserName(Utf16ToUtf8(gateway::SampleProject::Account().user));
    component_.SetPassword(Utf16ToUtf8(gateway::SampleProject::Account().password));
    component_.Connect();
    // A fatal failure in SetUp keeps the test body from running, so the tests can count on an open
    // project.
    ASSERT_TRUE(component_.Connected());
  }

  // The provider on the project's defects, standing on the first one.
  void StandOnFirstDefect(TQvWFCollectionProvider& provider) {
    provider.SetCollectionType(tdctBugs);
    // The type is already set when the connection arrives, so the provider has both things it
    // needs to find a factory, which the next line requires.
    provider.SetConnection(&component_);
    ASSERT_NE(provider.Factory(), nullptr);
    // The factory and its list are reached by late binding, as a script would do it: IDispatch for
    // the call, then IList from the answer, which is what the item source takes.
    CComPtr<IDispatch> factory;
    ASSERT_EQ(provider.Factory()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&factory)), S_OK);
    const Variant list = CallMethod(factory.get(), u"NewList", {Variant::Text("")});
    CComPtr<IList> items;
    ASSERT_EQ(list.AsObject()->QueryInterface(IList::kIid, reinterpret_cast<void**>(&items)), S_OK);
    provider.ItemSource().SetList(items.get());
    provider.SetCurrentIndex(1);
    ASSERT_TRUE(provider.CurrentEntity());
    // Kept for StoredSummary and Locked, so that they ask the store about the very defect the
    // provider stands on.
    defectId_ = GetProperty(provider.CurrentEntity().get(), u"ID").AsInt();
  }

  // Runs the statement in the gateway's store and returns the first column of the first row. No
  // row gives an empty text, just as an empty column does, so a caller that needs a real value has
  // to check for that.
  std::u16string Stored(const std::u16string& sql) {
    std::u16string text;
    defects_.Update([&](gateway::ProjectStore& store) {
      const auto answer = store.RunStatement(sql);
      if (!answer.rows.empty() && !answer.rows[0].empty()) text = answer.rows[0][0];
    });
    return text;
  }
  // Needs StandOnFirstDefect first: until then defectId_ is 0. It reads the table itself, so an
  // edit that has not been posted does not show here.
  std::string StoredSummary() {
    return Utf16ToUtf8(Stored(u"SELECT BG_SUMMARY FROM BUG WHERE BG_BUG_ID = " + qv::text::Utf8ToUtf16(std::to_string(defectId_))));
  }
  // True for a lock held by whichever user; the store is asked, not the provider.
  bool Locked() {
    bool locked = false;
    defects_.Update([&](gateway::ProjectStore& store) { locked = store.LockOf(u"BUG", defectId_).has_value(); });
    return locked;
  }
  // Names of the functions called from request number `from` on; requests that carry no call are
  // passed over. A multiset ignores the order but keeps repeats, so a second ObjectUnlock would
  // not go unnoticed.
  std::multiset<std::u16string> FunctionsSince(std::size_t from) {
    std::multiset<std::u16string> names;
    const auto requests = gateway_.Log().Requests();
    for (std::size_t i = from; i < requests.size(); ++i)
      if (requests[i].call) names.insert(requests[i].call->function);
    return names;
  }
  // Taken before the step under test and given to FunctionsSince afterwards as its starting point.
  std::size_t RequestCount() { return gateway_.Log().Requests().size(); }
  // Leaves the provider in the editing state with a change that is not yet posted. The lower-case
  // name also shows that FieldByName finds BG_SUMMARY whatever the case.
  void EditSummary(TQvWFCollectionProvider& provider, const char* text) {
    provider.BeginEdit();
    ASSERT_EQ(provider.EditState(), TQvDataProvider::kEditing);
    TQvFieldMetaData* summary = provider.FieldByName("bg_summary");
    ASSERT_NE(summary, nullptr);
    ASSERT_TRUE(summary->SetValue(Variant::Text(text)));
  }

  // The order matters: gateway_ belongs to the base class and so exists before defects_ is built
  // on it, and component_, declared later, is destroyed while the store helper and the gateway are
  // still there.
  gateway::SampleDefects defects_{gateway_};
  TQvConnection component_;
  long defectId_ = 0;
};

// One edit from start to end: the fields load, the edit takes the lock, and the post stores the
// text and gives the lock back.
TEST_F(DefectProvider, LoadsTheFieldsEditsAndPostsADefectWithTheLockReleased) {
  Form form;
  form.show();
  StateRecorder observer;
  TQvWFCollectionProvider provider(&form);
  // Added before the provider gets its connection, otherwise the field load counted below would be
  // missed.
  provider.AddCollectionObserver(&observer);
  StandOnFirstDefect(provider);
  EXPECT_GT(provider.MetaData().Count(), 5);
  EXPECT_NE(provider.FieldByName("BG_STATUS"), nullptr);
  EXPECT_EQ(provider.FieldByName("BG_SUMMARY")->Provider(), &provider);
  EXPECT_EQ(observer.reloaded, 1);
  // The form's message waits in the event queue, so it is counted after the queue has been run.
  QApplication::processEvents();
  EXPECT_EQ(form.loadedMessages, 1);
  const std::string before = StoredSummary();
  // An empty answer would mean that the row was not found, and the later comparison would prove
  // little.
  ASSERT_FALSE(before.empty());

  EditSummary(provider, "Crash on save, seen again by the workflow");
  EXPECT_TRUE(Locked());
  EXPECT_TRUE(provider.Post());
  EXPECT_EQ(provider.EditState(), TQvDataProvider::kBrowsing);
  EXPECT_EQ(StoredSummary(), "Crash on save, seen again by the workflow");
  EXPECT_FALSE(Locked());
  // The provider starts at 0, goes to 1 (browsing) when it gets its defect, to 2 (editing) in
  // BeginEdit and back to 1 after Post. A further state on the way would show up as an extra
  // entry.
  EXPECT_EQ(observer.states, (std::vector<std::string>{"0>1", "1>2", "2>1"}));
  // Read again after the post, the field shows what was stored.
  EXPECT_EQ(provider.FieldByName("BG_SUMMARY")->GetValueText(), "Crash on save, seen again by the workflow");
  // Taken off while both objects still exist, so the provider has no pointer to the observer when
  // it is destroyed.
  provider.RemoveCollectionObserver(&observer);
}

// Post succeeds without a change too, but sends no update: the one call that reaches the gateway
// is the unlock.
TEST_F(DefectProvider, PostingAnUnmodifiedDefectOnlyUnlocksIt) {
  TQvWFCollectionProvider provider;
  StandOnFirstDefect(provider);
  provider.BeginEdit();
  ASSERT_TRUE(Locked());
  // Counted after BeginEdit, so the calls that took the lock do not mix with those of Post.
  const std::size_t from = RequestCount();
  EXPECT_TRUE(provider.Post());
  EXPECT_EQ(FunctionsSince(from), (std::multiset<std::u16string>{u"ObjectUnlock"}));
  EXPECT_FALSE(Locked());
  EXPECT_EQ(provider.EditState(), TQvDataProvider::kBrowsing);
}

// Disconnecting with an edit open has to end that edit while the server can still be reached: the
// change is dropped or stored according to PostAutomatically, and the lock is released either way.
TEST_F(DefectProvider, ClosingTheConnectionWhileEditingCancelsOrPostsTheEdit) {
  struct Case {
    const char* name;
    bool postAutomatically;
    bool stored;
  };
  for (const Case c : {Case{"cancelled", false, false}, Case{"posted automatically", true, true}}) {
    SCOPED_TRACE(c.name);
    // SetUp has connected for the first case; that case ends with Disconnect, so the second one
    // opens the project again.
    if (!component_.Connected()) component_.Connect();
    StateRecorder observer;
    TQvWFCollectionProvider provider;
    provider.AddCollectionObserver(&observer);
    provider.PostAutomatically = c.postAutomatically;
    StandOnFirstDefect(provider);
    const std::string before = StoredSummary();
    // The text differs from case to case, so a match cannot come from what an earlier case stored.
    const std::string edited = std::string("Closed while editing: ") + c.name;
    EditSummary(provider, edited.c_str());
    component_.Disconnect();
    EXPECT_EQ(StoredSummary(), c.stored ? edited : before);
    EXPECT_FALSE(Locked());
    // Closed goes further than browsing: the current entity and the loaded fields are given up as
    // well.
    EXPECT_EQ(provider.EditState(), TQvWFCollectionProvider::kClosed);
    EXPECT_EQ(provider.CurrentEntity().get(), nullptr);
    EXPECT_EQ(provider.MetaData().Count(), 0);
    // A lower bound: what matters is that observers hear of the coming end of the edit, not how
    // often they are told.
    EXPECT_GE(observer.beforePost, 1);
    provider.RemoveCollectionObserver(&observer);
  }
}

// With AskBeforeSave, Post shows a question first. No drops the changes, Cancel goes back to
// editing with the lock kept, and Yes stores them.
TEST_F(DefectProvider, TheSaveQuestionDecidesWhatHappensToTheChanges) {
  struct Case {
    const char* button;
    bool posted;
    int stateAfter;
    bool stored;
  };
  for (const Case c : {Case{"No", false, TQvDataProvider::kBrowsing, false},
                       Case{"Cancel", false, TQvDataProvider::kEditing, false},
                       Case{"Yes", true, TQvDataProvider::kBrowsing, true}}) {
    SCOPED_TRACE(c.button);
    TQvWFCollectionProvider provider;
    provider.AskBeforeSave = true;
    StandOnFirstDefect(provider);
    const std::string before = StoredSummary();
    const std::string edited = std::string("Answered ") + c.button;
    EditSummary(provider, edited.c_str());
    // Set up before Post, because Post does not return until the dialog is answered; the step runs
    // inside that wait.
    qv::ui::test::ModalScript script({[&c](QDialog& dialog) {
      qv::ui::test::SaveScreenshot(dialog, QString("save_question_") + c.button);
      qv::ui::test::Click(dialog, c.button);
    }});
    // False covers both No and Cancel; the state checked below tells the two apart.
    EXPECT_EQ(provider.Post(), c.posted);
    // Nothing remaining proves that the question was really shown, and nothing unexpected that no
    // second dialog followed it.
    EXPECT_EQ(script.Remaining(), 0u);
    EXPECT_EQ(script.Unexpected(), 0);
    EXPECT_EQ(provider.EditState(), c.stateAfter);
    EXPECT_EQ(StoredSummary(), c.stored ? edited : before);
    // Keeping on editing keeps the lock; the other answers give it back.
    EXPECT_EQ(Locked(), c.stateAfter == TQvDataProvider::kEditing);
    // After Cancel the edit is still open. It is ended here because the next case edits the same
    // defect and needs its lock.
    if (c.stateAfter == TQvDataProvider::kEditing) provider.Close();
  }
}

// While the application closes, Post still stores the change but also waits. The fake clock adds
// up that wait, so the test can measure it.
TEST_F(DefectProvider, APostDuringShutdownWaitsFiveSeconds) {
  ClosingProvider provider;
  StandOnFirstDefect(provider);
  EditSummary(provider, "Posted while the application closes");
  // The connection's cleaning thread may begin a wait on it: it outlives that.
  qv::sys::FakeClock& clock = qv::sys::LastingFakeClock();
  std::chrono::milliseconds slept{};
  {
    // In force just around Post, so that the connecting and editing before it do not run on the
    // fake clock.
    qv::sys::ScopedSystemClock use(clock);
    EXPECT_TRUE(provider.Post());
    slept = clock.TotalSlept();
  }
  // A lower bound, since another thread waiting on the same clock may add to the total.
  EXPECT_GE(slept, std::chrono::milliseconds(5000));
  EXPECT_EQ(StoredSummary(), "Posted while the application closes");
}

// The list is filled from the provider's fields. Each of the two reloads here rebuilds it, and the
// first shows that the conditions already typed in are carried over into a new filter object.
TEST_F(DefectProvider, TheFilterFieldsFollowEveryReloadAndKeepTheFilterText) {
  TQvWFCollectionProvider provider;
  StandOnFirstDefect(provider);
  int refreshed = 0;
  TQvFilterFieldList& list = provider.CreateFilterFieldList();
  // Set after the list is created, so the first filling is not counted and the 1 below stands for
  // ReloadFields alone.
  list.OnRefresh = [&refreshed](TQvFilterFieldList&) { ++refreshed; };
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.Items(i)->Name());
  // Searches the names copied before the reload, not the live list.
  auto holds = [&names](const char* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
  EXPECT_TRUE(holds("BG_SUMMARY"));
  EXPECT_TRUE(holds("BG_STATUS"));
  // Not a field a filter can use.
  EXPECT_FALSE(holds("BG_DESCRIPTION"));
  for (int i = 0; i < list.Count(); ++i) EXPECT_TRUE(list.Items(i)->CanFilter() && list.Items(i)->IsVisible());

  ASSERT_NE(list.Filter(), nullptr);
  ASSERT_EQ(list.Filter()->put_Filter(qv::testing::Bstr(u"BG_STATUS"), qv::testing::Bstr(u"Open")), S_OK);
  // Kept for comparing addresses and not used to reach the object, which the reload replaces.
  const IQvFilter* before = list.Filter();
  provider.ReloadFields();
  EXPECT_EQ(refreshed, 1);
  EXPECT_NE(list.Filter(), before);
  qv::testing::Bstr condition;
  ASSERT_EQ(list.Filter()->get_Filter(qv::testing::Bstr(u"BG_STATUS"), condition.Out()), S_OK);
  // The filter is a new object, yet the "Open" put into the old one is found in it.
  EXPECT_EQ(condition.Text(), u"Open");
  // A hook may keep a field out.
  list.OnAddField = [](TQvFieldMetaData& item, bool& add) { add = add && item.Name() != "BG_STATUS"; };
  // The hook has no effect on entries already in the list until the fields are loaded again.
  provider.ReloadFields();
  for (int i = 0; i < list.Count(); ++i) EXPECT_NE(list.Items(i)->Name(), "BG_STATUS");
}

// A workflow script's fields over the defect being edited.
TEST_F(DefectProvider, AScriptChangesTheEditedDefectOnlyThroughWritableActiveFields) {
  // Scripts run once the workflow is bound: its puts follow the workflow's
  // rule, not the user's rights.
  CComPtr<IDispatch> connection;
  // The flag sits two objects below the connection, Customization and then Workflow, and is
  // reached by name through IDispatch.
  ASSERT_EQ(component_.GetConnection()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&connection)), S_OK);
  const CComPtr<IDispatch> customization(GetObjectProperty(connection.get(), u"Customization").AsObject());
  const CComPtr<IDispatch> workflowFlags(GetObjectProperty(customization.get(), u"Workflow").AsObject());
  PutProperty(workflowFlags.get(), u"ProjectScriptsUpdated", Variant::Bool(true));
  TQvWFCollectionProvider provider;
  StandOnFirstDefect(provider);
  provider.BeginEdit();
  TScriptHost host;
  TGlobalWorkflow workflow(host);
  workflow.Initialize();
  // Filled once the provider has its defect and its fields; before that there would be nothing to
  // fill from.
  TScriptFields fields(&provider);
  fields.Fill();
  const ScriptValue collection = host.WrapObject(&fields, kScriptFieldsClass);
  // The default member with a name, as a script writes Fields("BG_SUMMARY").
  const ScriptValue summary = host.GetDefault(collection, Variant::Text("BG_SUMMARY"));
  // Wraps a plain value in the form in which the host takes script arguments.
  auto value = [](Variant v) {
    ScriptValue script;
    script.value = std::move(v);
    return script;
  };
  host.Set(summary, "Value", value(Variant::Text("Set by the workflow")));
  EXPECT_EQ(host.Get(summary, "Value").value.AsText(), "Set by the workflow");
  EXPECT_TRUE(host.Get(summary, "IsModified").value.AsBool());

  // Read-only for the script: a further write changes nothing and raises
  // nothing.
  host.Set(summary, "IsReadOnly", value(Variant::Bool(true)));
  EXPECT_TRUE(host.Get(summary, "IsReadOnly").value.AsBool());
  // The host must stay silent here: a script that writes to a read-only field runs on.
  EXPECT_NO_THROW(host.Set(summary, "Value", value(Variant::Text("Refused"))));
  // Read from the entity itself, past the script objects, to show that the refused text did not
  // reach the defect.
  EXPECT_EQ(GetProperty(provider.CurrentEntity().get(), u"Field", {Variant::Text("BG_SUMMARY")}).AsText(),
            "Set by the workflow");

  // A field no longer in use keeps its required state.
  TQvFieldMetaData* unused = nullptr;
  // Takes the first field that has an object model field behind it but is not active. The sample
  // project must contain one, or the assertion below stops the test.
  for (int i = 0; i < provider.MetaData().Count() && !unused; ++i) {
    TQvFieldMetaData* item = provider.MetaData().Items(i);
    if (item->Field() && !item->IsActive()) unused = item;
  }
  ASSERT_NE(unused, nullptr);
  const ScriptValue inactive = host.GetDefault(collection, Variant::Text(unused->Name()));
  const bool required = host.Get(inactive, "IsRequired").value.AsBool();
  // Writes the opposite of the present state, so an ignored write can be told from an accepted
  // one: false, put to true, must still read false.
  host.Set(inactive, "IsRequired", value(Variant::Bool(!required)));
  EXPECT_EQ(host.Get(inactive, "IsRequired").value.AsBool(), required);

  // Being read-only to the script does not hold back the value written earlier: the post stores
  // it.
  EXPECT_TRUE(provider.Post());
  EXPECT_EQ(StoredSummary(), "Set by the workflow");
  EXPECT_FALSE(Locked());
}

TEST_F(DefectProvider, AScriptAsksWhoTheUserIsAndForTheProjectsLists) {
  TScriptHost host;
  TGlobalWorkflow workflow(host);
  workflow.Initialize();
  TScriptUser user(component_.GetConnection().get());
  const ScriptValue userValue = host.WrapObject(&user, kScriptUserClass);
  EXPECT_EQ(host.Get(userValue, "UserName").value.AsText(), Utf16ToUtf8(gateway::SampleProject::Account().user));
  // A group the project does not know is answered with false, not with an error.
  EXPECT_FALSE(host.Get(userValue, "IsInGroup", Variant::Text("No such group")).value.AsBool());
  TScriptLists lists(component_.GetConnection().get());
  const ScriptValue listsValue = host.WrapObject(&lists, kScriptListsClass);
  // No name: nothing; a list the project lacks: the object model's error.
  EXPECT_EQ(TScriptHost::TakeInterface(host.GetDefault(listsValue, Variant::Text(""))), nullptr);
  EXPECT_ANY_THROW(host.GetDefault(listsValue, Variant::Text("No such list")));
}

// A collection type without a factory must take a connection quietly and stay without fields. Type
// 3, which has a factory, is the counter-example that shows the connection itself works.
TEST_F(DefectProvider, TypesWithoutFactoryOrTableLoadNoFields) {
  struct Case {
    int type;
    bool factory;
    bool fields;
  };
  for (const Case c : {Case{7, false, false}, Case{99, false, false}, Case{3, true, true}}) {
    SCOPED_TRACE(c.type);
    TQvWFCollectionProvider provider;
    provider.SetCollectionType(c.type);
    provider.SetConnection(&component_);
    EXPECT_EQ(provider.Factory() != nullptr, c.factory);
    EXPECT_EQ(provider.MetaData().Count() > 0, c.fields);
  }
  EXPECT_TRUE(CollectionTypeInfo(7).table.empty());
  // Read from the type table directly, because a provider does not show whether the factory or the
  // table is what a type lacks.
  EXPECT_EQ(CollectionTypeInfo(8).table, "COMPONENT_STEP");
  EXPECT_TRUE(CollectionTypeInfo(7).factory.empty());
  EXPECT_TRUE(CollectionTypeInfo(12).table.empty());
}

}  // namespace
}  // namespace qv::flatapi
