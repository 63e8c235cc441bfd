/*
 * Builds a small in-memory project behind a loopback gateway and opens it to tests as the
 * connection's factories and typed items. SetUp creates the tables, describes their columns to the
 * client, registers the factories and inserts rows whose ids the tests use as literals. A test
 * sets rights with Allow, acts through the client interfaces, then reads which rights were asked
 * from Asked and which requests went out from Sent. Both records add up until they are emptied, so
 * a check covers everything since the last emptying. TearDown undoes the registrations, which
 * reach beyond the single fixture object.
 */
#pragma once
// The analysis area at the loopback gateway: the analysis and dashboard
// tables of a small project (two "ANALYSIS" segments with their trees, a
// few items, a page showing one of them), the factory classes registered,
// and the action names the checks ask recorded.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/values/variant_list.h"
#include "client/entities/releases/analysis_folders/analysis_folder_factory.h"
#include "client/entities/releases/analysis_items/analysis_item_factory.h"
#include "client/entities/releases/analysis_object/analysis_object.h"
#include "client/entities/releases/analysis_rules/analysis_permission.h"
#include "client/entities/releases/analysis_segments/analysis_segment_factory.h"
#include "client/entities/releases/public_entity_keys/public_entity_key_factory.h"
#include "client/idl/analysis.h"
#include "client/idl/dashboards.h"
#include "client/core/entities/entity_key.h"
#include "tests/client/entities/libraries/support/libraries_fixture.h"
#include "tests/client/framework/fields/fields_fixture.h"
#include "tests/client/support/entity_ids.h"
#include "tests/client/support/thread_error.h"
#include "tests/gateway/entity_requests/analysis_requests.h"
#include "platform/text/utf.h"

#include "client/entities/releases/analysis_item_files/analysis_item_file_factory.h"
#include "client/entities/releases/dashboards/dashboard_folder_factory.h"
#include "client/entities/releases/dashboards/dashboard_page_factory.h"
#include "client/entities/releases/dashboards/dashboard_page_item_factory.h"

namespace qv::testing {

// The low 16 bits of each code are the decimal number beside it: 0x058E is 1422 and 0x2B68 is
// 11112. The cast is needed because the hex literal is unsigned and HRESULT is a signed type.
inline constexpr HRESULT kRefused = static_cast<HRESULT>(0x8004058Eu);      // 1422
inline constexpr HRESULT kReadOnly = static_cast<HRESULT>(0x80042B68u);     // 11112
inline constexpr HRESULT kUnsupported = static_cast<HRESULT>(0x800403EAu);  // 1002
inline constexpr HRESULT kNodeNotFound = static_cast<HRESULT>(0x800403FFu); // 1023
inline constexpr HRESULT kDisabled = static_cast<HRESULT>(0x80041771u);     // 6001
inline const std::u16string kRefusedText = u"You do not have the required permissions to execute this action.";

// Notes the names of the actions asked about, in order.
class RecordingCustomization : public FactoryCustomization {
 public:
  std::vector<std::u16string> asked;
  // The name is stored before the base class is asked, so a question that ends in a refusal is
  // recorded too. Repeats are kept, and tests rely on that to count how often a right is asked.
  HRESULT Action(const CBstr& name, std::shared_ptr<ICustomizationAction>& action) override {
    asked.push_back(name.Str());
    return FactoryCustomization::Action(name, action);
  }
};

// How far a right granted by Allow reaches: not at all, to entities the user owns, or to every
// entity.
enum class Right { kNone, kOwnerOnly, kFull };

class AnalysisAtTheGateway : public LibrariesAtTheGateway {
 protected:
  // Members are initialized before this body runs, so recording_ already exists. Both pointers
  // then share one object: the base fixture works through customization_ while the tests read the
  // names from recording_.
  AnalysisAtTheGateway() { customization_ = recording_; }

  void SetUp() override {
    // A fatal failure in the base SetUp would otherwise just return here, and the inserts below
    // would run on a half-built gateway.
    ASSERT_NO_FATAL_FAILURE(LibrariesAtTheGateway::SetUp());
    // Every column gets these same properties, so differences in behaviour between fields come
    // from the client's own rules and not from the field descriptions.
    const Properties plain{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                           {u"SF_IS_CANFILTER", u"Y"}};
    // Each table is entered twice: in the store, which holds its rows, and in the customization,
    // which describes its fields to the client. The key column is kept apart from the other
    // columns in the schema, so it gets its own row.
    for (const gateway::TableSchema& table : gateway::AnalysisTableSchemas()) {
      store_.AddTable(table);
      customization_->rows.push_back(Field(table.keyColumn.c_str(), table.name.c_str(), plain));
      for (const auto& [column, type] : table.columns) {
        customization_->rows.push_back(Field(column.c_str(), table.name.c_str(), plain));
      }
    }
    requests_->ServeSimpleKeyTables(gateway_, gateway::AnalysisSimpleKeyTables());
    analysis_ = std::make_unique<gateway::AnalysisRequests>(gateway_, store_);
    // TearDown unregisters in exactly the reverse of this order. A factory added here needs its
    // counterpart at the mirrored place there, or it stays registered for the next test.
    RegisterAnalysisItemFactory();
    RegisterAnalysisItemFolderFactory();
    RegisterAnalysisSegmentFactory();
    RegisterPublicEntityKeyFactory();
    RegisterDashboardFolderFactory();
    RegisterDashboardPageFactory();
    RegisterDashboardPageItemFactory();
    RegisterAnalysisItemFileFactory();
    InstallAnalysisObject();

    // Segments 1 and 2 share the ANALYSIS extension and differ in scope. Segment 3 repeats the
    // name Public under another extension and gets no folder, which makes it the case of a segment
    // without a root.
    store_.Insert(u"ANALYSIS_SEGMENTS", 1, {{u"AS_NAME", u"Public"}, {u"AS_EXTENSION", u"ANALYSIS"}, {u"AS_IS_PUBLIC", u"Y"}});
    store_.Insert(u"ANALYSIS_SEGMENTS", 2, {{u"AS_NAME", u"Private"}, {u"AS_EXTENSION", u"ANALYSIS"}, {u"AS_IS_PUBLIC", u"N"}});
    store_.Insert(u"ANALYSIS_SEGMENTS", 3, {{u"AS_NAME", u"Public"}, {u"AS_EXTENSION", u"REPORTS"}, {u"AS_IS_PUBLIC", u"Y"}});
    const auto folder = [&](long long id, const char16_t* name, const char16_t* parent, const char16_t* segment,
                            const char16_t* isPublic) {
      store_.Insert(u"ANALYSIS_ITEM_FOLDERS", id,
                    {{u"AIF_NAME", name}, {u"AIF_PARENT_ID", parent}, {u"AIF_SEGMENT_ID", segment},
                     {u"AIF_PUBLIC", isPublic}, {u"AIF_VER_STAMP", u"1"}});
    };
    // A parent of -1 marks a root. Folder 1 is the root of segment 1 with folder 3 below it;
    // folder 2 is the root of segment 2 with folders 4, 5 and 6. Folder 6 stays without items on
    // purpose.
    folder(1, u"Public", u"-1", u"1", u"Y");
    folder(2, u"Private", u"-1", u"2", u"N");
    folder(3, u"Shared", u"1", u"1", u"Y");
    folder(4, u"Mine", u"2", u"2", u"N");
    folder(5, u"Drafts", u"2", u"2", u"N");
    folder(6, u"Empty", u"2", u"2", u"N");
    const auto item = [&](long long id, const char16_t* name, const char16_t* parent, const char16_t* segment,
                          const char16_t* isPublic, const char16_t* type, const char16_t* owner) {
      store_.Insert(u"ANALYSIS_ITEMS", id,
                    {{u"AI_NAME", name}, {u"AI_PARENT_ID", parent}, {u"AI_SEGMENT_ID", segment},
                     {u"AI_PUBLIC", isPublic}, {u"AI_TYPE", type}, {u"AI_MODULE", u"Dashboard"},
                     {u"AI_OWNER", owner}, {u"AI_VER_STAMP", u"1"}});
    };
    // Each item differs in what the permission checks look at. Item 10 is public and bob's, item
    // 11 is private and alice's, and item 12 has type T1, the one type found below folder 5.
    item(10, u"Burn-down", u"3", u"1", u"Y", u"T", u"bob");
    item(11, u"Open defects", u"4", u"2", u"N", u"T", u"alice");
    item(12, u"Draft", u"5", u"2", u"N", u"T1", u"alice");
    // The dashboard trees: each segment's root, bob's public folder with
    // his public page showing the public graph, and alice's private folder.
    const auto dashboardFolder = [&](long long id, const char16_t* name, const char16_t* parent,
                                     const char16_t* segment, const char16_t* isPublic, const char16_t* owner) {
      store_.Insert(u"DASHBOARD_FOLDERS", id,
                    {{u"DF_NAME", name}, {u"DF_PARENT_ID", parent}, {u"DF_SEGMENT_ID", segment},
                     {u"DF_PUBLIC", isPublic}, {u"DF_OWNER", owner}, {u"DF_VER_STAMP", u"1"}});
    };
    dashboardFolder(1, u"Public", u"-1", u"1", u"Y", u"");
    dashboardFolder(2, u"Private", u"-1", u"2", u"N", u"");
    dashboardFolder(3, u"Team", u"1", u"1", u"Y", u"bob");
    dashboardFolder(4, u"Mine", u"2", u"2", u"N", u"alice");
    store_.Insert(u"DASHBOARD_PAGES", 1,
                  {{u"DP_NAME", u"Team"}, {u"DP_FOLDER_ID", u"3"}, {u"DP_SEGMENT_ID", u"1"}, {u"DP_PUBLIC", u"Y"},
                   {u"DP_OWNER", u"bob"}, {u"DP_TYPE", u"General"}, {u"DP_VER_STAMP", u"1"}});
    // This row ties page 1 to item 10. It is the reason why the pages question finds item 10, and
    // folders 3 and 1 above it, but not item 11.
    store_.Insert(u"DASHBOARD_PAGE_ITEMS", 1, {{u"DPI_PAGE_ID", u"1"}, {u"DPI_ANALYSIS_ITEM_ID", u"10"},
                                                  {u"DPI_POSITION_ROW", u"0"}, {u"DPI_POSITION_COLUMN", u"0"},
                                                  {u"DPI_HEIGHT", u"1"}, {u"DPI_WIDTH", u"2"}, {u"DPI_VER_STAMP", u"1"}});
    // Requests sent during the set-up are dropped, so a test that counts requests starts from
    // zero.
    ForgetSent();
  }
  void TearDown() override {
    // The base goes down first, while the factories are still registered. The request handlers in
    // analysis_ were built on gateway_ and store_ and are released next, before those members are
    // destroyed.
    LibrariesAtTheGateway::TearDown();
    analysis_.reset();
    RemoveAnalysisObject();
    UnregisterAnalysisItemFileFactory();
    UnregisterDashboardPageItemFactory();
    UnregisterDashboardPageFactory();
    UnregisterDashboardFolderFactory();
    UnregisterPublicEntityKeyFactory();
    UnregisterAnalysisSegmentFactory();
    UnregisterAnalysisItemFolderFactory();
    UnregisterAnalysisItemFactory();
  }

  // Alice's right for the action, as both questions answer it.
  void Allow(const char16_t* action, Right right) {
    // The masks and the permitted list are written together because the client can ask in either
    // way. Owner-only gives a full mask of 0, an owner mask of 1 and a filled permitted list; none
    // gives 0, 0 and an empty list. Each call replaces the earlier setting of that action.
    FakeAction& entry = customization_->actions[action];
    entry.fullMask = CBstr(right == Right::kFull ? u"1" : u"0");
    entry.ownerMask = CBstr(right == Right::kOwnerOnly ? u"1" : u"0");
    entry.permitted.clear();
    if (right != Right::kNone) entry.permitted = {3};
  }
  // The action names asked since the last call.
  std::vector<std::u16string> Asked() {
    std::vector<std::u16string> asked;
    // The swap empties the record while handing it over. A bare call to Asked therefore serves to
    // discard names that the next check should not see.
    asked.swap(recording_->asked);
    return asked;
  }

  CComPtr<IBaseFactory> Items() { return ConnectionFactory(&IQvConnection13::get_AnalysisItemFactory); }
  CComPtr<IBaseFactory> Folders() { return ConnectionFactory(&IQvConnection13::get_AnalysisItemFolderFactory); }
  CComPtr<IBaseFactory> Segments() { return ConnectionFactory(&IQvConnection13::get_AnalysisSegmentFactory); }
  CComPtr<IBaseFactory> DashboardFolders() { return ConnectionFactory(&IQvConnection13::get_DashboardFolderFactory); }
  CComPtr<IBaseFactory> Pages() { return ConnectionFactory(&IQvConnection13::get_DashboardPageFactory); }
  CComPtr<IBaseFactory> PageItems() { return ConnectionFactory(&IQvConnection13::get_DashboardPageItemFactory); }
  CComPtr<IDashboardFolder2> DashboardFolder(LONG id) { return ItemOf<IDashboardFolder2>(DashboardFolders().get(), id); }
  CComPtr<IDashboardPage4> Page(LONG id) { return ItemOf<IDashboardPage4>(Pages().get(), id); }
  CComPtr<IAnalysisItem2> Item(LONG id) { return ItemOf<IAnalysisItem2>(Items().get(), id); }
  CComPtr<IAnalysisItemFolder2> Folder(LONG id) { return ItemOf<IAnalysisItemFolder2>(Folders().get(), id); }
  // The factory a folder's property gives.
  template <class I>
  CComPtr<I> FolderFactory(LONG folder, HRESULT (IAnalysisItemFolder::*getter)(IDispatch**)) {
    CComPtr<IAnalysisItemFolder2> owner = Folder(folder);
    CComPtr<IDispatch> made;
    if (!owner || FAILED((owner.get()->*getter)(&made)) || !made) return {};
    CComPtr<I> face;
    made->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
    return face;
  }
  // Ids are stored as VT_I4 in the order given. An empty initializer yields a real list with no
  // entries, not a null pointer.
  CComPtr<IList> IdList(std::initializer_list<LONG> ids) {
    CComPtr<IList> list;
    CVariantList::CreateList(&list);
    for (const LONG id : ids) {
      VARIANT value;
      VariantInit(&value);
      value.vt = VT_I4;
      value.lVal = id;
      list->Add(value);
    }
    return list;
  }
  // The handle starts out null and the lookup's result is not looked at, so a caller must check
  // the handle itself.
  RefPtr<CProjectData> Project() {
    RefPtr<CProjectData> data(static_cast<CProjectData*>(nullptr));
    FindProjectDataOfSession(connectionObject_->Link(), data);
    return data;
  }
  // Cache entries are addressed by domain, project, id and table together. The same id in another
  // table therefore gives a different key.
  CBstr KeyOf(LONG id, const char16_t* table) {
    return CExtensibleID(CBstr(gateway::SampleProject::kDomain), CBstr(gateway::SampleProject::kProject), id,
                         CBstr(table))
        .ToString();
  }

  std::shared_ptr<RecordingCustomization> recording_ = std::make_shared<RecordingCustomization>();
  std::unique_ptr<gateway::AnalysisRequests> analysis_;
};

// A VT_NULL key is what the tests pass to AddItem for a new entity that has no id yet.
inline VARIANT NullKey() {
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_NULL;
  return key;
}

}  // namespace qv::testing
