// The release tree at the loopback gateway: folders, releases and cycles
// through their factories, their rules on names, moves and dates, their
// period figures against a fake clock (a date that cannot be counted too),
// pastes, coverage graphs, the conversion of a cycle to a test set, and the
// tree field values the factories resolve.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/entities/releases/cycles/cycle_factory.h"
#include "client/entities/releases/release_folders/release_folder_factory.h"
#include "client/entities/releases/releases/release_factory.h"
#include "client/framework/field_values/reference_fields.h"
#include "client/core/records/frec.h"
#include "client/idl/releases.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/entities/requirements/req_entity/cycle_releases.h"
#include "client/framework/fields/system_fields.h"
#include "platform/system/fake_clock.h"
#include "tests/client/entities/libraries/support/libraries_fixture.h"
#include "tests/client/support/entity_ids.h"
#include "tests/client/support/thread_error.h"
#include "tests/client/support/variant_args.h"
#include "client/idl/defects.h"
#include "platform/automation/oledate.h"
#include "platform/text/utf.h"
#include "platform/automation/safearray.h"
#include "client/idl/factory_mail.h"
#include "client/core/connection/services/connection_services_objects.h"
#include "client/entities/releases/periods/period_figures.h"
#include "tests/client/support/scripted_object.h"

namespace qv::testing {
namespace {

using gateway::ColumnType;

// Fixture for the tests below. SetUp puts a small tree in the store: root folder 1 "Releases"
// holds folder 5 "Q1" and release 2 "R1"; Q1 holds release 7 "Undated"; R1 holds cycles 3 "C1" and
// 4 "C0". Releases 8 and 9 hang outside that tree on purpose. The tests name these ids as
// literals, so a changed row here changes expected paths, counts and dates further down.
class ReleaseTreeAtTheGateway : public LibrariesAtTheGateway {
 protected:
  void SetUp() override {
    // The zone is pinned before anything else runs, so that day counts do not depend on where the
    // tests are run.
    setenv("TZ", "UTC", 1);
    tzset();
    // A failed ASSERT in the base only returns from the base's own SetUp. The macro stops this one
    // as well, before it uses a store or customization that was not fully built.
    ASSERT_NO_FATAL_FAILURE(LibrariesAtTheGateway::SetUp());
    const Properties plain{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                           {u"SF_IS_CANFILTER", u"Y"}};
    Properties date = plain;
    date[u"SF_COLUMN_TYPE"] = u"date";
    // A field whose values are picked from the release tree.
    Properties picked = plain;
    // Only REL_USER_01 gets this style; the test of the field's root relies on it to be given the
    // root folder.
    picked[u"SF_EDIT_STYLE"] = u"ReleaseSingleTreeCombo";
    // Each entry gives a table, its key, its columns and the column that names the owner. For
    // these three tables the owner is the parent column, which is what makes the rows a tree.
    const struct {
      const char16_t* table;
      const char16_t* key;
      std::vector<std::pair<std::u16string, ColumnType>> columns;
      const char16_t* owner;
    } tables[] = {
        {u"RELEASE_FOLDERS", u"RF_ID", {{u"RF_NAME", ColumnType::kText}, {u"RF_PARENT_ID", ColumnType::kNumber}, {u"RF_VER_STAMP", ColumnType::kNumber}},
         u"RF_PARENT_ID"},
        {u"RELEASES",
         u"REL_ID",
         {{u"REL_NAME", ColumnType::kText},
          {u"REL_PARENT_ID", ColumnType::kNumber},
          {u"REL_START_DATE", ColumnType::kText},
          {u"REL_END_DATE", ColumnType::kText},
          {u"REL_STATUS", ColumnType::kText},
          {u"REL_MILESTONES_COUNT", ColumnType::kNumber},
          {u"REL_SCOPE_ITEMS_COUNT", ColumnType::kNumber},
          {u"REL_VER_STAMP", ColumnType::kNumber},
          {u"REL_USER_01", ColumnType::kNumber}},
         u"REL_PARENT_ID"},
        {u"RELEASE_CYCLES",
         u"RCYC_ID",
         {{u"RCYC_NAME", ColumnType::kText},
          {u"RCYC_PARENT_ID", ColumnType::kNumber},
          {u"RCYC_START_DATE", ColumnType::kText},
          {u"RCYC_END_DATE", ColumnType::kText},
          {u"RCYC_STATUS", ColumnType::kText},
          {u"RCYC_VER_STAMP", ColumnType::kNumber}},
         u"RCYC_PARENT_ID"},
    };
    std::vector<gateway::SimpleKeyTable> served;
    // One pass feeds the store, the served key tables and the field customization from the same
    // entry, so the three cannot disagree about a table's columns. The key is described as a field
    // too, but is not among the store's columns.
    for (const auto& table : tables) {
      store_.AddTable({table.table, table.key, table.columns, table.owner, u""});
      served.push_back({table.table, table.owner, u""});
      customization_->rows.push_back(Field(table.key, table.table, plain));
      for (const auto& [column, type] : table.columns) {
        // The date style goes by the column's name: REL_START_DATE holds "DATE" and gets it,
        // REL_STATUS does not. The store still keeps such columns as text in the form 2024-03-01.
        const bool isDate = column.find(u"DATE") != std::u16string::npos;
        const bool isPicked = column == u"REL_USER_01";
        customization_->rows.push_back(Field(column.c_str(), table.table, isDate ? date : isPicked ? picked : plain));
      }
    }
    requests_->ServeSimpleKeyTables(gateway_, served);
    requests_->ServePaste(gateway_);
    // The actions are made known here but not granted: a release move is refused until a test
    // calls Grant. An entry that is already there is left as it is.
    customization_->actions.try_emplace(u"ac_move_release");
    customization_->actions.try_emplace(u"ac_move_release_folder");
    // Parent 0 marks the top of the tree. This row is the folder that get_Root hands out and that
    // paths begin with.
    store_.Insert(u"RELEASE_FOLDERS", 1, {{u"RF_NAME", u"Releases"}, {u"RF_PARENT_ID", u"0"}, {u"RF_VER_STAMP", u"1"}});
    store_.Insert(u"RELEASE_FOLDERS", 5, {{u"RF_NAME", u"Q1"}, {u"RF_PARENT_ID", u"1"}, {u"RF_VER_STAMP", u"1"}});
    // The period covers the whole of March, 31 days with both ends counted. The tests of cycle
    // dates, rescheduling and period figures are all reckoned from these two dates.
    store_.Insert(u"RELEASES", 2,
                  {{u"REL_NAME", u"R1"}, {u"REL_PARENT_ID", u"1"}, {u"REL_START_DATE", u"2024-03-01"},
                   {u"REL_END_DATE", u"2024-03-31"}, {u"REL_MILESTONES_COUNT", u"0"}, {u"REL_VER_STAMP", u"1"}});
    store_.Insert(u"RELEASES", 7, {{u"REL_NAME", u"Undated"}, {u"REL_PARENT_ID", u"5"}, {u"REL_VER_STAMP", u"1"}});
    store_.Insert(u"RELEASE_CYCLES", 3,
                  {{u"RCYC_NAME", u"C1"}, {u"RCYC_PARENT_ID", u"2"}, {u"RCYC_START_DATE", u"2024-03-01"},
                   {u"RCYC_END_DATE", u"2024-03-10"}, {u"RCYC_VER_STAMP", u"1"}});
    // A release outside every folder, and two folders that name each other
    // as their parent, with a release in one of them.
    store_.Insert(u"RELEASES", 8, {{u"REL_NAME", u"Loose"}, {u"REL_PARENT_ID", u"0"}, {u"REL_VER_STAMP", u"1"}});
    store_.Insert(u"RELEASE_FOLDERS", 11, {{u"RF_NAME", u"Loop A"}, {u"RF_PARENT_ID", u"12"}, {u"RF_VER_STAMP", u"1"}});
    store_.Insert(u"RELEASE_FOLDERS", 12, {{u"RF_NAME", u"Loop B"}, {u"RF_PARENT_ID", u"11"}, {u"RF_VER_STAMP", u"1"}});
    store_.Insert(u"RELEASES", 9, {{u"REL_NAME", u"Looped"}, {u"REL_PARENT_ID", u"11"}, {u"REL_VER_STAMP", u"1"}});
    // This cycle has no dates of its own, so a test can put one end without the other already
    // limiting it.
    store_.Insert(u"RELEASE_CYCLES", 4, {{u"RCYC_NAME", u"C0"}, {u"RCYC_PARENT_ID", u"2"}, {u"RCYC_VER_STAMP", u"1"}});
    // The two handlers give different counts, 10 and 4 for a release, 3 and 1 for a cycle, so that
    // figures taken from the wrong request would show.
    gateway_.Handle(u"GetReleaseMetaData", [](const gateway::GatewayRequest&) {
      return gateway::Answer().Text(u"{TOTAL_INST:10,TOTAL_UNEXECUTED:4}");
    });
    gateway_.Handle(u"GetCycleMetaData", [](const gateway::GatewayRequest&) {
      return gateway::Answer().Text(u"{TOTAL_INST:3,TOTAL_UNEXECUTED:1}");
    });
    RegisterReleaseFolderFactory();
    RegisterReleaseFactory();
    RegisterCycleFactory();
    InstallCycleReleasesForRequirements();
    // 2024-02-20 12:00 UTC on the process clock.
    std::tm noon{};
    // A tm counts years from 1900 and months from 0, so 124 and 1 mean February 2024. timegm reads
    // the fields as UTC whatever the process zone is.
    noon.tm_year = 124;
    noon.tm_mon = 1;
    noon.tm_mday = 20;
    noon.tm_hour = 12;
    clock_.SetWallTime(std::chrono::system_clock::from_time_t(timegm(&noon)));
    // Requests sent while setting up are dropped, so that a test's Sent lists hold only what the
    // test itself caused.
    ForgetSent();
  }
  // The base is taken down first, while the factories and the cycle service are still registered.
  // These then go in the reverse of the order in which SetUp put them in place.
  void TearDown() override {
    LibrariesAtTheGateway::TearDown();
    RemoveCycleReleasesForRequirements();
    UnregisterCycleFactory();
    UnregisterReleaseFactory();
    UnregisterReleaseFolderFactory();
  }

  CComPtr<IBaseFactory> Folders() { return ConnectionFactory(&IQvConnection13::get_ReleaseFolderFactory); }
  CComPtr<IBaseFactory> Releases() { return ConnectionFactory(&IQvConnection13::get_ReleaseFactory); }
  CComPtr<IBaseFactory> Cycles() { return ConnectionFactory(&IQvConnection13::get_CycleFactory); }

  // The project's cleaning thread may begin a wait on it: it outlives that.
  sys::FakeClock& clock_ = sys::LastingFakeClock();
  // Members are built in the order they are declared, and this one is built from clock_, so it has
  // to stay below it.
  sys::ScopedSystemClock useClock_{clock_};
};

// Gives the OLE date of a calendar day at midnight, since the time parts stay zero: 2024-03-01
// becomes 45352.0. Whole numbers let the tests compare dates with plain equality.
DATE Date(int year, int month, int day) {
  SYSTEMTIME parts{};
  parts.wYear = static_cast<WORD>(year);
  parts.wMonth = static_cast<WORD>(month);
  parts.wDay = static_cast<WORD>(day);
  DATE date = 0;
  SystemTimeToVariantTime(&parts, &date);
  return date;
}

// Compares the figures of the management info object with the DaysLeft of the release and the
// cycle themselves. The clock stands at noon on 2024-02-20, before both periods begin.
TEST_F(ReleaseTreeAtTheGateway, ManagementInfoCountsThePeriodAgainstTheClock) {
  CComPtr<IRelease> release = ItemOf<IRelease>(Releases().get(), 2);
  ASSERT_TRUE(release);
  CComPtr<IDispatch> made;
  ASSERT_EQ(release->get_ReleaseManagementInfo(&made), S_OK);
  CComPtr<IReleaseManagementInfo> info;
  ASSERT_EQ(made->QueryInterface(IReleaseManagementInfo::kIid, reinterpret_cast<void**>(&info)), S_OK);
  LONG value = 0;
  VARIANT_BOOL started = VARIANT_TRUE;
  // Both ends count: from 1 to 31 March is 30 days apart, plus 1. As the release has not started,
  // the days left are the whole duration and not the time from now.
  EXPECT_EQ(info->get_Duration(&value), S_OK);
  EXPECT_EQ(value, 31);
  EXPECT_EQ(info->get_DaysLeft(&value), S_OK);
  EXPECT_EQ(value, 31);
  EXPECT_EQ(info->get_TotalTestInstances(&value), S_OK);
  EXPECT_EQ(value, 10);
  EXPECT_EQ(info->get_UnexecutedTestInstances(&value), S_OK);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(info->get_Started(&started), S_OK);
  EXPECT_EQ(started, VARIANT_FALSE);
  // A missing result pointer is answered with an error code, not a crash.
  EXPECT_EQ(info->get_Duration(nullptr), E_POINTER);
  // Both totals were read above, yet the list holds a single request: one answer serves the two
  // getters.
  EXPECT_EQ(Sent(u"GetReleaseMetaData"), (std::vector<Entries>{{{u"REL_ID", u"2"}}}));

  // The release's own days left: from now (noon) to the end's midnight,
  // 39.5 days cut toward 0.
  EXPECT_EQ(release->DaysLeft(&value), S_OK);
  EXPECT_EQ(value, 39);

  CComPtr<IRelease> undated = ItemOf<IRelease>(Releases().get(), 7);
  ASSERT_TRUE(undated);
  // Both pointers are emptied before they are filled again, so that the references to the first
  // release's info object are given up.
  made.Release();
  info.Release();
  ASSERT_EQ(undated->get_ReleaseManagementInfo(&made), S_OK);
  ASSERT_EQ(made->QueryInterface(IReleaseManagementInfo::kIid, reinterpret_cast<void**>(&info)), S_OK);
  // Without dates there is nothing to count: the duration is -1, and the period is taken as
  // started.
  EXPECT_EQ(info->get_Duration(&value), S_OK);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(info->get_Started(&started), S_OK);
  EXPECT_EQ(started, VARIANT_TRUE);

  // A cycle from 2024-03-01 to 2024-03-10 not started yet: its duration.
  CComPtr<ICycle> cycle = ItemOf<ICycle>(Cycles().get(), 3);
  ASSERT_TRUE(cycle);
  // The release, also not started, counted its own days left from now. A cycle in the same state
  // gives its full period instead, 1 to 10 March with both ends counted.
  EXPECT_EQ(cycle->DaysLeft(&value), S_OK);
  EXPECT_EQ(value, 10);
  // The cycle asks for its own counts by its own id.
  made.Release();
  info.Release();
  ASSERT_EQ(cycle->get_ReleaseManagementInfo(&made), S_OK);
  ASSERT_EQ(made->QueryInterface(IReleaseManagementInfo::kIid, reinterpret_cast<void**>(&info)), S_OK);
  EXPECT_EQ(info->get_Duration(&value), S_OK);
  EXPECT_EQ(value, 10);
  EXPECT_EQ(info->get_TotalTestInstances(&value), S_OK);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(info->get_UnexecutedTestInstances(&value), S_OK);
  EXPECT_EQ(value, 1);
  // Only the management info asked for counts; the cycle's DaysLeft above added no request of its
  // own.
  EXPECT_EQ(Sent(u"GetCycleMetaData"), (std::vector<Entries>{{{u"RCYC_ID", u"3"}}}));
  // On 2024-03-05 at noon: 4.5 days cut to 4, plus 1.
  clock_.Advance(std::chrono::hours(24 * 14));
  EXPECT_EQ(cycle->DaysLeft(&value), S_OK);
  EXPECT_EQ(value, 5);
}

// Covers the gate on moving a release, the parent a new release is posted with, and the type check
// on a pasted template.
TEST_F(ReleaseTreeAtTheGateway, MovesNeedTheActionAndCreationNamesTheFolder) {
  CComPtr<IBaseField> release = ItemOf<IBaseField>(Releases().get(), 2);
  ASSERT_TRUE(release);
  // Release 2 lies in folder 1, so parent 5 is a real move, and the action for it has not been
  // granted yet.
  EXPECT_EQ(PutFieldText(release.get(), u"REL_PARENT_ID", u"5"), static_cast<HRESULT>(0x80040514))
      << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  // The same parent asks nothing.
  EXPECT_EQ(PutFieldText(release.get(), u"REL_PARENT_ID", u"1"), S_OK);
  Grant({u"ac_move_release"});
  EXPECT_EQ(PutFieldText(release.get(), u"REL_PARENT_ID", u"5"), S_OK)
      << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());

  CComPtr<IBaseFactory> releases = Releases();
  VARIANT folder;
  VariantInit(&folder);
  // For releases the item data is simply the number of the folder to create in, unlike the array
  // that the folder factory asks for.
  folder.vt = VT_I4;
  folder.lVal = 5;
  CComPtr<IDispatch> made;
  ForgetSent();
  ASSERT_EQ(releases->AddItem(folder, &made), S_OK);
  // Creation sends the table and the parent and nothing else. The comparison is of the whole entry
  // list, so an added or reordered entry fails it.
  EXPECT_EQ(Sent(u"PostSimpleKeyEntity"),
            (std::vector<Entries>{{{u"TABLE_NAME", u"RELEASES"}, {u"REL_PARENT_ID", u"5"}}}));
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"five");
  made.Release();
  EXPECT_EQ(releases->AddItem(text, &made), E_INVALIDARG);
  // The string was allocated by the test and stays the test's to free after the call.
  VariantClear(&text);

  CComPtr<IReleaseFactory2> templates;
  ASSERT_EQ(releases->QueryInterface(IReleaseFactory2::kIid, reinterpret_cast<void**>(&templates)), S_OK);
  made.Release();
  // The clipboard text names its own type. A text of type BUG is turned down for that type, with a
  // message meant for the user.
  EXPECT_EQ(templates->PasteReleaseFromTemplate(Arg(u"{TYPE:BUG,IDS:1}"), Arg(u"1"), &made),
            static_cast<HRESULT>(0x800403EA));
  EXPECT_EQ(TakeThreadErrorDescription(), u"You can copy only release entity.");
}

// A cycle is created under a release, so here the item data is the release's number and is posted
// as RCYC_PARENT_ID.
TEST_F(ReleaseTreeAtTheGateway, CycleCreationNamesItsRelease) {
  CComPtr<IBaseFactory> cycles = Cycles();
  CComPtr<IDispatch> made;
  ForgetSent();
  ASSERT_EQ(cycles->AddItem(qv::testing::NumberArg(2), &made), S_OK)
      << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_TRUE(made);
  EXPECT_EQ(Sent(u"PostSimpleKeyEntity"),
            (std::vector<Entries>{{{u"TABLE_NAME", u"RELEASE_CYCLES"}, {u"RCYC_PARENT_ID", u"2"}}}));
  // A text that is no number names no release: nothing is sent.
  VARIANT text = qv::testing::TextArg(u"two");
  made.Release();
  ForgetSent();
  EXPECT_EQ(cycles->AddItem(text, &made), E_INVALIDARG);
  VariantClear(&text);
  // The empty list shows that the argument is checked before the request is made, so a bad one
  // leaves no half-made cycle on the server.
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());
}

// Cycle 4 belongs to release 2, which runs from 1 to 31 March 2024. The limits themselves are
// allowed: 31 March passes, while 29 February and 1 April, one day outside on either side, are
// refused.
TEST_F(ReleaseTreeAtTheGateway, CycleDatesStayInsideTheRelease) {
  CComPtr<ICycle> cycle = ItemOf<ICycle>(Cycles().get(), 4);
  ASSERT_TRUE(cycle);
  EXPECT_EQ(cycle->put_StartDate(Date(2024, 2, 29)), static_cast<HRESULT>(0x8004213B));
  EXPECT_EQ(cycle->put_EndDate(Date(2024, 3, 31)), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_EQ(cycle->put_EndDate(Date(2024, 4, 1)), static_cast<HRESULT>(0x8004213B));
  // The post still succeeds after two refused dates, so a refusal does not leave the cycle in a
  // state that cannot be saved.
  EXPECT_EQ(cycle->Post(), S_OK);
}

// Checks the fixed name of the root, the path built from a cycle upwards, and which nodes have
// children.
TEST_F(ReleaseTreeAtTheGateway, TreeNamesPathsAndChildren) {
  CComPtr<IReleaseFolderFactory> folders;
  ASSERT_EQ(Folders()->QueryInterface(IReleaseFolderFactory::kIid, reinterpret_cast<void**>(&folders)), S_OK);
  CComPtr<IDispatch> rootObject;
  ASSERT_EQ(folders->get_Root(&rootObject), S_OK);
  CComPtr<IReleaseFolder> root;
  ASSERT_EQ(rootObject->QueryInterface(IReleaseFolder::kIid, reinterpret_cast<void**>(&root)), S_OK);
  EXPECT_EQ(root->put_Name(Arg(u"X")), static_cast<HRESULT>(0x80040518));
  // The root's name may not be changed, but the same name in other letter case and with blanks
  // around it is let through.
  EXPECT_EQ(root->put_Name(Arg(u" RELEASES ")), S_OK);

  CComPtr<ISysTreeNode2> cycle = ItemOf<ISysTreeNode2>(Cycles().get(), 3);
  ASSERT_TRUE(cycle);
  BSTR path = nullptr;
  ASSERT_EQ(cycle->get_Path(&path), S_OK);
  // The path carries the spelling just put on the root, in capitals and with the blanks gone. The
  // line therefore depends on the put_Name above; without it the path begins with "Releases".
  EXPECT_EQ(Taken(path), u"RELEASES\\R1\\C1");
  CComPtr<IDispatch> child;
  // A cycle is a leaf of the tree, so even the first child, counted from 1, is an error.
  EXPECT_EQ(cycle->get_Child(1, &child), static_cast<HRESULT>(0x800403FF));

  CComPtr<ISysTreeNode2> release = ItemOf<ISysTreeNode2>(Releases().get(), 2);
  ASSERT_TRUE(release);
  LONG count = 0;
  EXPECT_EQ(release->get_Count(&count), S_OK);
  // The two children are cycles 3 and 4.
  EXPECT_EQ(count, 2);
}

// Turns a stored text of cycle ids into objects, then looks up a cycle's release through two
// different services.
TEST_F(ReleaseTreeAtTheGateway, CycleTreeFieldsFetchTheirCyclesInOneRequest) {
  VARIANT value;
  VariantInit(&value);
  ForgetSent();
  // The ids are separated by semicolons. With this field kind the result is a list object, in the
  // order in which the text names the cycles.
  ASSERT_EQ(ResolveTreeFieldValue(18, CBstr(u"3;4"), &value, connectionObject_->Link()), S_OK);
  ASSERT_EQ(value.vt, VT_DISPATCH);
  CComPtr<IList> list;
  ASSERT_EQ(value.pdispVal->QueryInterface(IList::kIid, reinterpret_cast<void**>(&list)), S_OK);
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{3, 4}));
  // Two cycles cost one request. Fetching them one by one would give the same list but two
  // requests here.
  EXPECT_EQ(Sent(u"GetSimpleKeyEntity").size(), 1u);
  VariantClear(&value);

  // The requirements ask the same through the service installed for them.
  LONG release = 0;
  const std::shared_ptr<IReqCycleReleases> cycles = ReqCycleReleases();
  ASSERT_TRUE(cycles);
  EXPECT_EQ(cycles->ReleaseOfCycle(connectionObject_->Link(), 4, release), S_OK);
  EXPECT_EQ(release, 2);
  // A cycle that does not exist is a failure, so a caller must look at the result before it uses
  // the release id.
  EXPECT_TRUE(FAILED(cycles->ReleaseOfCycle(connectionObject_->Link(), 99, release)));
  // Set back to 0 so that the 2 expected below has to come from the second service and is not left
  // over from the first.
  release = 0;
  CComPtr<_ICycleReleaseService> service;
  ASSERT_EQ(Cycles()->QueryInterface(_ICycleReleaseService::kIid, reinterpret_cast<void**>(&service)), S_OK);
  EXPECT_EQ(service->GetReleaseIdOfCycle(3, &release), S_OK);
  EXPECT_EQ(release, 2);
}

// A path is built by climbing from parent to parent and is valid only when the climb reaches the
// root folder. Release 7 climbs through Q1 and then Releases; release 8 has parent 0 and so never
// meets a folder.
TEST_F(ReleaseTreeAtTheGateway, PathsEndAtTheRootOrFail) {
  const struct {
    LONG release;
    HRESULT result;
    const char16_t* path;
  } cases[] = {
      {2, S_OK, u"Releases\\R1"},
      {7, S_OK, u"Releases\\Q1\\Undated"},
      {8, E_FAIL, u""},  // no folder
  };
  for (const auto& c : cases) {
    CComPtr<ISysTreeNode2> node = ItemOf<ISysTreeNode2>(Releases().get(), c.release);
    ASSERT_TRUE(node) << c.release;
    BSTR path = nullptr;
    EXPECT_EQ(node->get_Path(&path), c.result) << c.release;
    // A failed call leaves the pointer null, which is compared as the empty text of the table.
    EXPECT_EQ(path ? Taken(path) : u"", c.path) << c.release;
  }
  // Folders that name each other end with an error instead of climbing on.
  CComPtr<ISysTreeNode2> looped = ItemOf<ISysTreeNode2>(Releases().get(), 9);
  ASSERT_TRUE(looped);
  BSTR path = nullptr;
  EXPECT_TRUE(FAILED(looped->get_Path(&path)));
  EXPECT_EQ(path, nullptr);
}

// A new folder needs a parent and a name together, so the factory takes an array of exactly two
// values: the parent's id, then the name.
TEST_F(ReleaseTreeAtTheGateway, FolderFactoryMakesFoldersOfAnArrayOnly) {
  CComPtr<IBaseFactory> folders = Folders();
  // Packs the given values into a variant that holds an array of variants. SafeArrayPutElement
  // copies each item, strings included, so the array owns its copies and the caller still owns the
  // originals.
  const auto array = [](std::initializer_list<VARIANT> items) {
    SAFEARRAY* made = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
    LONG index = 0;
    for (const VARIANT& item : items) {
      SafeArrayPutElement(made, &index, const_cast<VARIANT*>(&item));
      ++index;
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = made;
    return value;
  };
  VARIANT parent;
  VariantInit(&parent);
  parent.vt = VT_I4;
  parent.lVal = 1;
  VARIANT name;
  VariantInit(&name);
  name.vt = VT_BSTR;
  name.bstrVal = SysAllocString(u"Q2");
  VARIANT two = array({parent, name});
  VARIANT three = array({parent, name, parent});
  CComPtr<IDispatch> made;
  // The same parent and name with a third value are refused for the number of elements, and the
  // message says so.
  EXPECT_EQ(folders->AddItem(three, &made), static_cast<HRESULT>(0x800413EF));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Wrong number of array elements.");
  // A bare number, which is enough for a new release or cycle, is not enough here because it
  // carries no name.
  EXPECT_EQ(folders->AddItem(parent, &made), E_INVALIDARG);
  EXPECT_FALSE(made);
  ForgetSent();
  ASSERT_EQ(folders->AddItem(two, &made), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0][0], (std::pair<std::u16string, std::u16string>{u"TABLE_NAME", u"RELEASE_FOLDERS"}));
  // The parent travels as OWNER_ID, not under its column name as it does for releases and cycles.
  // The entries are checked by position, so their order matters too.
  EXPECT_EQ(posts[0][1], (std::pair<std::u16string, std::u16string>{u"OWNER_ID", u"1"}));
  EXPECT_EQ(posts[0][2], (std::pair<std::u16string, std::u16string>{u"RF_NAME", u"Q2"}));
  // Clearing the arrays frees only their copies of the name; the string allocated above has to be
  // cleared on its own.
  VariantClear(&two);
  VariantClear(&three);
  VariantClear(&name);
}

// Moves a whole period at once. Unchanged dates succeed without a request, a start that is not
// before the end is refused, and a real move takes over the server's dates.
TEST_F(ReleaseTreeAtTheGateway, ReschedulingSendsOnlyARealMove) {
  CComPtr<IRelease2> release = ItemOf<IRelease2>(Releases().get(), 2);
  ASSERT_TRUE(release);
  // The answer is a record within a record: the outer one names the table, and its FIELDS entry
  // holds the changed columns written out as text.
  gateway_.Handle(u"RescheduleTimePeriod", [](const gateway::GatewayRequest&) {
    CFrec fields;
    fields.Add(u"REL_START_DATE", CBstr(u"2024-03-04"));
    fields.Add(u"REL_END_DATE", CBstr(u"2024-04-03"));
    CFrec moved;
    moved.Add(u"TABLE_NAME", CBstr(u"RELEASES"));
    moved.Add(u"FIELDS", fields.WriteText());
    return gateway::Answer().Text(moved.WriteText().Str());
  });
  // These are the dates release 2 already has, so there is nothing to tell the server.
  EXPECT_EQ(release->RescheduleTimePeriod(Date(2024, 3, 1), Date(2024, 3, 31)), S_OK);
  EXPECT_TRUE(Sent(u"RescheduleTimePeriod").empty());
  // Start and end on the same day are refused too; the end must be strictly later.
  EXPECT_EQ(release->RescheduleTimePeriod(Date(2024, 4, 1), Date(2024, 4, 1)), static_cast<HRESULT>(0x800413EC));
  EXPECT_EQ(TakeThreadErrorDescription(), u"The start date must be before end date.");
  ASSERT_EQ(release->RescheduleTimePeriod(Date(2024, 3, 4), Date(2024, 4, 3)), S_OK);
  EXPECT_EQ(Sent(u"RescheduleTimePeriod"),
            (std::vector<Entries>{{{u"TYPE", u"RELEASES"}, {u"KEY", u"2"}, {u"NEW_START_DATE", u"2024-03-04"},
                                   {u"NEW_END_DATE", u"2024-04-03"}}}));
  // The handler does not touch the stored row, so the new end is held by the release object and
  // was not read back from the table.
  DATE end = 0;
  EXPECT_EQ(release->get_EndDate(&end), S_OK);
  EXPECT_EQ(end, Date(2024, 4, 3));

  VARIANT_BOOL has = VARIANT_TRUE;
  // The stored milestone count of release 2 is 0, which reads as having none.
  EXPECT_EQ(release->get_HasMilestones(&has), S_OK);
  EXPECT_EQ(has, VARIANT_FALSE);
  EXPECT_EQ(release->get_HasMilestones(nullptr), E_POINTER);
  LONG days = 0;
  EXPECT_EQ(release->DaysLeft(nullptr), E_POINTER);
  EXPECT_EQ(days, 0);
}

// One clipboard text is pasted twice: into release 7, which does not own cycle 3, and into release
// 2, which does.
TEST_F(ReleaseTreeAtTheGateway, CyclesArePastedOnlyIntoTheirOwnRelease) {
  CComPtr<ISupportCopyPaste4> paste;
  ASSERT_EQ(Cycles()->QueryInterface(ISupportCopyPaste4::kIid, reinterpret_cast<void**>(&paste)), S_OK);
  BSTR copied = nullptr;
  ASSERT_EQ(paste->CopyToClipBoard(Arg(u"3"), 0, Arg(u""), &copied), S_OK);
  const std::u16string text = Taken(copied);
  EXPECT_EQ(paste->PasteFromClipBoard(Arg(text), Arg(u"7"), 0, -1), static_cast<HRESULT>(0x8004058D));
  EXPECT_EQ(TakeThreadErrorDescription(), u"You cannot copy a cycle to another release.");
  // The foreign target is refused on the client, before any paste request goes out.
  EXPECT_TRUE(Sent(u"PasteData").empty());
  EXPECT_EQ(paste->PasteFromClipBoard(Arg(text), Arg(u"2"), 0, -1), S_OK)
      << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_EQ(Sent(u"PasteData").size(), 1u);
}

// The counterpart for releases of the cycle field test: here several ids do not make a list.
TEST_F(ReleaseTreeAtTheGateway, ReleaseTreeFieldsResolveToReleases) {
  VARIANT value;
  VariantInit(&value);
  // The text names releases 7 and 2, but the value is one release object, the first named. That is
  // why it is asked for IRelease directly below.
  ASSERT_EQ(ResolveTreeFieldValue(15, CBstr(u"7;2"), &value, connectionObject_->Link()), S_OK);
  ASSERT_EQ(value.vt, VT_DISPATCH);
  EXPECT_EQ(FieldText(CComPtr<IBaseField>(ItemOf<IBaseField>(Releases().get(), 7)).get(), u"REL_NAME"), u"Undated");
  CComPtr<IRelease> first;
  ASSERT_EQ(value.pdispVal->QueryInterface(IRelease::kIid, reinterpret_cast<void**>(&first)), S_OK);
  BSTR name = nullptr;
  EXPECT_EQ(first->get_Name(&name), S_OK);
  EXPECT_EQ(Taken(name), u"Undated");
  VariantClear(&value);
  // An id that no release has is no error: the call succeeds and leaves the value empty, so
  // callers must check the type before using the object.
  ASSERT_EQ(ResolveTreeFieldValue(16, CBstr(u"99"), &value, connectionObject_->Link()), S_OK);
  EXPECT_EQ(value.vt, VT_EMPTY);
}

// A field picked from the release tree has to say where picking starts. The root comes from the
// field's description in the project data, not from any release.
TEST_F(ReleaseTreeAtTheGateway, ReleaseTreeFieldsHaveTheRootFolderAsTheirRoot) {
  RefPtr<CProjectData> project;
  ASSERT_EQ(FindProjectDataOfSession(connectionObject_->Link(), project), S_OK);
  const std::shared_ptr<CSystemFields> fields =
      std::dynamic_pointer_cast<CSystemFields>(project->SystemFields(connectionObject_->Link()));
  ASSERT_TRUE(fields);
  CComPtr<IDispatch> root;
  // REL_USER_01 is the one field that SetUp gave the tree edit style.
  ASSERT_EQ(fields->GetFieldRoot(CBstr(u"REL_USER_01"), connectionObject_->Link(), &root), S_OK);
  ASSERT_TRUE(root);
  CComPtr<IReleaseFolder> folder;
  ASSERT_EQ(root->QueryInterface(IReleaseFolder::kIid, reinterpret_cast<void**>(&folder)), S_OK);
  BSTR name = nullptr;
  EXPECT_EQ(folder->get_Name(&name), S_OK);
  EXPECT_EQ(Taken(name), u"Releases");
}

// A graph builder whose definitions write down what they are given; a
// named step may be made to fail.
class GraphBuilderAtHand {
 public:
  // The registered creator and the callbacks below all hold this object's address. It must
  // therefore outlive each builder and definition made through it, and for the same reason it
  // cannot be copied.
  GraphBuilderAtHand() {
    RegisterConnectionObjectCreator(u"CGraphBuilder", [this](const CConnectionObjectArgs&, IDispatch** made) {
      auto* builder = new ScriptedObject();
      builder->members[u"CreateGraphDefinition"] = [this](const std::vector<VARIANT>& args, VARIANT* result) {
        // Each step is logged before it may fail, so the log of a failing case still ends with the
        // step that failed.
        log.push_back(u"definition " + CBstr::FromVariant(args.at(0)) + u" " + CBstr::FromVariant(args.at(1)));
        if (failing == u"definition") return E_ACCESSDENIED;
        auto* definition = new ScriptedObject();
        definition->members[u"Property"] = [this](const std::vector<VARIANT>& put, VARIANT*) {
          // The variant's type is logged beside its value, because as text a number and a string
          // with the same digits would look alike.
          const std::u16string type = put.at(1).vt == VT_I4 ? u" (long)" : u" (other)";
          log.push_back(u"property " + CBstr::FromVariant(put.at(0)) + u" = " + CBstr::FromVariant(put.at(1)) +
                        type);
          return failing == u"property" ? E_INVALIDARG : S_OK;
        };
        // The reference taken here is the one that passes to the caller with the result.
        definition->AddRef();
        result->vt = VT_DISPATCH;
        result->pdispVal = definition;
        return S_OK;
      };
      builder->members[u"BuildGraph"] = [this](const std::vector<VARIANT>& args, VARIANT* result) {
        // Tells whether the builder was given exactly one argument and that an object, which is
        // what a definition from the step above is.
        log.push_back(args.size() == 1 && args[0].vt == VT_DISPATCH && args[0].pdispVal ? u"build of the definition"
                                                                                         : u"build of something else");
        if (failing == u"build") return E_FAIL;
        auto* graph = new ScriptedObject();
        graph->AddRef();
        result->vt = VT_DISPATCH;
        result->pdispVal = graph;
        return S_OK;
      };
      builder->AddRef();
      *made = builder;
      return S_OK;
    });
  }
  // Takes the creator away again, so that no later test calls into an object that is gone.
  ~GraphBuilderAtHand() { RegisterConnectionObjectCreator(u"CGraphBuilder", nullptr); }
  GraphBuilderAtHand(const GraphBuilderAtHand&) = delete;
  GraphBuilderAtHand& operator=(const GraphBuilderAtHand&) = delete;
  std::vector<std::u16string> log;
  // The step to fail: "definition", "property" or "build". An empty text lets all of them succeed.
  std::u16string failing;
};

// Building a graph takes three steps in order: get a definition, set one property on it, build.
// The cases check the numbers passed for each entity and that a failure stops the steps that would
// follow.
TEST_F(ReleaseTreeAtTheGateway, CoverageGraphsAskTheBuilderForTheirModuleAndEntity) {
  GraphBuilderAtHand builder;
  CComPtr<IReleaseFactory> releases;
  ASSERT_EQ(Releases()->QueryInterface(IReleaseFactory::kIid, reinterpret_cast<void**>(&releases)), S_OK);
  CComPtr<ICycleFactory> cycles;
  ASSERT_EQ(Cycles()->QueryInterface(ICycleFactory::kIid, reinterpret_cast<void**>(&cycles)), S_OK);
  // The two calls belong to different interfaces; wrapping them gives both one signature, so they
  // can share the table of cases.
  const auto ofRelease = [&](IDispatch** graph) { return releases->BuildCoverageGraph(2, graph); };
  const auto ofCycle = [&](IDispatch** graph) { return cycles->BuildCoverageGraph(3, graph); };
  struct Case {
    const char* name;
    std::function<HRESULT(IDispatch**)> build;
    const char16_t* failing;
    HRESULT result;
    std::vector<std::u16string> log;
  };
  const Case cases[] = {
      {"a release: the release module, its id as the release property", ofRelease, u"", S_OK,
       {u"definition 7 5", u"property 11 = 2 (long)", u"build of the definition"}},
      {"a cycle: the cycle module, its id as the cycle property", ofCycle, u"", S_OK,
       {u"definition 8 5", u"property 10 = 3 (long)", u"build of the definition"}},
      {"no definition: nothing more is asked", ofRelease, u"definition", E_ACCESSDENIED, {u"definition 7 5"}},
      {"a refused property: nothing is built", ofRelease, u"property", E_INVALIDARG,
       {u"definition 7 5", u"property 11 = 2 (long)"}},
      {"a failed build: its result", ofCycle, u"build", E_FAIL,
       {u"definition 8 5", u"property 10 = 3 (long)", u"build of the definition"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The builder serves all cases, so its log must be emptied each time or it would still hold
    // the steps of the case before.
    builder.log.clear();
    builder.failing = c.failing;
    CComPtr<IDispatch> graph;
    EXPECT_EQ(c.build(&graph), c.result);
    // A graph is handed out exactly when the call succeeds; on a failure the pointer stays null.
    EXPECT_EQ(graph.get() != nullptr, c.result == S_OK);
    EXPECT_EQ(builder.log, c.log);
  }
  builder.log.clear();
  EXPECT_EQ(releases->BuildCoverageGraph(2, nullptr), E_POINTER);
  EXPECT_EQ(cycles->BuildCoverageGraph(3, nullptr), E_POINTER);
  // A missing result pointer is noticed before the builder is asked for anything.
  EXPECT_TRUE(builder.log.empty());
}

// The conversion happens on the server, and the client passes on the id of the folder made there.
// An empty filter or grouping is left out of the request altogether, not sent as an empty entry.
TEST_F(ReleaseTreeAtTheGateway, CycleBecomesATestSetFolderOfTheServersId) {
  CComPtr<IConvertToTestSet> cycle = ItemOf<IConvertToTestSet>(Cycles().get(), 3);
  ASSERT_TRUE(cycle);
  std::u16string answer = u"{ID:42}";
  // The handler holds the answer by reference, so the assignment further down changes what the
  // server says without a new handler.
  gateway_.Handle(u"ConvertEntityToTestSet", [&answer](const gateway::GatewayRequest&) {
    return gateway::Answer().Text(answer);
  });
  const struct {
    const char* name;
    const char16_t* filter;
    const char16_t* groupBy;
    Entries sent;
  } cases[] = {
      {"no filter, no grouping: neither is sent", u"", u"", {{u"FATHERID", u"5"}, {u"Name", u"From C1"}}},
      {"both sent as given",
       u"[Filter]{TS_STATUS:Ready}",
       u"TS_SUBJECT",
       {{u"FATHERID", u"5"}, {u"Name", u"From C1"}, {u"TestFilter", u"[Filter]{TS_STATUS:Ready}"},
        {u"GroupBy", u"TS_SUBJECT"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetSent();
    LONG folder = 0;
    EXPECT_EQ(cycle->ConvertEntityToTestSet(5, Arg(u"From C1"), Arg(c.filter), Arg(c.groupBy), &folder), S_OK)
        << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    EXPECT_EQ(folder, 42);
    EXPECT_EQ(Sent(u"ConvertEntityToTestSet"), (std::vector<Entries>{c.sent}));
  }
  // An answer without the new folder's id made nothing: a failure, not 0.
  answer = u"{}";
  // Starts at 7 so that the 0 expected afterwards proves the failing call itself cleared the
  // result.
  LONG folder = 7;
  EXPECT_TRUE(FAILED(cycle->ConvertEntityToTestSet(5, Arg(u"From C1"), Arg(u""), Arg(u""), &folder)));
  EXPECT_EQ(folder, 0);
  EXPECT_EQ(cycle->ConvertEntityToTestSet(5, Arg(u"From C1"), Arg(u""), Arg(u""), nullptr), E_POINTER);
}

// Follows a template paste from the request to the tree: what is sent, which release comes back,
// and whether a tree that was already listed shows it.
TEST_F(ReleaseTreeAtTheGateway, ReleasePastedFromATemplateLandsInTheTargetFolder) {
  // The server copies the release named under the target folder and names
  // the copy as the paste's target.
  gateway_.Handle(u"PasteData", [this](const gateway::GatewayRequest& request) {
    CFrec asked{CBstr(request.call->TextInput(0))};
    // The record has to be read before its entries can be asked for. The copied row still has the
    // old parent, so the parent is then set to the paste's target, here folder 5.
    asked.ReadRecord();
    const long long copy = store_.CopyRow(u"RELEASES", asked.GetLong(u"IDS"));
    store_.Update(u"RELEASES", copy, u"REL_PARENT_ID", asked.Get(u"TARGET").Str());
    // The new id goes back as a record inside the IDS entry, and from there the client learns
    // which release to hand out.
    CFrec ids;
    ids.AddLong(u"TARGET_ID", static_cast<LONG>(copy));
    CFrec answer;
    answer.Add(u"IDS", ids.WriteText());
    return gateway::Answer().Text(answer.WriteText().Str());
  });
  CComPtr<IBaseFactory> releases = Releases();
  CComPtr<ISupportCopyPaste4> copy;
  ASSERT_EQ(releases->QueryInterface(ISupportCopyPaste4::kIid, reinterpret_cast<void**>(&copy)), S_OK);
  BSTR copied = nullptr;
  ASSERT_EQ(copy->CopyToClipBoard(Arg(u"2"), 0, Arg(u""), &copied), S_OK);
  const std::u16string clipboard = Taken(copied);
  // The children of Q1 as the tree shows them from its root; listed once
  // before the paste, so that the tree holds them.
  CComPtr<IReleaseFolderFactory> folders;
  ASSERT_EQ(Folders()->QueryInterface(IReleaseFolderFactory::kIid, reinterpret_cast<void**>(&folders)), S_OK);
  // Finds Q1 by name among the root's children, which are counted from 1, and returns how many
  // children it has. Any failure, or no such folder, gives -1, which cannot be mistaken for a real
  // count.
  const auto childrenOfQ1 = [&]() -> LONG {
    CComPtr<IDispatch> rootObject;
    CComPtr<ISysTreeNode2> root;
    LONG count = 0;
    if (FAILED(folders->get_Root(&rootObject)) || !rootObject ||
        FAILED(rootObject->QueryInterface(ISysTreeNode2::kIid, reinterpret_cast<void**>(&root))) ||
        FAILED(root->get_Count(&count))) {
      return -1;
    }
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IDispatch> child;
      CComPtr<ISysTreeNode2> node;
      BSTR name = nullptr;
      if (FAILED(root->get_Child(i, &child)) || !child ||
          FAILED(child->QueryInterface(ISysTreeNode2::kIid, reinterpret_cast<void**>(&node))) ||
          FAILED(node->get_Name(&name))) {
        return -1;
      }
      if (Taken(name) != u"Q1") continue;
      LONG children = 0;
      return SUCCEEDED(node->get_Count(&children)) ? children : -1;
    }
    return -1;
  };
  // Before the paste Q1 holds only release 7.
  EXPECT_EQ(childrenOfQ1(), 1);

  CComPtr<IReleaseFactory2> templates;
  ASSERT_EQ(releases->QueryInterface(IReleaseFactory2::kIid, reinterpret_cast<void**>(&templates)), S_OK);
  ForgetSent();
  CComPtr<IDispatch> made;
  ASSERT_EQ(templates->PasteReleaseFromTemplate(Arg(clipboard), Arg(u"5"), &made), S_OK)
      << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  const std::vector<Entries> pastes = Sent(u"PasteData");
  ASSERT_EQ(pastes.size(), 1u);
  // An absent entry comes back as "(missing)", so that it differs from one sent empty.
  // IGNORE_DUPLICATE_NAME_EXCEPTION is expected to be sent, with no value.
  const auto entry = [&](const char16_t* name) -> std::u16string {
    for (const auto& [key, value] : pastes[0]) {
      if (key == name) return value;
    }
    return u"(missing)";
  };
  EXPECT_EQ(entry(u"TYPE"), u"RELEASES");
  EXPECT_EQ(entry(u"IDS"), u"2");
  EXPECT_EQ(entry(u"IGNORE_DUPLICATE_NAME_EXCEPTION"), u"");
  EXPECT_EQ(entry(u"TARGET"), u"5");
  EXPECT_EQ(entry(u"COPY_PASTE_MODE"), u"1");  // as a template

  // The copy handed back is the server's new release, in the target folder
  // and in the tree under it.
  ASSERT_TRUE(made);
  CComPtr<ISysTreeNode2> pasted;
  ASSERT_EQ(made->QueryInterface(ISysTreeNode2::kIid, reinterpret_cast<void**>(&pasted)), S_OK);
  LONG id = 0;
  ASSERT_EQ(pasted->get_NodeID(&id), S_OK);
  // The id must be that of the copy; handing back release 2, the source, would be wrong.
  EXPECT_NE(id, 2);
  EXPECT_EQ(FieldText(CComPtr<IBaseField>(ItemOf<IBaseField>(releases.get(), id)).get(), u"REL_PARENT_ID"), u"5");
  BSTR path = nullptr;
  ASSERT_EQ(pasted->get_Path(&path), S_OK);
  EXPECT_EQ(Taken(path), u"Releases\\Q1\\R1");
  // Q1 was listed before the paste, so the count going from 1 to 2 shows that the tree took in the
  // new release and did not answer from its old list.
  EXPECT_EQ(childrenOfQ1(), 2);
}

TEST_F(ReleaseTreeAtTheGateway, FiguresOfADateThatCannotBeCountedUseTheServersMarker) {
  // Past the last calendar day a DATE is no date: its day count is 65535,
  // and the figures built on it add to that rather than fail.
  const DATE noDay = 3e6;
  EXPECT_EQ(DaysFromTo(Date(2024, 3, 1), noDay), kUncountableDays);
  // With one end uncountable, the marker stands in for the count and the usual 1 for the closing
  // day is still added, giving 65536 for both duration and days left. The start still decides
  // started: 1 February lies before the clock's 20 February, an uncountable start counts as not
  // begun.
  const struct {
    const char* name;
    DATE start;
    DATE end;
    PeriodFigures figures;
  } cases[] = {
      {"started, an end that cannot be counted", Date(2024, 2, 1), noDay, {kUncountableDays + 1, kUncountableDays + 1, true}},
      {"not started, a start that cannot be counted", noDay, Date(2024, 3, 31),
       {kUncountableDays + 1, kUncountableDays + 1, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the two dates are passed; the present moment comes from the fake clock that the fixture
    // set.
    const PeriodFigures figures = FiguresOfPeriod(c.start, c.end);
    EXPECT_EQ(figures.duration, c.figures.duration);
    EXPECT_EQ(figures.daysLeft, c.figures.daysLeft);
    EXPECT_EQ(figures.started, c.figures.started);
  }
}

}  // namespace
}  // namespace qv::testing
