// The test folders and test-lab folders through their factories at the
// loopback gateway, with the trees' older faces (subject nodes, the
// test-set tree manager) over them:
//
//   ALL_LISTS  2 "Subject" (AAAAA) holding 5 "A" (AAAAAAAB) and 7 "C"
//              (AAAAAAAC); 5 holds 6 "B" (AAAAAAABAAA)
//   CYCL_FOLD  0 "Root" (AAA) holding 1 "Sprint" (AAAAAA) and 3 "Other"
//              (AAAAAB); 1 holds 2 "Week 1" (AAAAAAAAA)
//   CYCLE      10 "Smoke" in 2, 11 "Loose" in -2, 12 "Nightly" in 1
//   TEST       20 "Login" in 5
//   TESTCYCL   50 (test 20) in 12, 51 (test 20, not run) in 10, 52 in 11
//   CROS_REF   301 "plan.txt" of folder 5, 302 of folder 7, 303 of test 20
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/core/connection/connection.h"
#include "client/core/entities/entity_key.h"
#include "client/core/module/module_settings.h"
#include "client/core/records/frec.h"
#include "client/entities/defects/attachments/records_service.h"
#include "client/entities/defects/repository/storage_service.h"
#include "client/entities/test_lab/test_instances/test_instance_factory.h"
#include "client/entities/test_lab/test_lab_folders/test_lab_folder_factory.h"
#include "client/entities/test_lab/test_set_tree/tree_manager.h"
#include "client/entities/test_lab/test_sets/test_set_factory.h"
#include "client/entities/test_plan/subject_nodes/subject_node.h"
#include "client/entities/test_plan/test_folders/test_folder_factory.h"
#include "client/entities/test_plan/tests/test_factory.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/field_object/qv_field.h"
#include "client/framework/fields/system_fields_service.h"
#include "client/framework/subject_tree/subject_nodes.h"
#include "client/framework/subject_tree/tree_manager.h"
#include "client/framework/subscriptions/subscription_service.h"
#include "client/framework/types/object_type_manager.h"
#include "client/idl/attachments.h"
#include "client/idl/subject_tree.h"
#include "client/idl/test_set_tree.h"
#include "platform/automation/bstr.h"
#include "platform/com/dispatch_driver.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/bstr_arg.h"
#include "tests/client/support/sample_project_login.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/client/support/thread_error.h"
#include "tests/client/support/variant_args.h"
#include "tests/client/support/transport_gateway.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::testing {
namespace {

using Entries = std::vector<std::pair<std::u16string, std::u16string>>;

// Takes over the text: copies it, then frees it, so the caller must not use or free it afterwards.
// A null text gives an empty string, which makes a getter that wrote nothing show up as a
// mismatch.
std::u16string Taken(BSTR text) {
  std::u16string kept = text ? std::u16string(qv::BstrView(text)) : std::u16string();
  SysFreeString(text);
  return kept;
}

// A number needs no clearing, so callers can pass the result straight into a call and drop it.
VARIANT Number(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// Reads a column through the item's field interface and returns it as text. A missing item, a
// missing interface or a failed read gives "(failed)", while a null or empty column gives an empty
// string, so the two cases stay distinct in a comparison.
std::u16string FieldText(IDispatch* item, const char16_t* column) {
  CComPtr<IBaseField> field;
  if (!item || FAILED(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) return u"(failed)";
  VARIANT value;
  VariantInit(&value);
  if (FAILED(field->get_Field(Arg(column), &value))) return u"(failed)";
  const std::u16string text = value.vt == VT_NULL || value.vt == VT_EMPTY ? u"" : CBstr(value).Str();
  VariantClear(&value);
  return text;
}

// Returns the first value under the name. "(absent)" keeps an entry that was not sent apart from
// one sent with an empty value.
std::u16string ValueIn(const Entries& entries, std::u16string_view name) {
  for (const auto& [key, value] : entries) {
    if (key == name) return value;
  }
  return u"(absent)";
}

// Collects the ids in list order, counting positions from 1. An item that cannot be read is
// skipped, so it shows as a shorter result. A null list gives the same empty result as an empty
// one, so the tests check the call that made the list as well.
std::vector<LONG> IdsOf(IList* list) {
  std::vector<LONG> ids;
  LONG count = 0;
  if (!list || FAILED(list->get_Count(&count))) return ids;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    CComPtr<IBaseField> field;
    VARIANT id;
    VariantInit(&id);
    // The id is converted in place to a 32-bit number, because an item may hand out its key in
    // another variant type.
    if (SUCCEEDED(list->get_Item(i, &item)) && item.vt == VT_DISPATCH &&
        SUCCEEDED(item.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field))) &&
        SUCCEEDED(field->get_ID(&id)) && SUCCEEDED(VariantChangeType(&id, &id, 0, VT_I4))) {
      ids.push_back(id.lVal);
    }
    VariantClear(&id);
    VariantClear(&item);
  }
  return ids;
}

// The same walk as IdsOf, but through the tree-node interface, for lists whose items are nodes.
// Each name is freed by Taken as it is copied.
std::vector<std::u16string> NamesOf(IList* list) {
  std::vector<std::u16string> names;
  LONG count = 0;
  if (!list || FAILED(list->get_Count(&count))) return names;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    CComPtr<ISysTreeNode> node;
    BSTR name = nullptr;
    if (SUCCEEDED(list->get_Item(i, &item)) && item.vt == VT_DISPATCH &&
        SUCCEEDED(item.pdispVal->QueryInterface(IID_ISysTreeNode, reinterpret_cast<void**>(&node))) &&
        SUCCEEDED(node->get_Name(&name))) {
      names.push_back(Taken(name));
    }
    VariantClear(&item);
  }
  return names;
}

// Runs the client's folder factories and trees against a gateway on the same machine, backed by an
// in-memory project store. Tests act through link_, then check both sides: requests_ tells what
// the server stored, and Sent tells what the client asked for since the last ForgetSent.
class FoldersAtTheGateway : public TransportGateway {
 protected:
  // Works from the bottom up: transport, table schemas and customization, client factories, sample
  // rows, gateway handlers, and last the connection. The connection comes after the rest because
  // logging in already talks to the gateway and uses the installed services.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LoadTransport());
    // The table in force before is kept, so that TearDown can put it back for whichever test runs
    // next in this process.
    previousTypes_ = SetObjectTypeTable(&CObjectTypeManager::Instance());
    // Every column is kept for an entity of any subtype: the tests made
    // here have none.
    const Properties plain{{u"SF_IS_SYSTEM", u"Y"},    {u"SF_IS_ACTIVE", u"Y"},       {u"SF_IS_VIRTUAL", u"N"},
                           {u"SF_IS_CANFILTER", u"Y"}, {u"SF_IS_CROSS_SUBTYPE", u"Y"}};
    // The server's tables and the client's field descriptions are built from the same schemas, so
    // both sides agree on the columns. The key column gets a row of its own because it is added
    // apart from the loop over the other columns.
    for (const gateway::TableSchema& table :
         {gateway::FolderTreeTestFolders(), gateway::FolderTreeTestLabFolders(), gateway::TestSchema(),
          gateway::TestSetSchema(), gateway::TestInstanceSchema(), gateway::AttachmentSchema()}) {
      store_.AddTable(table);
      customization_->rows.push_back(Field(table.keyColumn.c_str(), table.name.c_str(), plain));
      for (const auto& [column, type] : table.columns) {
        Properties typed = plain;
        // Only number columns get a type entry. The others keep just the plain properties.
        if (type == gateway::ColumnType::kNumber) typed.emplace(u"SF_COLUMN_TYPE", u"number");
        customization_->rows.push_back(Field(column.c_str(), table.name.c_str(), typed));
      }
    }
    customization_->userGroups[u"alice"] = {3};
    // New tests take their table's default subtype, none here.
    customization_->defaultSubtypes[u"TEST"] = u"";
    maker_->customization = customization_;
    InstallProjectServiceMaker(maker_);
    // Over the fixture's maker: the project stores then carry the registry
    // through which a folder's first post reaches its factories and items.
    InstallSubscriptionRegistry();
    InstallSystemFields();
    InstallFieldObjectCreator();
    RegisterFactoryClasses();
    InstallTestFolderFactory();
    InstallTestLabFolderFactory();
    RegisterTestFactory();
    RegisterTestSetFactory();
    RegisterTSTestFactory();
    qv::subject_nodes::InstallSubjectNodes();
    InstallSubjectTreeManager();
    qv::test_set_tree::InstallTestSetTreeManager();

    // Inserts a test folder row directly into the server's store. A path is the father's path plus
    // three letters, so a prefix picks out a subtree: "AAAAA" for Subject, "AAAAAAAB" for A and
    // "AAAAAAABAAA" for B below A.
    const auto folder = [&](long long id, const char16_t* name, const char16_t* father, const char16_t* path) {
      store_.Insert(u"ALL_LISTS", id,
                    {{u"AL_DESCRIPTION", name}, {u"AL_FATHER_ID", father}, {u"AL_ABSOLUTE_PATH", path},
                     {u"AL_SYSTEM", u"A"}, {u"AL_VER_STAMP", u"1"}});
    };
    folder(2, u"Subject", u"0", u"AAAAA");
    folder(5, u"A", u"2", u"AAAAAAAB");
    folder(7, u"C", u"2", u"AAAAAAAC");
    folder(6, u"B", u"5", u"AAAAAAABAAA");
    const auto labFolder = [&](long long id, const char16_t* name, const char16_t* father, const char16_t* path,
                               const char16_t* cycle) {
      store_.Insert(u"CYCL_FOLD", id,
                    {{u"CF_ITEM_NAME", name}, {u"CF_FATHER_ID", father}, {u"CF_ITEM_PATH", path},
                     {u"CF_ASSIGN_RCYC", cycle}, {u"CF_VER_STAMP", u"1"}});
    };
    // The cycle column gives Sprint and Week 1 the same cycle 5, while Root and Other have -1,
    // meaning none. The cycle test relies on Week 1 having a father with a cycle.
    labFolder(0, u"Root", u"-1", u"AAA", u"-1");
    labFolder(1, u"Sprint", u"0", u"AAAAAA", u"5");
    labFolder(2, u"Week 1", u"1", u"AAAAAAAAA", u"5");
    labFolder(3, u"Other", u"0", u"AAAAAB", u"-1");
    const auto testSet = [&](long long id, const char16_t* name, const char16_t* folder) {
      store_.Insert(u"CYCLE", id,
                    {{u"CY_CYCLE", name}, {u"CY_FOLDER_ID", folder}, {u"CY_STATUS", u"Open"},
                     {u"CY_CYCLE_VER_STAMP", u"1"}});
    };
    testSet(10, u"Smoke", u"2");
    // Folder -2 has no row in CYCL_FOLD: it is the "Unattached" folder, which the tree serves
    // under that id. Test set 11 therefore lies outside every search that starts at the root's
    // path.
    testSet(11, u"Loose", u"-2");
    testSet(12, u"Nightly", u"1");
    store_.Insert(u"TEST", 20, {{u"TS_NAME", u"Login"}, {u"TS_SUBJECT", u"5"}, {u"TS_TYPE", u"MANUAL"},
                                {u"TS_TEST_VER_STAMP", u"1"}});

    // Every instance is of test 20, so a search by test name matches all three and only their test
    // sets' folders tell them apart. The statuses differ so that the count of instances not run
    // differs from the count of all.
    const auto instance = [&](long long id, const char16_t* testSet, const char16_t* status) {
      store_.Insert(u"TESTCYCL", id,
                    {{u"TC_CYCLE_ID", testSet}, {u"TC_TEST_ID", u"20"}, {u"TC_TEST_INSTANCE", u"1"},
                     {u"TC_STATUS", status}, {u"TC_TESTCYCLE_VER_STAMP", u"1"}});
    };
    instance(50, u"12", u"Passed");
    instance(51, u"10", u"No Run");
    instance(52, u"11", u"No Run");
    // The stored reference joins owner, id and file name, as in "ALL_LISTS_301_plan.txt". The
    // owner table and the key together say whom the attachment belongs to: 301 and 302 differ in
    // the key only, 303 also in the table.
    const auto attachment = [&](long long id, const char16_t* owner, const char16_t* key) {
      store_.Insert(u"CROS_REF", id,
                    {{u"CR_REF_TYPE", u"File"}, {u"CR_REF_SUBTYPE", u"0"},
                     {u"CR_REFERENCE", std::u16string(owner) + u"_" + CBstr(static_cast<LONG>(id)).Str() + u"_plan.txt"},
                     {u"CR_ENTITY", owner}, {u"CR_KEY_1", key}});
    };
    attachment(301, u"ALL_LISTS", u"5");
    attachment(302, u"ALL_LISTS", u"7");
    attachment(303, u"TEST", u"20");

    // Names the column that links a row to its father, for the two tables whose rows form trees.
    store_.SetParentColumn(u"ALL_LISTS", u"AL_FATHER_ID");
    store_.SetParentColumn(u"CYCL_FOLD", u"CF_FATHER_ID");
    project_ = std::make_unique<gateway::SampleProject>(gateway_,
                                                        std::string(qv::core::ModuleSettings::kDefaultObfuscationKey));
    // Built over the store filled above, so the handlers registered next answer from these rows,
    // and a test that inserts into store_ later changes what the server returns.
    requests_ = std::make_unique<gateway::EntityRequests>(gateway_, store_, std::vector<gateway::FetchFunction>{},
                                                          gateway::RowLock{u"alice", u"alice-pc"});
    requests_->ServeSimpleKeyTables(gateway_,
                                    {{u"ALL_LISTS", u"AL_FATHER_ID", u""}, {u"CYCL_FOLD", u"CF_FATHER_ID", u""}});
    requests_->ServeFolderTrees(gateway_);
    requests_->ServeTests(gateway_);
    requests_->ServeTestSets(gateway_);
    requests_->ServeTestInstances(gateway_);
    requests_->ServeAttachments(gateway_);
    InstallExtendedStorage();
    InstallAttachments();
    // A fatal failure inside a helper only leaves the helper. The wrapper makes SetUp stop as
    // well, before connectionObject_ is used.
    ASSERT_NO_FATAL_FAILURE(OpenSampleProject(gateway_, connection_, connectionObject_));
    link_ = connectionObject_->Link();
    // Everything sent while connecting lies before this mark, so a test's counts start at zero.
    ForgetSent();
  }

  // Undoes SetUp from the client side down. It also runs when SetUp stopped early, which is why
  // the connection is checked before use. The link goes first, then the connection is closed while
  // the gateway can still answer, and only after that are the gateway and the factories taken
  // away.
  void TearDown() override {
    UninstallAttachments();
    link_ = CRemApiLinkXPtr();
    if (connection_) {
      connection_->DisconnectProject();
      connection_->ReleaseConnection();
      connection_.Release();
    }
    requests_.reset();
    gateway_.Stop();
    project_.reset();
    SetSubjectNodeCreator({});
    UnregisterTSTestFactory();
    UnregisterTestSetFactory();
    UnregisterTestFactory();
    InstallTestLabFolderFactory(false);
    InstallTestFolderFactory(false);
    UnregisterFactoryClasses();
    InstallProjectServiceMaker(nullptr);
    // Restores the table saved at the start of SetUp.
    SetObjectTypeTable(previousTypes_);
    CoUninitialize();
  }

  // Returns the decoded input of each call to the given function since the last ForgetSent, oldest
  // first. Requests that carry no call, or a call to another function, are skipped. Only the first
  // text input is decoded, as a record of names and values.
  std::vector<Entries> Sent(std::u16string_view function) {
    std::vector<Entries> sent;
    const auto& requests = gateway_.Log().Requests();
    for (std::size_t i = seen_; i < requests.size(); ++i) {
      const gateway::GatewayRequest& request = requests[i];
      if (!request.call || request.call->function != function) continue;
      CFrec record(CBstr(request.call->TextInput(0)));
      record.ReadRecord();
      Entries entries;
      for (int k = 0; k < record.GetCount(); ++k) {
        entries.emplace_back(record.GetNameAt(k).Str(), record.GetValueAt(k).Str());
      }
      sent.push_back(std::move(entries));
    }
    return sent;
  }
  // Counts requests of every kind since the mark, unlike Sent, so zero here proves that the client
  // did not contact the gateway at all.
  std::size_t Calls() { return gateway_.Log().Requests().size() - seen_; }
  // Moves the mark forward instead of clearing the log; the requests themselves remain.
  void ForgetSent() { seen_ = gateway_.Log().Requests().size(); }

  // Asks the link for the factory and then for its typed interface. If either step fails the
  // pointer is null, which the tests check before using it.
  CComPtr<ITestFolderFactory> TestFolders() {
    CComPtr<IDispatch> made;
    CComPtr<ITestFolderFactory> factory;
    if (SUCCEEDED(link_.GetTestFolderFactory(&made)) && made) {
      made->QueryInterface(ITestFolderFactory::kIid, reinterpret_cast<void**>(&factory));
    }
    return factory;
  }
  // The link's test-set tree manager, as the older face hands it out.
  CComPtr<ITestSetTreeManager> TestSetTree() {
    CComPtr<IDispatch> made;
    CComPtr<ITestSetTreeManager> tree;
    if (SUCCEEDED(link_.GetTestSetTreeManager(&made)) && made) {
      made->QueryInterface(IID_ITestSetTreeManager, reinterpret_cast<void**>(&tree));
    }
    return tree;
  }
  CComPtr<ITestLabFolderFactory> LabFolders() {
    CComPtr<IDispatch> made;
    CComPtr<ITestLabFolderFactory> factory;
    if (SUCCEEDED(link_.GetTestLabFolderFactory(&made)) && made) {
      made->QueryInterface(ITestLabFolderFactory::kIid, reinterpret_cast<void**>(&factory));
    }
    return factory;
  }
  // Fetches an item by its id and returns it through the interface the caller names. A null
  // factory, a failed lookup or an unsupported interface all give a null pointer, so one
  // ASSERT_TRUE on the result covers each of these.
  template <class I, class F>
  static CComPtr<I> ItemOf(F* factory, LONG id) {
    CComPtr<IDispatch> item;
    CComPtr<I> face;
    if (factory && SUCCEEDED(factory->get_Item(Number(id), &item)) && item) {
      item->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
    }
    return face;
  }

  // Declared before requests_, which is built over it, so it is destroyed after it.
  gateway::ProjectStore store_{{u"alice", u"2026-12-14"}};
  std::unique_ptr<gateway::SampleProject> project_;
  std::unique_ptr<gateway::EntityRequests> requests_;
  std::shared_ptr<FactoryCustomization> customization_ = std::make_shared<FactoryCustomization>();
  std::shared_ptr<FakeServiceMaker> maker_ = std::make_shared<FakeServiceMaker>();
  CComPtr<IQvConnection13> connection_;
  // A plain pointer to the object behind connection_. It owns nothing and is usable only while
  // connection_ holds the object.
  CQvConnection* connectionObject_ = nullptr;
  CRemApiLinkXPtr link_;
  IObjectTypeTable* previousTypes_ = nullptr;
  // The length of the gateway's log at the last ForgetSent. Sent and Calls look only at what
  // follows it.
  std::size_t seen_ = 0;
};

// Checks the root's id through its field, then posts a name with blanks around it and looks at the
// row the server kept.
TEST_F(FoldersAtTheGateway, TheTestFolderRootIsFolderTwoAndNamesAreStoredTrimmed) {
  CComPtr<ITestFolderFactory> folders = TestFolders();
  ASSERT_TRUE(folders);
  CComPtr<IDispatch> root;
  ASSERT_EQ(folders->get_Root(&root), S_OK);
  EXPECT_EQ(FieldText(root.get(), u"AL_ITEM_ID"), u"2");
  CComPtr<ITestFolder> folder = ItemOf<ITestFolder>(folders.get(), 7);
  ASSERT_TRUE(folder);
  VARIANT name;
  VariantInit(&name);
  name.vt = VT_BSTR;
  // Spaces in front and a tab behind, so that both ends and both kinds of blank are covered.
  name.bstrVal = qv::AllocBstr(u"  Word\t");
  EXPECT_EQ(folder->put_Field(Arg(u"AL_DESCRIPTION"), name), S_OK);
  VariantClear(&name);
  EXPECT_EQ(folder->Post(), S_OK);
  // Read from the server's table rather than from the folder object, which proves that the trimmed
  // text is what arrived there.
  EXPECT_EQ(requests_->Stored(u"ALL_LISTS", 7, u"AL_DESCRIPTION"), u"Word");
}

// As tree nodes, the two kinds of folder tell themselves apart by their
// type, and each names itself by its own name column.
TEST_F(FoldersAtTheGateway, EachKindOfFolderIsANodeOfItsOwnTypeNamedByItsColumn) {
  CComPtr<ITestFolder> folder = ItemOf<ITestFolder>(TestFolders().get(), 7);
  CComPtr<ITestLabFolder> labFolder = ItemOf<ITestLabFolder>(LabFolders().get(), 1);
  ASSERT_TRUE(folder);
  ASSERT_TRUE(labFolder);
  // The expected node types are 23 for a test folder and 24 for a test-lab folder. The pointers
  // are borrowed from the two holders above, which outlive the loop.
  const struct {
    IUnknown* folder;
    LONG type;
    const char16_t* name;
  } cases[] = {{folder.get(), 23, u"C"}, {labFolder.get(), 24, u"Sprint"}};
  for (const auto& each : cases) {
    CComPtr<ISysTreeNode2> node;
    ASSERT_EQ(each.folder->QueryInterface(ISysTreeNode2::kIid, reinterpret_cast<void**>(&node)), S_OK);
    // Starts at a value neither kind uses, so a getter that wrote nothing would fail the
    // comparison.
    LONG type = -1;
    EXPECT_EQ(node->get_Type(&type), S_OK);
    EXPECT_EQ(type, each.type);
    BSTR name = nullptr;
    EXPECT_EQ(node->get_Name(&name), S_OK);
    EXPECT_EQ(std::u16string(name ? name : u""), each.name);
    SysFreeString(name);
  }
  // The test-folder factory asks the asset library whether contained
  // items are used; without one installed it says so.
  CComPtr<IContainsSupportAssetRelations> relations;
  ASSERT_EQ(TestFolders()->QueryInterface(IContainsSupportAssetRelations::kIid, reinterpret_cast<void**>(&relations)),
            S_OK);
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 7;
  VARIANT_BOOL used = VARIANT_TRUE;
  EXPECT_EQ(relations->get_ContainsUsedBy(key, &used), REGDB_E_CLASSNOTREG);
  // The missing output is reported as E_POINTER, not as the missing library, although the library
  // is missing in both calls.
  EXPECT_EQ(relations->get_ContainsUsedBy(key, nullptr), E_POINTER);
}

// The removal members choose what becomes of the folders' tests, each for
// its own call.
TEST_F(FoldersAtTheGateway, RemovalsTellTheServerWhetherTheItemsGoToo) {
  CComPtr<ITestFolderFactory> folders = TestFolders();
  ASSERT_TRUE(folders);
  // Two different folders are removed so that each request can be told by its id: 7 is sent with
  // TESTS "N" and 6 with "Y". Folder 6 is a leaf below 5, which the test leaves in place.
  EXPECT_EQ(folders->RemoveItemAndMoveTestsToUnattached(Number(7)), S_OK);
  EXPECT_EQ(folders->RemoveItem(Number(6)), S_OK);
  const std::vector<Entries> sent = Sent(u"DeleteSimpleKeyEntity");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], (Entries{{u"TABLE_NAME", u"ALL_LISTS"}, {u"IDS", u"7"}, {u"TESTS", u"N"}}));
  EXPECT_EQ(sent[1], (Entries{{u"TABLE_NAME", u"ALL_LISTS"}, {u"IDS", u"6"}, {u"TESTS", u"Y"}}));

  // A test-lab folder's test sets are left to "Unattached", or deleted.
  CComPtr<ITestLabFolderFactory> labFolders = LabFolders();
  ASSERT_TRUE(labFolders);
  // Week 1 goes first because it lies below Sprint, which the next removal deletes. Its test set
  // 10 is moved to -2 and so is out of the way, while test set 12 sits directly in Sprint and goes
  // with it.
  EXPECT_EQ(labFolders->RemoveItemAndMoveTestSetsToUnattached(Number(2)), S_OK);
  EXPECT_EQ(requests_->Stored(u"CYCLE", 10, u"CY_FOLDER_ID"), u"-2");
  EXPECT_EQ(labFolders->RemoveItem(Number(1)), S_OK);
  // "(no row)" means that the test set itself is gone, in contrast to test set 10, whose row
  // survives with another folder.
  EXPECT_EQ(requests_->Stored(u"CYCLE", 12, u"CY_FOLDER_ID"), u"(no row)");
  const std::vector<Entries> lab = Sent(u"DeleteSimpleKeyEntity");
  // The mark has not moved since the test began, so the two test-folder removals are counted too,
  // and the test-lab ones are entries 2 and 3.
  ASSERT_EQ(lab.size(), 4u);
  EXPECT_EQ(lab[2].back(), (std::pair<std::u16string, std::u16string>{u"TESTSETS", u"N"}));
  EXPECT_EQ(lab[3].back(), (std::pair<std::u16string, std::u16string>{u"TESTSETS", u"Y"}));
}

// Every call of a getter makes a factory of its own, bound to the folder:
// its lists hold the folder's children.
TEST_F(FoldersAtTheGateway, ChildFactoryGettersMakeANewFactoryOfTheFolderEachTime) {
  CComPtr<ITestFolder> folder = ItemOf<ITestFolder>(TestFolders().get(), 5);
  ASSERT_TRUE(folder);
  CComPtr<IDispatch> first;
  CComPtr<IDispatch> second;
  ASSERT_EQ(folder->get_TestFolderFactory(&first), S_OK);
  ASSERT_EQ(folder->get_TestFolderFactory(&second), S_OK);
  // Both factories are still held here, so different addresses do prove different objects; a freed
  // address could have been used again.
  EXPECT_NE(first.get(), second.get());
  CComPtr<IBaseFactory> subFolders;
  ASSERT_EQ(first->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&subFolders)), S_OK);
  CComPtr<IList> list;
  ASSERT_EQ(subFolders->NewList(Arg(u""), &list), S_OK);
  // Folder 5 has the single sub-folder 6. Its sibling 7 and its father 2 must not appear, which
  // shows that the factory is bound to the folder.
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{6}));
  CComPtr<IDispatch> tests;
  ASSERT_EQ(folder->get_TestFactory(&tests), S_OK);
  CComPtr<IBaseFactory> testFactory;
  ASSERT_EQ(tests->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&testFactory)), S_OK);
  // Emptied so that the next NewList fills a fresh pointer, and the sub-folder list cannot be
  // mistaken for the list of tests.
  list.Release();
  ASSERT_EQ(testFactory->NewList(Arg(u""), &list), S_OK);
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{20}));

  CComPtr<ITestLabFolder> labFolder = ItemOf<ITestLabFolder>(LabFolders().get(), 1);
  ASSERT_TRUE(labFolder);
  CComPtr<IDispatch> testSets;
  ASSERT_EQ(labFolder->get_TestSetFactory(&testSets), S_OK);
  CComPtr<IBaseFactory> testSetFactory;
  ASSERT_EQ(testSets->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&testSetFactory)), S_OK);
  list.Release();
  ASSERT_EQ(testSetFactory->NewList(Arg(u""), &list), S_OK);
  // Only the folder's own test set is listed: 12 lies directly in Sprint, while 10 lies in its
  // sub-folder Week 1 and is left out.
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{12}));
}

// A folder not yet posted hands out factories with the new-owner flag: a
// sub-folder made through one cannot be posted before the folder is. The
// folder's first post tells its factories and the items they made its new
// id: the sub-folder made before the post then posts under the posted
// folder, and the factory taken before the post adds and posts there too.
TEST_F(FoldersAtTheGateway, AFactoryOfAnUnpostedFolderFollowsTheFoldersFirstPost) {
  // One row per kind of folder: the table and columns to check on the server, and the name of the
  // property that hands out the factory of sub-folders. The steps below are then the same for both
  // kinds.
  struct Kind {
    const char16_t* table;
    const char16_t* idColumn;
    const char16_t* fatherColumn;
    const char16_t* nameColumn;
    const char16_t* childFactory;
    bool lab;
  };
  for (const Kind& kind :
       {Kind{u"ALL_LISTS", u"AL_ITEM_ID", u"AL_FATHER_ID", u"AL_DESCRIPTION", u"TestFolderFactory", false},
        Kind{u"CYCL_FOLD", u"CF_ITEM_ID", u"CF_FATHER_ID", u"CF_ITEM_NAME", u"TestLabFolderFactory", true}}) {
    // The name is copied character by character into a narrow string, which is enough for the
    // plain letters of table names.
    SCOPED_TRACE(std::string(kind.table, kind.table + std::char_traits<char16_t>::length(kind.table)));
    // Folders 3 "Other" and 7 "C" have no children in the sample rows, so whatever is found below
    // the new folder was made by this test.
    const LONG parentId = kind.lab ? 3 : 7;
    CComPtr<IDispatch> parent;
    if (kind.lab) {
      parent = ItemOf<IDispatch>(LabFolders().get(), parentId);
    } else {
      parent = ItemOf<IDispatch>(TestFolders().get(), parentId);
    }
    ASSERT_TRUE(parent);
    // Reads the property by its name, since the two kinds of folder have differently named
    // getters. The typed interface holds its own reference, so clearing the variant does not end
    // the factory.
    const auto childFactoryOf = [&](IDispatch* folder) {
      VARIANT got;
      VariantInit(&got);
      CComPtr<IBaseFactory> factory;
      if (SUCCEEDED(qv::com::GetProperty(folder, kind.childFactory, &got)) && got.vt == VT_DISPATCH && got.pdispVal) {
        got.pdispVal->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory));
      }
      VariantClear(&got);
      return factory;
    };
    VARIANT none;
    VariantInit(&none);
    // A null value asks AddItem for a new item that stays on the client until it is posted.
    none.vt = VT_NULL;
    // Makes an unposted item and gives it a name. If the name cannot be set the item is let go, so
    // the caller's ASSERT_TRUE also catches that failure.
    const auto addNamed = [&](IBaseFactory* factory, const char16_t* name) {
      CComPtr<IDispatch> made;
      CComPtr<IBaseField> field;
      if (SUCCEEDED(factory->AddItem(none, &made)) && made &&
          SUCCEEDED(made->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BSTR;
        value.bstrVal = qv::AllocBstr(name);
        if (FAILED(field->put_Field(Arg(kind.nameColumn), value))) field.Release();
        VariantClear(&value);
      }
      return field;
    };
    // Looks the father up in the server's table under the item's current id, so it is meaningful
    // only after the item was posted. Asking the item itself would show only what the client
    // believes.
    const auto storedFather = [&](IDispatch* item) {
      const std::u16string id = FieldText(item, kind.idColumn);
      return requests_->Stored(kind.table, std::stoll(std::string(id.begin(), id.end())), kind.fatherColumn);
    };

    CComPtr<IBaseFactory> siblings = childFactoryOf(parent.get());
    ASSERT_TRUE(siblings);
    CComPtr<IBaseField> fresh = addNamed(siblings.get(), u"New");
    ASSERT_TRUE(fresh);
    // Taken while the new folder has no server id yet. The same factory is used again after the
    // post, which is the point of the test.
    CComPtr<IBaseFactory> children = childFactoryOf(fresh.get());
    ASSERT_TRUE(children);
    CComPtr<IBaseField> below = addNamed(children.get(), u"Below");
    ASSERT_TRUE(below);
    // Code 6010, with its text, is the refusal of an item whose father is still unposted. The item
    // survives the refusal and is posted again below.
    EXPECT_EQ(below->Post(), static_cast<HRESULT>(0x80040000u + 6010));
    EXPECT_EQ(TakeThreadErrorDescription(), u"No post allowed for object that has virtual father.");
    ForgetSent();
    ASSERT_EQ(fresh->Post(), S_OK);
    EXPECT_EQ(storedFather(fresh.get()), std::u16string(CBstr(parentId).Str()));
    // Only the folder went to the server.
    EXPECT_EQ(Sent(u"PostSimpleKeyEntity").size(), 1u);
    // Read after the post, so this is the id the server gave. Both sub-folders must end up with it
    // as their father.
    const std::u16string freshId = FieldText(fresh.get(), kind.idColumn);

    // The same object that was refused before. Nothing was set on it in between, so the new father
    // id can only have reached it through the folder's post.
    ASSERT_EQ(below->Post(), S_OK);
    EXPECT_EQ(storedFather(below.get()), freshId);
    CComPtr<IBaseField> later = addNamed(children.get(), u"Later");
    ASSERT_TRUE(later);
    ASSERT_EQ(later->Post(), S_OK);
    EXPECT_EQ(storedFather(later.get()), freshId);
    CComPtr<IList> list;
    ASSERT_EQ(children->NewList(Arg(u""), &list), S_OK);
    // "Below" and "Later": the old factory lists what is now under the posted folder, both the
    // item made before the post and the one made after it.
    EXPECT_EQ(IdsOf(list.get()).size(), 2u);
  }
}

// Tests and test sets keep their folder in a column of their own
// (TS_SUBJECT, CY_FOLDER_ID), not the owner column of the framework's owned
// entities. Made through the factory of an unposted folder, a test holds
// the folder's temporary id; the folder's first post gives it and the
// factory the server id, so that its create names the posted folder
// (before, it was created under the temporary id), and a factory taken
// before the post adds tests and test sets there (before, a test set was
// refused as placed in a folder that does not exist).
TEST_F(FoldersAtTheGateway, TestsAndTestSetsOfAnUnpostedFolderAreCreatedInThePostedFolder) {
  // As in the test before, but with two tables per row: the folder's own, and that of the tests or
  // test sets in it, with the column in which these keep their folder.
  struct Kind {
    const char16_t* folderTable;
    const char16_t* folderIdColumn;
    const char16_t* folderNameColumn;
    const char16_t* subFolders;
    const char16_t* items;
    const char16_t* table;
    const char16_t* idColumn;
    const char16_t* nameColumn;
    const char16_t* folderColumn;
    bool lab;
  };
  for (const Kind& kind :
       {Kind{u"ALL_LISTS", u"AL_ITEM_ID", u"AL_DESCRIPTION", u"TestFolderFactory", u"TestFactory", u"TEST",
             u"TS_TEST_ID", u"TS_NAME", u"TS_SUBJECT", false},
        Kind{u"CYCL_FOLD", u"CF_ITEM_ID", u"CF_ITEM_NAME", u"TestLabFolderFactory", u"TestSetFactory", u"CYCLE",
             u"CY_CYCLE_ID", u"CY_CYCLE", u"CY_FOLDER_ID", true}}) {
    SCOPED_TRACE(std::string(kind.table, kind.table + std::char_traits<char16_t>::length(kind.table)));
    CComPtr<IDispatch> parent;
    if (kind.lab) {
      parent = ItemOf<IDispatch>(LabFolders().get(), 3);
    } else {
      parent = ItemOf<IDispatch>(TestFolders().get(), 7);
    }
    ASSERT_TRUE(parent);
    // Takes the getter's name as an argument because the test needs two factories from a folder:
    // that of its sub-folders and that of its tests or test sets.
    const auto factoryOf = [](IDispatch* folder, const char16_t* getter) {
      VARIANT got;
      VariantInit(&got);
      CComPtr<IBaseFactory> factory;
      if (SUCCEEDED(qv::com::GetProperty(folder, getter, &got)) && got.vt == VT_DISPATCH && got.pdispVal) {
        got.pdispVal->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory));
      }
      VariantClear(&got);
      return factory;
    };
    const auto addNamed = [](IBaseFactory* factory, const char16_t* column, const char16_t* name) {
      VARIANT none;
      VariantInit(&none);
      none.vt = VT_NULL;
      CComPtr<IDispatch> made;
      CComPtr<IBaseField> field;
      // The result is kept so that a failed AddItem is reported with the client's own error text
      // instead of just a null pointer later on.
      const HRESULT added = factory->AddItem(none, &made);
      EXPECT_EQ(added, S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
      if (SUCCEEDED(added) && made &&
          SUCCEEDED(made->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BSTR;
        value.bstrVal = qv::AllocBstr(name);
        const HRESULT put = field->put_Field(Arg(column), value);
        EXPECT_EQ(put, S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
        if (FAILED(put)) field.Release();
        VariantClear(&value);
      }
      return field;
    };
    const auto storedFolder = [&](IDispatch* item) {
      const std::u16string id = FieldText(item, kind.idColumn);
      // Checked first because stoll throws on text that is not a number, which would end the test
      // without telling which item had no id.
      if (id.empty() || id == u"(failed)") return std::u16string(u"(no id)");
      return requests_->Stored(kind.table, std::stoll(std::string(id.begin(), id.end())), kind.folderColumn);
    };

    CComPtr<IBaseFactory> subFolders = factoryOf(parent.get(), kind.subFolders);
    ASSERT_TRUE(subFolders);
    CComPtr<IBaseField> fresh = addNamed(subFolders.get(), kind.folderNameColumn, u"Fresh");
    ASSERT_TRUE(fresh);
    // Taken before the folder's post and used on both sides of it.
    CComPtr<IBaseFactory> items = factoryOf(fresh.get(), kind.items);
    ASSERT_TRUE(items);
    // A test can be made below the unposted folder, but not posted before
    // it; the test-set factory makes no new test set below a folder without
    // a key.
    CComPtr<IBaseField> early;
    // The two kinds part here: a test is made and then refused at its post, while a test set is
    // already refused when it is made. So early stays null for test sets, and the later steps test
    // for that.
    if (kind.lab) {
      VARIANT none;
      VariantInit(&none);
      none.vt = VT_NULL;
      CComPtr<IDispatch> refused;
      EXPECT_EQ(items->AddItem(none, &refused), E_INVALIDARG);
      EXPECT_FALSE(refused);
      TakeThreadErrorDescription();
    } else {
      early = addNamed(items.get(), kind.nameColumn, u"Early");
      ASSERT_TRUE(early);
      EXPECT_EQ(early->Post(), static_cast<HRESULT>(0x80040000u + 6010));
      TakeThreadErrorDescription();
    }

    ASSERT_EQ(fresh->Post(), S_OK);
    const std::u16string freshId = FieldText(fresh.get(), kind.folderIdColumn);
    ASSERT_FALSE(freshId.empty());
    // A leading minus sign would mean that the folder still shows a temporary id and not one from
    // the server.
    ASSERT_NE(freshId[0], u'-');
    if (early) {
      // The test shows the posted folder before it is posted itself.
      EXPECT_EQ(FieldText(early.get(), kind.folderColumn), freshId);
      ASSERT_EQ(early->Post(), S_OK);
      // The server's row confirms what the client showed just before: the test was created under
      // the folder's new id.
      EXPECT_EQ(storedFolder(early.get()), freshId);
    }
    // The factory taken before the folder's post adds and lists there (a
    // test set by its name, which the factory creates at once).
    CComPtr<IBaseField> later;
    if (kind.lab) {
      VARIANT name;
      VariantInit(&name);
      name.vt = VT_BSTR;
      // A name instead of a null value makes the factory create the test set on the server at
      // once, which is why this branch has no post while the other has one.
      name.bstrVal = qv::AllocBstr(u"Later");
      CComPtr<IDispatch> made;
      EXPECT_EQ(items->AddItem(name, &made), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
      VariantClear(&name);
      if (made) made->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&later));
      ASSERT_TRUE(later);
    } else {
      later = addNamed(items.get(), kind.nameColumn, u"Later");
      ASSERT_TRUE(later);
      ASSERT_EQ(later->Post(), S_OK);
    }
    EXPECT_EQ(storedFolder(later.get()), freshId);
    CComPtr<IList> list;
    ASSERT_EQ(items->NewList(Arg(u""), &list), S_OK);
    // Two tests, "Early" and "Later", but one test set, since no early one could be made.
    EXPECT_EQ(IdsOf(list.get()).size(), early ? 2u : 1u);
  }
}

// A folder whose project is closed hands out nothing: the factory cannot
// be bound (1021) and the output stays empty.
TEST_F(FoldersAtTheGateway, AGetterWhoseFactoryCannotBeBoundHandsOutNothing) {
  // Fetched while the project is still open, because it could not be looked up afterwards.
  CComPtr<ITestFolder> folder = ItemOf<ITestFolder>(TestFolders().get(), 5);
  ASSERT_TRUE(folder);
  ASSERT_EQ(connection_->DisconnectProject(), S_OK);
  // A made-up address that is never followed. It shows that the getter clears the output on
  // failure. A plain pointer is used because a smart pointer would try to release it.
  IDispatch* factory = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(folder->get_TestFolderFactory(&factory), static_cast<HRESULT>(0x80040000u + 1021));
  EXPECT_EQ(factory, nullptr);
}

TEST_F(FoldersAtTheGateway, FilteredChildrenKeepTheHierarchyAndNameTheCrossFilterOnlyWhenGiven) {
  CComPtr<ITestFolderFactory> folders = TestFolders();
  CComPtr<ISupportHierarchicalFilter> hierarchical;
  ASSERT_EQ(folders->QueryInterface(ISupportHierarchicalFilter::kIid, reinterpret_cast<void**>(&hierarchical)),
            S_OK);
  CComPtr<IList> list;
  // Asks for folder 5 with no cross filter, so the request should carry the hierarchy setting
  // alone.
  ASSERT_EQ(hierarchical->GetFilteredChildren(5, nullptr, &list), S_OK);
  const std::vector<Entries> sent = Sent(u"GetSimpleKeyEntity");
  ASSERT_FALSE(sent.empty());
  // The last request is taken, since fetching the factory or its data may have sent others of the
  // same function before.
  const Entries& asked = sent.back();
  bool hierarchy = false;
  bool cross = false;
  for (const auto& [name, value] : asked) {
    // Either spelling in any of the values counts, so the check does not depend on which entry
    // carries the setting.
    if (value.find(u"Keep_Hierarchical") != std::u16string::npos || value.find(u"keep_hierarchy") != std::u16string::npos)
      hierarchy = true;
    if (value.find(u"ALL_LIST-TEST") != std::u16string::npos) cross = true;
  }
  EXPECT_TRUE(hierarchy);
  EXPECT_FALSE(cross);
  // The hierarchy is kept: the root above the folder comes with it.
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{2, 5}));
}

// The release cycle of a test-lab folder: below a father with a cycle,
// only that cycle; Empty always, stored as -1.
TEST_F(FoldersAtTheGateway, ATestLabFolderTakesOnlyItsFathersCycle) {
  // Week 1 and its father Sprint both have cycle 5. That makes 6 the foreign cycle to be refused
  // and 5 the one to be accepted.
  CComPtr<ITestLabFolder> folder = ItemOf<ITestLabFolder>(LabFolders().get(), 2);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->put_TargetCycle(Number(6)), static_cast<HRESULT>(0x80040000u + 6000));
  EXPECT_EQ(TakeThreadErrorDescription(), u"The specified cycle is not valid for this folder.");
  EXPECT_EQ(folder->put_TargetCycle(Number(5)), S_OK);
  VARIANT empty;
  // An initialised variant is Empty, which is the value that takes the cycle away.
  VariantInit(&empty);
  EXPECT_EQ(folder->put_TargetCycle(empty), S_OK);
  // Read from the folder object without a post, so this is the value put_TargetCycle itself has
  // set in the column.
  EXPECT_EQ(FieldText(folder.get(), u"CF_ASSIGN_RCYC"), u"-1");
  CComPtr<ITestLabFolder> root = ItemOf<ITestLabFolder>(LabFolders().get(), 0);
  ASSERT_TRUE(root);
  CComPtr<IDispatch> rootFromFactory;
  ASSERT_EQ(LabFolders()->get_Root(&rootFromFactory), S_OK);
  EXPECT_EQ(FieldText(rootFromFactory.get(), u"CF_ITEM_NAME"), u"Root");
}

// The subject tree's nodes and manager over the real folders.
TEST_F(FoldersAtTheGateway, TheSubjectTreeWalksTheRealFolders) {
  CComPtr<IDispatch> made;
  ASSERT_EQ(link_.GetTreeManager(&made), S_OK);
  CComPtr<ITreeManager> tree;
  ASSERT_EQ(made->QueryInterface(IID_ITreeManager, reinterpret_cast<void**>(&tree)), S_OK);
  CComPtr<IDispatch> found;
  // The path names each folder from the root on, root included, and leads to folder 6, two levels
  // below it.
  ASSERT_EQ(tree->get_NodeByPath(Arg(u"Subject\\A\\B"), &found), S_OK);
  CComPtr<ISysTreeNode> node;
  ASSERT_EQ(found->QueryInterface(IID_ISysTreeNode, reinterpret_cast<void**>(&node)), S_OK);
  LONG id = 0;
  EXPECT_EQ(node->get_NodeID(&id), S_OK);
  EXPECT_EQ(id, 6);
  CComPtr<IDispatch> rootNode;
  ASSERT_EQ(tree->get_NodeById(2, &rootNode), S_OK);
  CComPtr<ISysTreeNode> root;
  ASSERT_EQ(rootNode->QueryInterface(IID_ISysTreeNode, reinterpret_cast<void**>(&root)), S_OK);
  CComPtr<IList> children;
  ASSERT_EQ(root->NewList(&children), S_OK);
  // Only the direct children, in the order of their paths. "B" lies below "A" and must not show
  // up.
  EXPECT_EQ(NamesOf(children.get()), (std::vector<std::u16string>{u"A", u"C"}));
  CComPtr<IDispatch> child;
  // The root has two children, yet position 0 is refused: counting does not start at zero. The
  // code is 1023, checked together with its text.
  EXPECT_EQ(root->get_Child(0, &child), static_cast<HRESULT>(0x80040000u + 1023));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Child node index out of range.");
}

// A subject node adds a sub-folder on the server under itself, named as
// given, and hands out its node; the root and a folder below it alike.
TEST_F(FoldersAtTheGateway, ASubjectNodeAddsASubFolderOnTheServer) {
  CComPtr<IDispatch> made;
  ASSERT_EQ(link_.GetTreeManager(&made), S_OK);
  CComPtr<ITreeManager> tree;
  ASSERT_EQ(made->QueryInterface(IID_ITreeManager, reinterpret_cast<void**>(&tree)), S_OK);
  // Folder 2 is the tree's root and 5 an ordinary folder in it. Both get a child of the same name,
  // which is no conflict as the fathers differ.
  for (const LONG father : {2, 5}) {
    SCOPED_TRACE(father);
    CComPtr<IDispatch> found;
    ASSERT_EQ(tree->get_NodeById(father, &found), S_OK);
    CComPtr<ISysTreeNode> node;
    ASSERT_EQ(found->QueryInterface(IID_ISysTreeNode, reinterpret_cast<void**>(&node)), S_OK);
    // Marked afresh in every round, so that each AddNode is held to exactly one post of its own.
    ForgetSent();
    CComPtr<IDispatch> added;
    ASSERT_EQ(node->AddNode(Arg(u"Fresh"), &added), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    EXPECT_EQ(Sent(u"PostSimpleKeyEntity").size(), 1u);
    CComPtr<ISysTreeNode> child;
    ASSERT_TRUE(added);
    ASSERT_EQ(added->QueryInterface(IID_ISysTreeNode, reinterpret_cast<void**>(&child)), S_OK);
    LONG id = 0;
    ASSERT_EQ(child->get_NodeID(&id), S_OK);
    // A positive id means the new node already carries the server's number, with no separate post
    // by the caller.
    EXPECT_GT(id, 0);
    // The getter fills a raw text that Taken copies and frees. If the getter fails the text stays
    // null and the comparison fails on an empty name.
    EXPECT_EQ(Taken([&] {
                BSTR name = nullptr;
                child->get_Name(&name);
                return name;
              }()),
              u"Fresh");
    // Checks the father in the server's row, since a node could show the right father and still
    // have been stored elsewhere.
    EXPECT_EQ(requests_->Stored(u"ALL_LISTS", id, u"AL_FATHER_ID"), std::u16string(CBstr(father).Str()));
    EXPECT_EQ(requests_->Stored(u"ALL_LISTS", id, u"AL_DESCRIPTION"), u"Fresh");
  }
}

// A folder owns the attachments of ALL_LISTS keyed by its id: its entity
// and its subject node hand out a factory that lists only those, adds a
// file under the server's name and removes it again.
TEST_F(FoldersAtTheGateway, AFolderListsAddsAndRemovesItsOwnFileAttachments) {
  CComPtr<IDispatch> made;
  ASSERT_EQ(link_.GetTreeManager(&made), S_OK);
  CComPtr<ITreeManager> tree;
  ASSERT_EQ(made->QueryInterface(IID_ITreeManager, reinterpret_cast<void**>(&tree)), S_OK);
  CComPtr<IDispatch> nodeObject;
  ASSERT_EQ(tree->get_NodeById(5, &nodeObject), S_OK);
  CComPtr<ISubjectNode> node;
  ASSERT_EQ(nodeObject->QueryInterface(IID_ISubjectNode, reinterpret_cast<void**>(&node)), S_OK);
  CComPtr<ITestFolder> folder = ItemOf<ITestFolder>(TestFolders().get(), 5);
  ASSERT_TRUE(folder);

  // The two ways to reach the factory are wrapped in functions of one shape, so that the loop
  // holds both to the same expectations. The wrappers refer to folder and node above, which stay
  // alive throughout.
  const struct {
    const char* owner;
    std::function<HRESULT(IDispatch**)> get;
  } owners[] = {{"the folder entity", [&](IDispatch** out) { return folder->get_Attachments(out); }},
                {"its subject node", [&](IDispatch** out) { return node->get_Attachments(out); }}};
  for (const auto& owner : owners) {
    SCOPED_TRACE(owner.owner);
    CComPtr<IDispatch> factoryObject;
    ASSERT_EQ(owner.get(&factoryObject), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    CComPtr<IAttachmentFactory> attachments;
    ASSERT_EQ(factoryObject->QueryInterface(IAttachmentFactory::kIid, reinterpret_cast<void**>(&attachments)), S_OK);
    BSTR ownerType = nullptr;
    VARIANT ownerKey;
    VariantInit(&ownerKey);
    // The owner is a pair of table and key. Both must come out the same whether the factory was
    // reached through the entity or through the tree node.
    ASSERT_EQ(attachments->FactoryProperties(&ownerType, &ownerKey), S_OK);
    EXPECT_EQ(Taken(ownerType), u"ALL_LISTS");
    EXPECT_EQ(CExtensibleID::GetIdFromText(CBstr(ownerKey)), 5);
    VariantClear(&ownerKey);
    ForgetSent();
    CComPtr<IList> list;
    ASSERT_EQ(attachments->NewList(nullptr, &list), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    // Of the three sample attachments, 302 has the same table but key 7, and 303 belongs to a
    // test. Finding 301 alone shows that both parts of the owner are applied.
    EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{301}));
    const std::vector<Entries> asked = Sent(u"GetAttachmentValue");
    ASSERT_EQ(asked.size(), 1u);
    // The owner is named in the request itself, so the server does the narrowing and the client
    // does not sift a longer list.
    EXPECT_EQ(ValueIn(asked[0], u"TABLE"), u"ALL_LISTS");
    EXPECT_EQ(ValueIn(asked[0], u"KEY"), u"5");
  }

  ScratchFolder local;
  // The stream is a temporary that closes at the end of this statement, so the whole text is on
  // disk before the upload reads it.
  std::ofstream(local.path() / "notes.txt", std::ios::binary) << "folder notes";
  CComPtr<IDispatch> factoryObject;
  ASSERT_EQ(folder->get_Attachments(&factoryObject), S_OK);
  CComPtr<IAttachmentFactory> attachments;
  ASSERT_EQ(factoryObject->QueryInterface(IAttachmentFactory::kIid, reinterpret_cast<void**>(&attachments)), S_OK);
  // A file is copied when given as its path and mode 1 (a lone text would
  // be a web address).
  const std::u16string path =
      u"C:" + sys::ToServerPath(qv::text::Utf8ToUtf16((local.path() / "notes.txt").string()));
  VARIANT item = ArrayArg({TextArg(path.c_str()), NumberArg(1)});
  ForgetSent();
  CComPtr<IDispatch> added;
  ASSERT_EQ(attachments->AddItem(item, &added), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  VariantClear(&item);
  const std::vector<Entries> created = Sent(u"CreateAttachment");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(ValueIn(created[0], u"TABLE"), u"ALL_LISTS");
  EXPECT_EQ(ValueIn(created[0], u"KEY"), u"5");
  EXPECT_EQ(ValueIn(created[0], u"MODE"), u"1");
  // Only the file's own name is sent here, without the local path it was given with.
  EXPECT_EQ(ValueIn(created[0], u"NAME"), u"notes.txt");
  CComPtr<IBaseField> file;
  ASSERT_EQ(added->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&file)), S_OK);
  VARIANT id;
  VariantInit(&id);
  ASSERT_EQ(file->get_ID(&id), S_OK);
  // Turned into a plain number in place. The same variant is handed to RemoveItem further down,
  // and the number is used to look up rows.
  ASSERT_EQ(VariantChangeType(&id, &id, 0, VT_I4), S_OK);
  const LONG fileId = id.lVal;
  const std::u16string stored = requests_->Stored(u"CROS_REF", fileId, u"CR_REFERENCE");
  EXPECT_EQ(requests_->Stored(u"CROS_REF", fileId, u"CR_ENTITY"), u"ALL_LISTS");
  EXPECT_EQ(requests_->Stored(u"CROS_REF", fileId, u"CR_KEY_1"), u"5");
  // Opens the file in the repository folder under the name the server stored in CR_REFERENCE,
  // which need not be the local name.
  std::ifstream uploaded(project_->Repository().FolderOf(u"\\\\sample\\repository\\attach") /
                             qv::text::Utf16ToUtf8(stored),
                         std::ios::binary);
  // If the upload is missing the stream reads as empty, so the comparison fails and prints the
  // name that was looked for.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(uploaded), {}), "folder notes") << qv::text::Utf16ToUtf8(stored);
  CComPtr<IList> list;
  ASSERT_EQ(attachments->NewList(nullptr, &list), S_OK);
  // The factory that added the file lists it too, after the attachment that was there before.
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{301, fileId}));

  // The removal goes by the id alone, so the added object, its fields and the list are let go
  // first and none of them is used afterwards.
  added.Release();
  file.Release();
  list.Release();
  ForgetSent();
  ASSERT_EQ(attachments->RemoveItem(id), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  const std::vector<Entries> removed = Sent(u"DeleteAttachment");
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(ValueIn(removed[0], u"TABLE"), u"ALL_LISTS");
  EXPECT_EQ(ValueIn(removed[0], u"KEY"), u"5");
  EXPECT_EQ(ValueIn(removed[0], u"IDS"), CBstr(fileId).Str());
  EXPECT_EQ(requests_->Stored(u"CROS_REF", fileId, u"CR_REFERENCE"), u"(no row)");
  // The attachment of folder 7 is untouched, so the removal reached only the file it named.
  EXPECT_EQ(requests_->Stored(u"CROS_REF", 302, u"CR_KEY_1"), u"7");
}

// The test-set tree's older face over the real test-lab folders.
TEST_F(FoldersAtTheGateway, TheTestSetTreeWalksTheRealFoldersAndTheUnattachedOnesTestSets) {
  CComPtr<ITestSetTreeManager> tree = TestSetTree();
  ASSERT_TRUE(tree);
  CComPtr<IDispatch> found;
  // Unlike in the subject tree, the path starts at "Root", the name of folder 0.
  ASSERT_EQ(tree->get_NodeByPath(Arg(u"Root\\Sprint\\Week 1"), &found), S_OK);
  CComPtr<ITestSetFolder> week;
  ASSERT_EQ(found->QueryInterface(IID_ITestSetFolder, reinterpret_cast<void**>(&week)), S_OK);
  LONG id = 0;
  EXPECT_EQ(week->get_NodeID(&id), S_OK);
  EXPECT_EQ(id, 2);
  short depth = 0;
  EXPECT_EQ(week->get_DepthType(&depth), S_OK);
  EXPECT_EQ(depth, 12);

  CComPtr<IDispatch> rootFolder;
  ASSERT_EQ(tree->get_Root(&rootFolder), S_OK);
  CComPtr<ITestSetFolder> root;
  ASSERT_EQ(rootFolder->QueryInterface(IID_ITestSetFolder, reinterpret_cast<void**>(&root)), S_OK);
  ForgetSent();
  CComPtr<IList> sets;
  // "o" occurs in both "Smoke" and "Loose" but not in "Nightly". The search thus separates a match
  // inside the tree from a match outside it.
  ASSERT_EQ(root->FindTestSets(Arg(u"o"), VARIANT_FALSE, Arg(u""), &sets), S_OK);
  const std::vector<Entries> searched = Sent(u"TestSetFolderTreeSearch");
  ASSERT_EQ(searched.size(), 1u);
  // "AAA" is the root's path and the start of every folder's path, so this one request covers the
  // whole tree.
  EXPECT_EQ(searched[0].front(), (std::pair<std::u16string, std::u16string>{u"PATH", u"AAA"}));
  // The root's search covers its folders; "Loose" is in none.
  EXPECT_EQ(IdsOf(sets.get()), (std::vector<LONG>{10}));

  CComPtr<IDispatch> loose;
  ASSERT_EQ(tree->get_NodeById(-2, &loose), S_OK);
  CComPtr<ITestSetFolder> unattached;
  ASSERT_EQ(loose->QueryInterface(IID_ITestSetFolder, reinterpret_cast<void**>(&unattached)), S_OK);
  EXPECT_EQ(Taken([&] { BSTR n = nullptr; unattached->get_Name(&n); return n; }()), u"Unattached");
  VARIANT cycle;
  VariantInit(&cycle);
  // The unattached folder stands for no folder row, so it has no cycle to give; the getter answers
  // with code 10750.
  EXPECT_EQ(unattached->get_TargetCycle(&cycle), static_cast<HRESULT>(0x80040000u + 10750));
  CComPtr<IDispatch> factory;
  ASSERT_EQ(unattached->get_TestSetFactory(&factory), S_OK);
  CComPtr<IBaseFactory> testSets;
  ASSERT_EQ(factory->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&testSets)), S_OK);
  CComPtr<IList> list;
  ASSERT_EQ(testSets->NewList(Arg(u""), &list), S_OK);
  // Its factory still works like that of any folder and lists the test sets whose folder is -2.
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{11}));

  CComPtr<IDispatch> noPath;
  // An empty path names no node, not even the root. The code is the same 1023 that the subject
  // tree gives for a child position out of range.
  EXPECT_EQ(tree->get_NodeByPath(Arg(u""), &noPath), static_cast<HRESULT>(0x80040000u + 1023));
}

// A program bound to a later version of the test-set folder's face finds
// it on the folder the tree hands out, and each version's members answer.
TEST_F(FoldersAtTheGateway, EachVersionOfTheTestSetFoldersFaceAnswersItsMembers) {
  // The tree's folder is asked for all four versions of its interface, and then one or more
  // members of each are called.
  CComPtr<ITestSetTreeManager> tree = TestSetTree();
  ASSERT_TRUE(tree);
  CComPtr<IDispatch> found;
  ASSERT_EQ(tree->get_NodeByPath(Arg(u"Root\\Sprint\\Week 1"), &found), S_OK);
  CComPtr<ITestSetFolder> first;
  CComPtr<ITestSetFolder2> second;
  CComPtr<ITestSetFolder3> third;
  CComPtr<ITestSetFolder4> fourth;
  ASSERT_EQ(found->QueryInterface(IID_ITestSetFolder, reinterpret_cast<void**>(&first)), S_OK);
  ASSERT_EQ(found->QueryInterface(IID_ITestSetFolder2, reinterpret_cast<void**>(&second)), S_OK);
  ASSERT_EQ(found->QueryInterface(IID_ITestSetFolder3, reinterpret_cast<void**>(&third)), S_OK);
  ASSERT_EQ(found->QueryInterface(IID_ITestSetFolder4, reinterpret_cast<void**>(&fourth)), S_OK);
  // One face: the later versions only add slots.
  EXPECT_EQ(static_cast<ITestSetFolder*>(fourth.get()), first.get());
  // The casts go from the latest version back to the earlier ones. Equal addresses mean that a
  // caller holding an older version works on the same object and slots.
  EXPECT_EQ(static_cast<ITestSetFolder2*>(fourth.get()), second.get());
  EXPECT_EQ(static_cast<ITestSetFolder3*>(fourth.get()), third.get());

  // The father as a dispatch object: "Sprint".
  CComPtr<IDispatch> father;
  ASSERT_EQ(second->get_FatherDisp(&father), S_OK);
  CComPtr<ITestSetFolder> sprint;
  ASSERT_EQ(father->QueryInterface(IID_ITestSetFolder, reinterpret_cast<void**>(&sprint)), S_OK);
  LONG id = 0;
  EXPECT_EQ(sprint->get_NodeID(&id), S_OK);
  EXPECT_EQ(id, 1);

  // The instances below the root whose test's name matches, each asked
  // for through its test set: "Loose" is in no folder.
  CComPtr<IDispatch> rootFolder;
  ASSERT_EQ(tree->get_Root(&rootFolder), S_OK);
  CComPtr<ITestSetFolder3> root;
  ASSERT_EQ(rootFolder->QueryInterface(IID_ITestSetFolder3, reinterpret_cast<void**>(&root)), S_OK);
  // Starts as true, so the false expected below has to come from the getter.
  VARIANT_BOOL has = VARIANT_TRUE;
  EXPECT_EQ(root->get_HasAttachment(&has), S_OK);
  EXPECT_EQ(has, VARIANT_FALSE);
  ForgetSent();
  CComPtr<IList> instances;
  // "log" matches the test's name "Login" despite the capital letter. All three instances are of
  // that test, so without the limit to the root's folders 52 would be found as well.
  ASSERT_EQ(root->FindTestInstances(Arg(u"log"), VARIANT_FALSE, Arg(u""), &instances), S_OK);
  const std::vector<Entries> searched = Sent(u"TestSetFolderTreeSearch");
  ASSERT_EQ(searched.size(), 1u);
  // The function is the one that finds test sets. This last entry makes it match on the instances'
  // tests instead.
  EXPECT_EQ(searched[0].back(), (std::pair<std::u16string, std::u16string>{u"TESTINSTANCE", u"Y"}));
  // The order follows the test sets and not the instances' own ids: 51 belongs to test set 10, and
  // 50 to test set 12.
  EXPECT_EQ(IdsOf(instances.get()), (std::vector<LONG>{51, 50}));
  CComPtr<IList> none;
  // Finding nothing is S_FALSE, which the usual success check lets through, and the list stays
  // null. A caller must therefore test the list before using it.
  EXPECT_EQ(root->FindTestInstances(Arg(u"nothing"), VARIANT_FALSE, Arg(u""), &none), S_FALSE);
  EXPECT_FALSE(none);
  CComPtr<IList> fields;
  EXPECT_EQ(third->get_FolderFields(&fields), S_OK);
  EXPECT_TRUE(fields);

  // The order and the cycle are written to the folder, never to the root
  // or the unattached folder.
  ASSERT_EQ(fourth->put_ViewOrder(3), S_OK);
  // Fetched through the folder factory, apart from the tree's object, so the values read from it
  // show that the tree's setters reached the folder itself.
  CComPtr<ITestLabFolder> week = ItemOf<ITestLabFolder>(LabFolders().get(), 2);
  ASSERT_TRUE(week);
  EXPECT_EQ(FieldText(week.get(), u"CF_VIEW_ORDER"), u"3");
  VARIANT noCycle;
  VariantInit(&noCycle);
  noCycle.vt = VT_NULL;
  // A Null value clears the cycle just as an Empty one does on the folder, and is likewise kept as
  // -1.
  ASSERT_EQ(fourth->put_TargetCycle(noCycle), S_OK);
  EXPECT_EQ(FieldText(week.get(), u"CF_ASSIGN_RCYC"), u"-1");
  CComPtr<ITestSetFolder4> rootLatest;
  ASSERT_EQ(rootFolder->QueryInterface(IID_ITestSetFolder4, reinterpret_cast<void**>(&rootLatest)), S_OK);
  // The root refuses an order with 6040, whereas the unattached folder refuses a cycle with 10750,
  // the code its getter also gives.
  EXPECT_EQ(rootLatest->put_ViewOrder(1), static_cast<HRESULT>(0x80040000u + 6040));
  CComPtr<IDispatch> loose;
  ASSERT_EQ(tree->get_NodeById(-2, &loose), S_OK);
  CComPtr<ITestSetFolder4> unattached;
  ASSERT_EQ(loose->QueryInterface(IID_ITestSetFolder4, reinterpret_cast<void**>(&unattached)), S_OK);
  EXPECT_EQ(unattached->put_TargetCycle(noCycle), static_cast<HRESULT>(0x80040000u + 10750));
}

// A moved folder (a test-lab folder, a test-plan folder) is found at its
// new path and among its new father's children, and no longer at its old
// path nor among its old father's, by the same tree that walked and listed
// both before the move, as a script reaches the tree.
TEST_F(FoldersAtTheGateway, AMovedFolderIsFoundAtItsNewPathAndNoLongerAtItsOld) {
  CComPtr<IDispatch> testSetTree;
  ASSERT_EQ(link_.GetTestSetTreeManager(&testSetTree), S_OK);
  CComPtr<IDispatch> subjectTree;
  ASSERT_EQ(link_.GetTreeManager(&subjectTree), S_OK);
  // Each case moves a leaf to another father within the same tree. The name stays the same, so
  // only the middle part of the path changes.
  const struct {
    IDispatch* tree;
    const char16_t* from;
    const char16_t* to;
    LONG father;
    LONG id;
  } cases[] = {
      {testSetTree.get(), u"Root\\Sprint\\Week 1", u"Root\\Other\\Week 1", 3, 2},
      {subjectTree.get(), u"Subject\\A\\B", u"Subject\\C\\B", 7, 6},
  };
  // Looks a path up by the property's name and returns the node's id, or -1 if there is none. The
  // node is handed out only when asked for, with a reference of its own, because clearing the
  // variant below gives up the one it held.
  const auto idAt = [](IDispatch* tree, const char16_t* path, IDispatch** node = nullptr) {
    VARIANT arg = TextArg(path);
    VARIANT found;
    VariantInit(&found);
    const HRESULT hr = qv::com::GetProperty(tree, u"NodeByPath", &found, {&arg, 1});
    VariantClear(&arg);
    VARIANT id;
    VariantInit(&id);
    if (SUCCEEDED(hr) && found.vt == VT_DISPATCH && found.pdispVal) {
      qv::com::GetProperty(found.pdispVal, u"NodeID", &id);
      if (node) {
        *node = found.pdispVal;
        (*node)->AddRef();
      }
    }
    VariantClear(&found);
    return SUCCEEDED(hr) && id.vt == VT_I4 ? id.lVal : LONG{-1};
  };
  // The names of the children of the folder of a path, as its node lists
  // them.
  const auto childrenAt = [&](IDispatch* tree, std::u16string_view path) {
    // Cuts off the last part of the path: "Root\Other\Week 1" becomes "Root\Other". The path may
    // therefore name a child that is not there, as the new path does before the move.
    const std::u16string father(path.substr(0, path.rfind(u'\\')));
    CComPtr<IDispatch> node;
    // A marker instead of an empty list, so that a father that could not be found is not taken for
    // one without children.
    if (idAt(tree, father.c_str(), &node) == -1) return std::vector<std::u16string>{u"(no father)"};
    VARIANT list;
    VariantInit(&list);
    CComPtr<IList> children;
    if (SUCCEEDED(qv::com::CallMethod(node.get(), u"NewList", {}, &list)) && list.vt == VT_DISPATCH && list.pdispVal) {
      list.pdispVal->QueryInterface(IID_IList, reinterpret_cast<void**>(&children));
    }
    VariantClear(&list);
    return NamesOf(children.get());
  };
  // Compares the last part of the path with the names, so the from and to paths can be passed here
  // unchanged.
  const auto holds = [](const std::vector<std::u16string>& names, std::u16string_view path) {
    return std::find(names.begin(), names.end(), path.substr(path.rfind(u'\\') + 1)) != names.end();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.from));
    CComPtr<IDispatch> node;
    ASSERT_EQ(idAt(c.tree, c.from, &node), c.id);
    // Walked and listed before the move, so that what the tree holds of
    // both fathers predates it.
    ASSERT_EQ(idAt(c.tree, c.to), -1);
    ASSERT_TRUE(holds(childrenAt(c.tree, c.from), c.from));
    ASSERT_FALSE(holds(childrenAt(c.tree, c.to), c.to));
    const VARIANT father = Number(c.father);
    // The new father is given by its id, and the call is made on the node found before the move.
    ASSERT_EQ(qv::com::CallMethod(node.get(), u"Move", {&father, 1}, nullptr), S_OK);
    // Lookup by path and the fathers' lists are checked separately, since either could still
    // answer from what was read before the move. The checks cover both the old and the new place.
    EXPECT_EQ(idAt(c.tree, c.from), -1);
    EXPECT_EQ(idAt(c.tree, c.to), c.id);
    EXPECT_FALSE(holds(childrenAt(c.tree, c.from), c.from));
    EXPECT_TRUE(holds(childrenAt(c.tree, c.to), c.to));
  }
}

// The flat API's lookup of a test set: a folder another client made is
// not on a path until the father is refreshed; after the refresh it is.
TEST_F(FoldersAtTheGateway, AFolderMadeElsewhereIsOnItsPathOnceItsFatherIsRefreshed) {
  CComPtr<ITestSetTreeManager> tree = TestSetTree();
  ASSERT_TRUE(tree);
  // One new folder goes directly below the root and one a level deeper, so the refresh is tried on
  // the root as well as on an ordinary folder.
  for (const char16_t* father : {u"Root", u"Root\\Sprint"}) {
    const std::u16string name = father == std::u16string_view(u"Root") ? u"Later" : u"Week 2";
    const std::u16string path = std::u16string(father) + u"\\" + name;
    CComPtr<IDispatch> found;
    // Read once, so that what the client holds predates the new folder.
    ASSERT_EQ(tree->get_NodeByPath(Arg(u"Root\\Sprint\\Week 1"), &found), S_OK);
    found.Release();
    // Written straight into the server's store, past the client, as a change by somebody else
    // would be. The ids 8 and 9 are free, and the paths follow those of the existing siblings:
    // "AAAAAC" after "AAAAAB", and "AAAAAAAAB" after Week 1's "AAAAAAAAA".
    store_.Insert(u"CYCL_FOLD", father == std::u16string_view(u"Root") ? 8 : 9,
                  {{u"CF_ITEM_NAME", name}, {u"CF_FATHER_ID", father == std::u16string_view(u"Root") ? u"0" : u"1"},
                   {u"CF_ITEM_PATH", father == std::u16string_view(u"Root") ? u"AAAAAC" : u"AAAAAAAAB"},
                   {u"CF_ASSIGN_RCYC", u"-1"}, {u"CF_VER_STAMP", u"1"}});
    CComPtr<IDispatch> node;
    ASSERT_EQ(tree->get_NodeByPath(Arg(father), &node), S_OK);
    CComPtr<ISysTreeNode> fatherNode;
    ASSERT_EQ(node->QueryInterface(IID_ISysTreeNode, reinterpret_cast<void**>(&fatherNode)), S_OK);
    // Accepts any success code, as what counts is the lookup that follows.
    ASSERT_TRUE(SUCCEEDED(fatherNode->Refresh()));
    EXPECT_EQ(tree->get_NodeByPath(Arg(path), &found), S_OK) << qv::text::Utf16ToUtf8(path);
    // The lookup is checked without stopping the test, so a failure at the first father must skip
    // the steps that need the node and still let the second father be tried.
    if (!found) continue;
    CComPtr<ITestSetFolder> folder;
    ASSERT_EQ(found->QueryInterface(IID_ITestSetFolder, reinterpret_cast<void**>(&folder)), S_OK);
    EXPECT_EQ(Taken([&] { BSTR n = nullptr; folder->get_Name(&n); return n; }()), name);
  }
}

// Asks folder 1 for its counts through the internal interface and checks that they came from one
// request naming only the folder's id.
TEST_F(FoldersAtTheGateway, ATestLabFolderCountsItsInstancesAndConvertsTests) {
  CComPtr<ITestLabFolder> folder = ItemOf<ITestLabFolder>(LabFolders().get(), 1);
  ASSERT_TRUE(folder);
  CComPtr<ITestSetFolderInternal> counts;
  ASSERT_EQ(folder->QueryInterface(ITestSetFolderInternal::kIid, reinterpret_cast<void**>(&counts)), S_OK);
  LONG all = -1;
  LONG notRun = -1;
  EXPECT_EQ(counts->GetInstancesInformation(&all, &notRun), S_OK);
  // Test set 12 lies in Sprint with instance 50, and test set 10 in Week 1 below it with 51, which
  // makes two. Only 51 has the status "No Run". Instance 52 is in an unattached test set and does
  // not count.
  EXPECT_EQ(all, 2);
  EXPECT_EQ(notRun, 1);
  EXPECT_EQ(Sent(u"GetTestSetFolderMetaData"), (std::vector<Entries>{{{u"CF_ITEM_ID", u"1"}}}));
}

// The flat view of a folder lists the instances of every test set below
// it, its sub-folders' included, in one request that names the folder's
// path; each call makes a new factory. A folder not yet posted has no
// path to name and gets no view (nothing is asked of the server).
TEST_F(FoldersAtTheGateway, AFlatViewListsTheInstancesOfEveryTestSetBelowTheFolder) {
  // Returns null when the getter fails, so the loop can check the view with a single assertion.
  const auto viewOf = [](ITestLabFolder* folder) {
    CComPtr<IDispatch> made;
    CComPtr<IBaseFactory> view;
    if (SUCCEEDED(folder->get_TestInstanceFlatViewFactory(&made)) && made) {
      made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&view));
    }
    return view;
  };
  struct Case {
    LONG folder;
    const char16_t* path;
    std::vector<LONG> instances;
  };
  // Sprint covers Week 1 and so gets the instances of both folders, Week 1 gets its own only, and
  // Other has no test sets, which must give an empty list and not an error.
  for (const Case& c : {Case{1, u"AAAAAA", {50, 51}}, Case{2, u"AAAAAAAAA", {51}}, Case{3, u"AAAAAB", {}}}) {
    SCOPED_TRACE(c.folder);
    CComPtr<ITestLabFolder> folder = ItemOf<ITestLabFolder>(LabFolders().get(), c.folder);
    ASSERT_TRUE(folder);
    CComPtr<IBaseFactory> view = viewOf(folder.get());
    ASSERT_TRUE(view);
    // The first view is still held while the second is made, so unequal addresses mean two
    // separate factories.
    EXPECT_NE(view.get(), viewOf(folder.get()).get());
    ForgetSent();
    CComPtr<IList> list;
    ASSERT_EQ(view->NewList(Arg(u""), &list), S_OK);
    EXPECT_EQ(IdsOf(list.get()), c.instances);
    const std::vector<Entries> sent = Sent(u"GetTSTestValue");
    ASSERT_EQ(sent.size(), 1u);
    const auto valueOf = [&](const char16_t* name) {
      // Gives a marker for an entry that was not sent, so the failure message shows that it is
      // missing and not merely different.
      for (const auto& [key, value] : sent[0]) {
        if (key == name) return value;
      }
      return std::u16string(u"(missing)");
    };
    EXPECT_EQ(valueOf(u"TESTFOLDER_PATH"), c.path);
    EXPECT_EQ(valueOf(u"IS_FLAT_VIEW"), u"1");
    // No single test set is named: -1 stands in its place, and the folder's path does the
    // selecting.
    EXPECT_EQ(valueOf(u"TESTSET"), u"-1");
  }

  CComPtr<IDispatch> made;
  ASSERT_EQ(ItemOf<ITestLabFolder>(LabFolders().get(), 1)->get_TestLabFolderFactory(&made), S_OK);
  CComPtr<IBaseFactory> subFolders;
  ASSERT_EQ(made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&subFolders)), S_OK);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  CComPtr<IDispatch> fresh;
  // A sub-folder that is made but never posted, so it has neither a server id nor a path.
  ASSERT_EQ(subFolders->AddItem(none, &fresh), S_OK);
  CComPtr<ITestLabFolder> unposted;
  ASSERT_EQ(fresh->QueryInterface(ITestLabFolder::kIid, reinterpret_cast<void**>(&unposted)), S_OK);
  ForgetSent();
  // Set to an address that is never followed, to show that the getter clears it even though it
  // fails.
  IDispatch* view = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(unposted->get_TestInstanceFlatViewFactory(&view), static_cast<HRESULT>(0x80040000u + 6020));
  EXPECT_EQ(view, nullptr);
  EXPECT_EQ(TakeThreadErrorDescription(), u"Can not get TestInstanceFlatViewFactory for a folder that is not posted.");
  // Counts requests of every function, so the refusal is proved to come from the client alone.
  EXPECT_EQ(Calls(), 0u);
}

}  // namespace
}  // namespace qv::testing
