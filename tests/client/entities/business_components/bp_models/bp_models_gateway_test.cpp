// Business-process models at the loopback gateway: the root folder's name
// rule, the server operations of a model and of the model factory, the
// lock of a model through its paths and elements, the node types and the
// members parts do not offer, the linked tests of a representative
// requirement, the children of a folder through a filter, the
// requirements of a link, the unlock of a model after its part's post, the
// alerts, asset relations and faces of each class, and the conversion of
// tests into a test set.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/business_components/bp_models/bp_model_factories.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "client/framework/shared_entity_faces/entity_support_services.h"
#include "client/framework/subscriptions/subscription_registry.h"
#include "client/idl/filter.h"
#include "platform/automation/guid.h"
#include "tests/client/entities/libraries/support/libraries_fixture.h"
#include "tests/client/support/thread_error.h"
#include "tests/gateway/entity_requests/row_answers.h"
#include "tests/gateway/sample_project/sample_bp_models.h"

namespace qv::testing {
namespace {

// Asks for the filter it is given and makes a list of one text per
// answer.
class LinkedTestsFactory : public ITestFactoryService {
 public:
  // The filter goes into the request as it came, even when empty: "f" gives FIELDS = f, and empty
  // text still gives a FIELDS entry without a value. The linked-tests case compares whole requests
  // and relies on both.
  HRESULT FillFieldsRequest(CFrec& request, const VARIANT& fields) override {
    request.Add(u"FIELDS", CBstr(fields));
    return S_OK;
  }
  // The whole answer becomes the single element of the list, without any splitting, so an answer
  // of "tests" reads back through Texts as {"tests"}.
  HRESULT BuildList(const CBstr& answer, VARIANT* list) override {
    CComPtr<IList> made;
    CVariantList::CreateList(&made);
    VARIANT item;
    VariantInit(&item);
    answer.CopyToVariant(&item);
    made->Add(item);
    VariantClear(&item);
    list->vt = VT_DISPATCH;
    // Detach passes the list's only local reference to the variant, so whoever clears the variant
    // releases the list. Using get() here would leave a dangling pointer once made goes out of
    // scope.
    list->pdispVal = static_cast<IDispatch*>(made.Detach());
    return S_OK;
  }
};

// Narrowing unit by unit is enough because a GUID's text has only ASCII characters. The result is
// used only to name the interface in a failure message.
std::string IidText(const IID& iid) {
  const std::u16string text = qv::GuidToU16String(iid);
  return std::string(text.begin(), text.end());
}

// Records which member the asset faces asked for, of which table.
class RecordedAssets final : public IEntityAssetService {
 public:
  // Like most members of this recorder, it answers S_OK without touching its out parameter. The
  // tests compare the status and the log, so a caller must not expect an object back.
  HRESULT UserAssetFactory(CQvBaseField& e, IDispatch*, const CRemApiLinkXPtr&, IDispatch**) override {
    return Note(u"UserAssetFactory", e);
  }
  HRESULT RepositoryItemFactory(CQvBaseField& e, IDispatch*, const CRemApiLinkXPtr&, IDispatch**) override {
    return Note(u"RepositoryItemFactory", e);
  }
  HRESULT RelationFactory(CQvBaseField& e, IDispatch*, const CRemApiLinkXPtr&, IDispatch**) override {
    return Note(u"RelationFactory", e);
  }
  HRESULT Download(CQvBaseField& e, IDispatch*, const CRemApiLinkXPtr&, const CBstr&) override {
    return Note(u"Download", e);
  }
  HRESULT Using(CQvBaseField& e, IDispatch*, const CRemApiLinkXPtr&, IList**) override { return Note(u"Using", e); }
  HRESULT UsedBy(CQvBaseField& e, IDispatch*, const CRemApiLinkXPtr&, IList**) override { return Note(u"UsedBy", e); }
  HRESULT ContainsBrokenRelation(CQvBaseField& e, IDispatch*, const CRemApiLinkXPtr&, VARIANT_BOOL*) override {
    return Note(u"ContainsBrokenRelation", e);
  }
  // The only recorded member with a text to return. It is the one expected when a face's Download
  // is called, while the service's own Download is not expected by any case here.
  HRESULT DownloadFiles(CQvBaseField& e, IDispatch*, const CRemApiLinkXPtr&, const CBstr&, LONG, CBstr& xml) override {
    xml = CBstr(u"<files/>");
    return Note(u"DownloadFiles", e);
  }
  // The answer 2 is fixed for every table, and the asset test expects HasDependencies to turn it
  // into DEPENDENCIES_TYPE_USED_BY.
  HRESULT Dependencies(CQvBaseField& e, bool, LONG& value) override {
    value = 2;
    return Note(u"Dependencies", e);
  }
  // The two storage path members fail without a note, so a call to them would not show up in
  // asked.
  HRESULT TestStoragePath(const CBstr&, const CBstr&, const CBstr&, const CBstr&, CBstr&) override { return E_NOTIMPL; }
  HRESULT RunStoragePath(const CBstr&, const CBstr&, const CBstr&, const CBstr&, CBstr&) override { return E_NOTIMPL; }

  // Entries stand in the order of the calls, as member, space and table, for example "Using
  // BPM_PATHS". Tests compare the whole vector, so they clear it before each new group of calls.
  std::vector<std::u16string> asked;

 private:
  // The table name comes from the type information of the entity passed in, which proves that the
  // face handed over its own entity and not another one.
  HRESULT Note(const char16_t* member, CQvBaseField& entity) {
    asked.push_back(std::u16string(member) + u" " + entity.TypeInfo().tableName.Str());
    return S_OK;
  }
};

// Adds the business-process tables, their column descriptions and their factories to the libraries
// fixture. Tests then reach items through the connection's factories, or through the factory a
// folder or model hands out when ownership matters.
class BPModelsAtTheGateway : public LibrariesAtTheGateway {
 protected:
  void BeforeOpeningProject() override {
    gateway::AddSampleBPModelTables(store_);
    requests_->ServeSimpleKeyTables(gateway_, gateway::SampleBPModelSimpleKeyTables());
    // All columns share these properties. They are described as active and filterable, and the
    // folder test later does put a condition on BPMF_NAME.
    const Properties plain{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                           {u"SF_IS_CANFILTER", u"Y"}};
    // Each table is paired with the columns the client is told about, giving 26 rows in all (4, 7,
    // 5, 7 and 3). Note that HAS_BPM_LINKAGE carries no BPMM_ prefix although it belongs to
    // BPM_MODELS. A column a test reads or writes by name should be listed here as well as in the
    // sample tables.
    const std::pair<const char16_t*, std::vector<const char16_t*>> columns[] = {
        {u"BPM_MODEL_FOLDERS", {u"BPMF_ID", u"BPMF_NAME", u"BPMF_PARENT_ID", u"BPMF_VER_STAMP"}},
        {u"BPM_MODELS",
         {u"BPMM_ID", u"BPMM_NAME", u"BPMM_PARENT_ID", u"BPMM_DESCRIPTION", u"BPMM_REP_REQ_ID", u"HAS_BPM_LINKAGE",
          u"BPMM_VER_STAMP"}},
        {u"BPM_PATHS", {u"BPMP_ID", u"BPMP_NAME", u"BPMP_PARENT_ID", u"BPMP_REP_REQ_ID", u"BPMP_VER_STAMP"}},
        {u"BPM_ELEMENTS", {u"BPME_ID", u"BPME_NAME", u"BPME_PARENT_ID", u"BPME_DESCRIPTION", u"BPME_REP_REQ_ID",
                           u"BPME_SUBTYPE_ID", u"BPME_VER_STAMP"}},
        {u"BPM_LINKS", {u"BPML_ID", u"BPML_FROM_REQ_ID", u"BPML_TO_REQ_ID"}},
    };
    for (const auto& [table, names] : columns) {
      for (const char16_t* column : names) customization_->rows.push_back(Field(column, table, plain));
    }
    // GetLinkedTests needs a test factory service to fill its request and build its list; this
    // double keeps both visible to the test.
    maker_->testFactory = std::make_shared<LinkedTestsFactory>();
    // A part reaches its model through the project's subscriptions.
    maker_->makeRegistry = [] { return std::make_unique<CSubscriptionRegistry>(); };
    // Paired with UnregisterBPModelFactories in TearDown. Keep the two together, since the
    // registration is made through a free function and not held by the fixture object.
    RegisterBPModelFactories();
  }
  void TearDown() override {
    // The asset service is installed through a free function, so it is reset here after every
    // test. Otherwise the recorder installed by the asset test would stay in place for the tests
    // that follow. For tests that never set one, this changes nothing they depend on.
    SetEntityAssetService(nullptr);
    LibrariesAtTheGateway::TearDown();
    // The factories are withdrawn only after the base class has torn down, the reverse of
    // BeforeOpeningProject, where they are registered during the setup of the base.
    UnregisterBPModelFactories();
  }

  // These five take the factory from the connection, so it has no folder or model as its owner.
  // Tests on locking or on the children of a folder therefore ask the owner for its factory
  // instead.
  CComPtr<IBaseFactory> Folders() { return ConnectionFactory(&IQvConnection13::get_BPModelFolderFactory); }
  CComPtr<IBaseFactory> Models() { return ConnectionFactory(&IQvConnection13::get_BPModelFactory); }
  CComPtr<IBaseFactory> Elements() { return ConnectionFactory(&IQvConnection13::get_BPModelElementFactory); }
  CComPtr<IBaseFactory> Paths() { return ConnectionFactory(&IQvConnection13::get_BPModelPathFactory); }
  CComPtr<IBaseFactory> Links() { return ConnectionFactory(&IQvConnection13::get_BPMLinkFactory); }

  // A null list or a failing count gives the single text "(failed)", so it cannot be mistaken for
  // an empty list, which gives an empty vector. An element that is not a string gives "(not a
  // text)" and keeps its position.
  static std::vector<std::u16string> Texts(IList* list) {
    std::vector<std::u16string> texts;
    LONG count = 0;
    if (!list || FAILED(list->get_Count(&count))) return {u"(failed)"};
    // Automation lists count from 1, so the last index is count itself.
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      // The text is copied into a u16string before VariantClear frees the string the variant
      // holds.
      texts.push_back(item.vt == VT_BSTR ? std::u16string(CBstr(item.bstrVal).View()) : u"(not a text)");
      VariantClear(&item);
    }
    return texts;
  }
};

// Each case puts a name, reads it back and undoes it. Accepted names must read back exactly as
// given, and refused ones must leave the former name standing.
TEST_F(BPModelsAtTheGateway, TheRootFolderKeepsItsNameButForCase) {
  struct Case {
    LONG folder;
    const char16_t* name;
    unsigned code;  // 0: accepted
  };
  // Folder 1 is the root, named "Models". The first two names differ from it only in case and
  // pass, while "Processes" and the empty name are refused with 1304. Folder 2 is not the root, so
  // "Sales" is accepted.
  const Case cases[] = {
      {1, u"models", 0}, {1, u"MODELS", 0}, {1, u"Processes", 1304}, {1, u"", 1304}, {2, u"Sales", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    CComPtr<IBPModelFolder> folder = ItemOf<IBPModelFolder>(Folders().get(), c.folder);
    ASSERT_TRUE(folder);
    BSTR before = nullptr;
    ASSERT_EQ(folder->get_Name(&before), S_OK);
    const std::u16string was = Taken(before);
    const HRESULT hr = folder->put_Name(Arg(c.name));
    BSTR after = nullptr;
    ASSERT_EQ(folder->get_Name(&after), S_OK);
    if (c.code == 0) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(Taken(after), c.name);
    } else {
      // The refusal is checked by its product code and its text, and then by the name, since an
      // error alone would not show that the field was left alone.
      const auto [code, text] = ProductErrorOf(hr);
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(text, u"You cannot rename the root folder.");
      EXPECT_EQ(Taken(after), was);
    }
    CComPtr<IBaseField> field;
    folder->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field));
    // Nothing is posted in this test. Undo drops the accepted name, so the next case on the same
    // folder starts from the stored one and not from the name put before it.
    field->Undo();
  }
}

TEST_F(BPModelsAtTheGateway, ModelOperationsSendTheirRequests) {
  // The handler captures this text by reference, so the loop below can change the server's answer
  // without registering a new handler.
  std::u16string links;
  gateway_.Handle(u"GetBPModelNetworkLinks", [&](const gateway::GatewayRequest&) {
    return gateway::Answer().Text(links);
  });
  gateway_.Handle(u"GetRepReqRootFolder", [](const gateway::GatewayRequest&) { return gateway::Answer().Text(u"17"); });
  gateway_.Handle(u"ImportModelPostProcess", [](const gateway::GatewayRequest&) { return gateway::Answer().Text(u""); });

  CComPtr<IBPModelFactory> models;
  ASSERT_EQ(Models()->QueryInterface(IBPModelFactory::kIid, reinterpret_cast<void**>(&models)), S_OK);
  // The answer is split at commas. An empty piece at the start or in the middle is kept, but one
  // after a final comma is not: "a,,b," gives a, an empty text and b. An empty answer gives an
  // empty list, not a list with one empty text.
  const std::pair<const char16_t*, std::vector<std::u16string>> answers[] = {
      {u"a,,b,", {u"a", u"", u"b"}}, {u"", {}}, {u"one", {u"one"}}, {u",x", {u"", u"x"}}};
  for (const auto& [answer, pieces] : answers) {
    links = answer;
    CComPtr<IList> list;
    ASSERT_EQ(models->get_BPModelNetworkLinks(&list), S_OK);
    EXPECT_EQ(Texts(list.get()), pieces);
  }

  CComPtr<IBPModel> model = ItemOf<IBPModel>(Models().get(), 1);
  ASSERT_TRUE(model);
  BSTR folder = nullptr;
  ASSERT_EQ(model->get_RepReqRootFolderId(&folder), S_OK);
  EXPECT_EQ(Taken(folder), u"17");

  // Sent collects all requests since the last ForgetSent, so the log is emptied to let the
  // comparison below hold exactly the two calls that follow.
  ForgetSent();
  VARIANT_BOOL done = VARIANT_FALSE;
  // Both members send the same server request and differ in HANDLE_REP_REQ_ONLY, which is Y here
  // and N for ImportPostProcess. The first argument becomes SHOULD_UPDATE_REP_REQ, so VARIANT_TRUE
  // gives Y here and VARIANT_FALSE gives N in the next call. The 5 travels as REQ_PARENT_ID.
  EXPECT_EQ(model->HandleRepresentativeRequirements(VARIANT_TRUE, 5, &done), S_OK);
  EXPECT_EQ(done, VARIANT_TRUE);
  EXPECT_EQ(model->ImportPostProcess(VARIANT_FALSE, 5, &done), S_OK);
  EXPECT_EQ(Sent(u"ImportModelPostProcess"),
            (std::vector<Entries>{{{u"ID", u"1"}, {u"REQ_PARENT_ID", u"5"}, {u"SHOULD_UPDATE_REP_REQ", u"Y"},
                                   {u"HANDLE_REP_REQ_ONLY", u"Y"}},
                                  {{u"ID", u"1"}, {u"REQ_PARENT_ID", u"5"}, {u"SHOULD_UPDATE_REP_REQ", u"N"},
                                   {u"HANDLE_REP_REQ_ONLY", u"N"}}}));

  // A failing server call is the model's product error with its code, and
  // is not reported done.
  gateway_.Handle(u"ImportModelPostProcess",
                  [](const gateway::GatewayRequest&) { return gateway::Answer::Error(static_cast<long long>(static_cast<int>(0x80040000u + 1201)), u"import refused"); });
  // Set to true beforehand, so that the false expected below must have been written by the failing
  // call itself.
  done = VARIANT_TRUE;
  // The server answers 0x80040000 + 1201 and the product error carries just the 1201. The server's
  // message need only be contained in the text, which leaves room for words around it.
  const auto [code, text] = ProductErrorOf(model->ImportPostProcess(VARIANT_TRUE, 5, &done));
  EXPECT_EQ(code, 1201u);
  EXPECT_NE(text.find(u"import refused"), std::u16string::npos);
  EXPECT_EQ(done, VARIANT_FALSE);
}

// Takes the lock through one element and looks for it on the model, on a sibling element and on a
// path, then gives it back through the sibling. That shows there is one lock, held by the model,
// and none per part.
TEST_F(BPModelsAtTheGateway, PartsAreLockedThroughTheirModel) {
  // The parts as their model's factories hand them out: the model is their
  // owner.
  CComPtr<IBPModel> owner = ItemOf<IBPModel>(Models().get(), 1);
  ASSERT_TRUE(owner);
  CComPtr<IDispatch> made;
  ASSERT_EQ(owner->get_BPModelElementFactory(&made), S_OK);
  CComPtr<IBaseFactory> elements;
  ASSERT_EQ(made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&elements)), S_OK);
  // The pointer is emptied before its address is passed again. Otherwise the second factory would
  // overwrite the first reference, which would then never be released.
  made.Release();
  ASSERT_EQ(owner->get_BPModelPathFactory(&made), S_OK);
  CComPtr<IBaseFactory> paths;
  ASSERT_EQ(made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&paths)), S_OK);
  EXPECT_EQ(ListIds(elements.get()), (std::vector<LONG>{1, 2}));
  CComPtr<IBaseField> receive = ItemOf<IBaseField>(elements.get(), 1);
  CComPtr<IBaseField> ship = ItemOf<IBaseField>(elements.get(), 2);
  CComPtr<IBaseField> path = ItemOf<IBaseField>(paths.get(), 1);
  CComPtr<IBaseField> model;
  ASSERT_EQ(owner->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&model)), S_OK);
  ASSERT_TRUE(receive && ship && path);
  // The call without an out parameter must fail before it locks anything; the IsLocked check on
  // the sibling right after it confirms that no lock was taken.
  EXPECT_EQ(receive->LockObject(nullptr), E_POINTER);

  VARIANT_BOOL locked = VARIANT_TRUE;
  ASSERT_EQ(ship->get_IsLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_FALSE);
  // Starts as true so that the false below has to come from LockObject. Nothing has altered the
  // model in the meantime, hence no change to report.
  VARIANT_BOOL changed = VARIANT_TRUE;
  ASSERT_EQ(receive->LockObject(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
  for (IBaseField* item : {model.get(), ship.get(), path.get()}) {
    // Reset on every pass, so a true left over from the item before cannot satisfy the check.
    locked = VARIANT_FALSE;
    ASSERT_EQ(item->get_IsLocked(&locked), S_OK);
    EXPECT_EQ(locked, VARIANT_TRUE);
  }
  // The lock was taken through receive and is released through ship. Any part may thus end a lock
  // that another part of the same model began.
  ASSERT_EQ(ship->UnLockObject(), S_OK);
  ASSERT_EQ(model->get_IsLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_FALSE);
}

TEST_F(BPModelsAtTheGateway, NodeTypesAndWhatPartsDoNotOffer) {
  struct Case {
    CComPtr<IBaseFactory> factory;
    LONG type;
    bool mails;
  };
  // Type numbers and mailing go together here: paths (17) and elements (20) refuse to mail,
  // folders (18) and models (19) do not.
  const Case cases[] = {{Paths(), 17, false}, {Folders(), 18, true}, {Models(), 19, true}, {Elements(), 20, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    CComPtr<ISysTreeNode2> node = ItemOf<ISysTreeNode2>(c.factory.get(), 1);
    ASSERT_TRUE(node);
    LONG type = 0;
    EXPECT_EQ(node->get_Type(&type), S_OK);
    EXPECT_EQ(type, c.type);
    // Parts mail through their own face only; it does not hand out the
    // mail face.
    CComPtr<IBaseFieldExMail> mail;
    // ItemOf asks through QueryInterface, which fails for parts. Their typed pointer is converted
    // to its base interface in C++ instead, so the member can still be called and its refusal
    // seen.
    if (c.type == 17) {
      mail = CComPtr<IBaseFieldExMail>(ItemOf<IBPModelPath>(c.factory.get(), 1).get());
    } else if (c.type == 20) {
      mail = CComPtr<IBaseFieldExMail>(ItemOf<IBPModelElement>(c.factory.get(), 1).get());
    } else {
      mail = ItemOf<IBaseFieldExMail>(c.factory.get(), 1);
    }
    ASSERT_TRUE(mail);
    // Emptied for each case, so a mail request sent for a folder or model cannot be counted
    // against the element that follows.
    ForgetSent();
    const HRESULT hr = mail->Mail(Arg(u"bob"), Arg(u""), 0, Arg(u"s"), Arg(u""));
    if (!c.mails) {
      EXPECT_EQ(hr, E_NOTIMPL);
      EXPECT_TRUE(Sent(u"SendMail").empty());
    } else {
      // Only the refusal is ruled out here. Whether the mail itself succeeds is left open, as this
      // test sets up no handler of its own for it.
      EXPECT_NE(hr, E_NOTIMPL);
    }
  }
}

// Collects the requests of three calls, two on a model and one on an element, and compares them
// whole, so that each flag is seen as the Y or N the server receives.
TEST_F(BPModelsAtTheGateway, LinkedTestsCountAnyTrueFlagAsSet) {
  gateway_.Handle(u"GetRepresentativeRequirementCoverage",
                  [](const gateway::GatewayRequest&) { return gateway::Answer().Text(u"tests"); });
  CComPtr<IBPMRepresentable2> model = ItemOf<IBPMRepresentable2>(Models().get(), 1);
  CComPtr<IBPMRepresentable2> element = ItemOf<IBPMRepresentable2>(Elements().get(), 1);
  ASSERT_TRUE(model && element);
  // This call comes before ForgetSent, so the expected requests below start with the loop.
  EXPECT_EQ(model->GetLinkedTests(VARIANT_TRUE, VARIANT_TRUE, Arg(u"f"), nullptr), E_POINTER);
  ForgetSent();
  // VARIANT_TRUE is -1, so a flag of 1 is true without being equal to it. A test against
  // VARIANT_TRUE would send N for the second pass, whereas both passes must send Y for all three
  // flags.
  for (VARIANT_BOOL flag : {VARIANT_BOOL(VARIANT_TRUE), VARIANT_BOOL(1)}) {
    CComPtr<IList> tests;
    ASSERT_EQ(model->GetLinkedTests(flag, flag, Arg(u"f"), &tests), S_OK);
    EXPECT_EQ(Texts(tests.get()), std::vector<std::u16string>{u"tests"});
  }
  CComPtr<IList> tests;
  // With false, true, false the request has RECURSIVE Y and the other two flags N, which pins the
  // middle argument to RECURSIVE. The shorter GetLinkedTests has no argument for DIRECT_LINKAGE
  // and is expected to send Y.
  ASSERT_EQ(element->GetLinkedTestsEx(VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, Arg(u""), &tests), S_OK);
  const std::vector<Entries> sent = Sent(u"GetRepresentativeRequirementCoverage");
  // ID is 4 for model 1 and 2 for element 1, so the request does not name the entity the call was
  // made on.
  const Entries both{{u"FIELDS", u"f"}, {u"ID", u"4"}, {u"RECURSIVE", u"Y"}, {u"OTHERS", u"Y"},
                     {u"DIRECT_LINKAGE", u"Y"}};
  EXPECT_EQ(sent, (std::vector<Entries>{both, both,
                                        {{u"FIELDS", u""}, {u"ID", u"2"}, {u"RECURSIVE", u"Y"}, {u"OTHERS", u"N"},
                                         {u"DIRECT_LINKAGE", u"N"}}}));

  VARIANT_BOOL linked = VARIANT_FALSE;
  const HRESULT linkage = model->get_HasBPMLinkage(&linked);
  ASSERT_EQ(linkage, S_OK);
  EXPECT_EQ(linked, VARIANT_TRUE);
}

// First checks that factories handed out by a folder list only what lies directly in it, then asks
// for the children of the root through a caller's filter and compares that filter's text before
// and after.
TEST_F(BPModelsAtTheGateway, FoldersListTheirChildrenAndLeaveTheGivenFilterAsItWas) {
  CComPtr<IBPModelFolder> root = ItemOf<IBPModelFolder>(Folders().get(), 1);
  ASSERT_TRUE(root);
  CComPtr<IDispatch> made;
  ASSERT_EQ(root->get_BPModelFolderFactory(&made), S_OK);
  CComPtr<IBaseFactory> subFolders;
  ASSERT_EQ(made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&subFolders)), S_OK);
  // The root itself is not among its own sub-folders: of folders 1 and 2 only 2 is listed.
  EXPECT_EQ(ListIds(subFolders.get()), (std::vector<LONG>{2}));

  CComPtr<IBPModelFolder> orders = ItemOf<IBPModelFolder>(Folders().get(), 2);
  made.Release();
  ASSERT_EQ(orders->get_BPModelFactory(&made), S_OK);
  CComPtr<IBaseFactory> models;
  ASSERT_EQ(made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&models)), S_OK);
  EXPECT_EQ(ListIds(models.get()), (std::vector<LONG>{1}));
  CComPtr<IDispatch> parent;
  ASSERT_EQ(orders->get_Parent(&parent), S_OK);
  CComPtr<IBaseField> parentField;
  ASSERT_EQ(parent->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&parentField)), S_OK);
  // Folder 2 reports folder 1 as its parent; the parent is recognised by its name, the same one
  // the rename test protects.
  EXPECT_EQ(FieldText(parentField.get(), u"BPMF_NAME"), u"Models");

  CComPtr<ISupportHierarchicalFilter> hierarchy;
  ASSERT_EQ(Folders()->QueryInterface(ISupportHierarchicalFilter::kIid, reinterpret_cast<void**>(&hierarchy)), S_OK);
  CComPtr<IDispatch> filterObject;
  ASSERT_EQ(Folders()->get_Filter(&filterObject), S_OK);
  CComPtr<IQvFilter2> filter;
  ASSERT_EQ(filterObject->QueryInterface(IQvFilter2::kIid, reinterpret_cast<void**>(&filter)), S_OK);
  // A condition the caller owns. GetFilteredChildren has to combine it with the parent it is asked
  // about, here folder 1, and exactly one folder meets both.
  ASSERT_EQ(filter->put_Filter(Arg(u"BPMF_NAME"), Arg(u"O*")), S_OK);
  BSTR before = nullptr;
  // The text form of the filter is compared, which would show a parent condition left behind by
  // GetFilteredChildren. Such a remnant would narrow every later use of the caller's filter.
  ASSERT_EQ(filter->get__Text(&before), S_OK);
  const std::u16string was = Taken(before);
  CComPtr<IList> children;
  ASSERT_EQ(hierarchy->GetFilteredChildren(1, filterObject.get(), &children), S_OK);
  LONG count = 0;
  ASSERT_EQ(children->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  BSTR after = nullptr;
  ASSERT_EQ(filter->get__Text(&after), S_OK);
  EXPECT_EQ(Taken(after), was);
  EXPECT_EQ(hierarchy->GetFilteredChildren(1, nullptr, nullptr), E_POINTER);
}

TEST_F(BPModelsAtTheGateway, ALinkHandsOutItsRequirements) {
  CComPtr<IBPMLink> link = ItemOf<IBPMLink>(Links().get(), 1);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->get_FromReq(nullptr), E_POINTER);
  // Both ends of the link go through the same checks by means of a member pointer, which also
  // selects the expected id at the end of the loop: 1 for the source and 2 for the target.
  for (auto member : {&IBPMLink::get_FromReq, &IBPMLink::get_ToReq}) {
    CComPtr<IDispatch> requirement;
    ASSERT_EQ((link.get()->*member)(&requirement), S_OK);
    CComPtr<IBaseField> field;
    ASSERT_EQ(requirement->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)), S_OK);
    VARIANT id;
    VariantInit(&id);
    ASSERT_EQ(field->get_ID(&id), S_OK);
    VARIANT number;
    VariantInit(&number);
    // The type in which get_ID returns the id is not assumed. It is converted to VT_I4 before lVal
    // is read; the number needs no clearing, but the original id may hold a string and is cleared.
    ASSERT_EQ(VariantChangeType(&number, &id, 0, VT_I4), S_OK);
    EXPECT_EQ(number.lVal, member == &IBPMLink::get_FromReq ? 1 : 2);
    VariantClear(&id);
  }
}

// Posts the same path twice, the second time with an unposted change on its model, and compares
// the lock of the model after each post. Both the path and the model come from one owner, so the
// post of the part can reach the model.
TEST_F(BPModelsAtTheGateway, APostedPartLetsItsModelGoUnlessTheModelChanged) {
  CComPtr<IBPModel> owner = ItemOf<IBPModel>(Models().get(), 1);
  ASSERT_TRUE(owner);
  CComPtr<IBaseField> model;
  ASSERT_EQ(owner->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&model)), S_OK);
  CComPtr<IDispatch> made;
  ASSERT_EQ(owner->get_BPModelPathFactory(&made), S_OK);
  CComPtr<IBaseFactory> paths;
  ASSERT_EQ(made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&paths)), S_OK);
  CComPtr<IBaseField> path = ItemOf<IBaseField>(paths.get(), 1);
  ASSERT_TRUE(path);
  // Starts from false, so a failing get_IsLocked reads as not locked in addition to being
  // reported.
  const auto modelLocked = [&] {
    VARIANT_BOOL locked = VARIANT_FALSE;
    EXPECT_EQ(model->get_IsLocked(&locked), S_OK);
    return locked == VARIANT_TRUE;
  };
  // modelChanged: the model has a change of its own, which keeps the lock
  // its post needs.
  for (const bool modelChanged : {false, true}) {
    SCOPED_TRACE(modelChanged);
    // The two passes use different names, so each post carries a real change and the stored name
    // shows which pass wrote it.
    const std::u16string name = modelChanged ? u"The happy path" : u"A happy path";
    // No LockObject is called in this test: putting a field of the path is what locks the model.
    ASSERT_EQ(PutFieldText(path.get(), u"BPMP_NAME", name.c_str()), S_OK);
    EXPECT_TRUE(modelLocked());
    if (modelChanged) {
      ASSERT_EQ(PutFieldText(model.get(), u"BPMM_DESCRIPTION", u"changed"), S_OK);
    }
    ASSERT_EQ(path->Post(), S_OK);
    EXPECT_EQ(modelLocked(), modelChanged);
    std::u16string stored;
    // Reads the row from the gateway's store and not through the client, so a name that only
    // changed in the client would not pass.
    requests_->Update([&](gateway::ProjectStore& store) {
      for (const auto& row : gateway::AllRows(store, u"BPM_PATHS", u"BPMP_NAME")) {
        if (row.id == 1) stored = gateway::ValueOf(row, u"BPMP_NAME");
      }
    });
    EXPECT_EQ(stored, name);
  }
  // Ends the second pass: once the model's own description is posted, nothing needs the lock any
  // more and it goes.
  ASSERT_EQ(model->Post(), S_OK);
  EXPECT_FALSE(modelLocked());
}

TEST_F(BPModelsAtTheGateway, ModelsAndPartsReadTheirAlertsAgainAfterARefresh) {
  const struct {
    CComPtr<IBaseFactory> factory;
    const char16_t* table;
  } cases[] = {{Models(), u"BPM_MODELS"}, {Paths(), u"BPM_PATHS"}, {Elements(), u"BPM_ELEMENTS"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table, c.table + std::char_traits<char16_t>::length(c.table)));
    // The alert is written to the row before the item is fetched, so the first reading already
    // finds it. Each pair of braces holds one alert.
    requests_->Update([&](gateway::ProjectStore& store) {
      store.Update(c.table, 1, u"ALERT_DATA", u"{AT_ID:1,AT_DESCRIPTION:first}");
    });
    CComPtr<IBaseField> item = ItemOf<IBaseField>(c.factory.get(), 1);
    CComPtr<IAlertable2Dispatch> alerts;
    ASSERT_EQ(item->QueryInterface(IAlertable2Dispatch::kIid, reinterpret_cast<void**>(&alerts)), S_OK);
    const auto count = [&] {
      CComPtr<IList> list;
      // Stays -1 when no list comes back, which keeps that apart from an empty list with a count
      // of 0.
      LONG n = -1;
      EXPECT_EQ(alerts->GetAlertList(VARIANT_FALSE, &list), S_OK);
      if (list) list->get_Count(&n);
      return n;
    };
    EXPECT_EQ(count(), 1);
    // The row changes behind the client's back. The count remains 1 because the item keeps the
    // alerts it has read, and becomes 2 only after Refresh.
    requests_->Update([&](gateway::ProjectStore& store) {
      store.Update(c.table, 1, u"ALERT_DATA", u"{AT_ID:1,AT_DESCRIPTION:first}{AT_ID:2,AT_DESCRIPTION:second}");
    });
    EXPECT_EQ(count(), 1);
    ASSERT_TRUE(SUCCEEDED(item->Refresh()));
    EXPECT_EQ(count(), 2);
  }
}

TEST_F(BPModelsAtTheGateway, AssetRelationsGoToTheAssetServiceButAnElementOffersOnlyItsDependencies) {
  // The test keeps its own shared pointer to the recorder, so it can read and clear the log while
  // the service is installed.
  const auto assets = std::make_shared<RecordedAssets>();
  SetEntityAssetService(assets);
  const struct {
    CComPtr<IBaseFactory> factory;
    const char16_t* table;
    // False for elements: their relation members must answer E_NOTIMPL and must not reach the
    // service at all.
    bool related;
  } cases[] = {{Models(), u"BPM_MODELS", true}, {Paths(), u"BPM_PATHS", true}, {Elements(), u"BPM_ELEMENTS", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table, c.table + std::char_traits<char16_t>::length(c.table)));
    assets->asked.clear();
    CComPtr<ISupportAssetRelations3> relations = ItemOf<ISupportAssetRelations3>(c.factory.get(), 1);
    ASSERT_TRUE(relations);
    const std::u16string table(c.table);
    CComPtr<IDispatch> factory;
    CComPtr<IList> list;
    VARIANT_BOOL broken = VARIANT_TRUE;
    BSTR xml = nullptr;
    const HRESULT expected = c.related ? S_OK : E_NOTIMPL;
    EXPECT_EQ(relations->get_AssetRelationFactory(&factory), expected);
    EXPECT_EQ(relations->get_Using(&list), expected);
    EXPECT_EQ(relations->get_UsedBy(&list), expected);
    EXPECT_EQ(relations->get_ContainsBrokenRelation(&broken), expected);
    EXPECT_EQ(relations->Download(Arg(u""), 0, &xml), expected);
    // Freeing is right for both outcomes, as SysFreeString accepts null and the refused call on an
    // element may leave xml null.
    SysFreeString(xml);
    DEPENDENCIES_TYPE dependencies = DEPENDENCIES_TYPE_NONE;
    // The one member that all three classes pass on, which is why its entry is appended to the
    // expected log outside the related branch.
    EXPECT_EQ(relations->HasDependencies(VARIANT_FALSE, &dependencies), S_OK);
    EXPECT_EQ(dependencies, DEPENDENCIES_TYPE_USED_BY);
    // Starts at 5 to show that the member sets the size to 0 even though it answers E_NOTIMPL.
    LONG size = 5;
    EXPECT_EQ(relations->GetEntityStorageSize(Arg(u""), 0, &size), E_NOTIMPL);
    EXPECT_EQ(size, 0);
    std::vector<std::u16string> asked;
    // The expected log follows the order of the calls above, as the vectors are compared element
    // by element. The face's Download appears as DownloadFiles.
    if (c.related) {
      for (const char16_t* member :
           {u"RelationFactory", u"Using", u"UsedBy", u"ContainsBrokenRelation", u"DownloadFiles"}) {
        asked.push_back(std::u16string(member) + u" " + table);
      }
    }
    asked.push_back(u"Dependencies " + table);
    EXPECT_EQ(assets->asked, asked);
  }
  // User assets and repository items are asked of a model only; the recorder is emptied first
  // because the last pass of the loop left its Dependencies entry.
  assets->asked.clear();
  CComPtr<ISupportAssets> userAssets = ItemOf<ISupportAssets>(Models().get(), 1);
  CComPtr<ISupportAssetRepositoryItems> items = ItemOf<ISupportAssetRepositoryItems>(Models().get(), 1);
  ASSERT_TRUE(userAssets && items);
  CComPtr<IDispatch> factory;
  EXPECT_EQ(userAssets->get_UserAssetFactory(&factory), S_OK);
  EXPECT_EQ(items->get_AssetRepositoryItemFactory(&factory), S_OK);
  EXPECT_EQ(assets->asked,
            (std::vector<std::u16string>{u"UserAssetFactory BPM_MODELS", u"RepositoryItemFactory BPM_MODELS"}));
}

// Asks each object for interfaces it must have and for some it must not, so a face added to a
// shared base by mistake shows up here. When a class gains or loses an interface, its row in this
// table changes with it.
TEST_F(BPModelsAtTheGateway, EachClassAnswersItsOwnFaces) {
  const struct {
    const char* what;
    CComPtr<IUnknown> object;
    std::vector<const IID*> answered;
    std::vector<const IID*> refused;
  } cases[] = {
      {"folder", CComPtr<IUnknown>(ItemOf<IUnknown>(Folders().get(), 1).get()),
       {&IAuditable::kIid, &IMailableEntity::kIid, &ISysTreeNodeInternal::kIid, &IStringRepresentation::kIid},
       {&IAlertable2::kIid, &ISupportAssetRelations::kIid, &IVersionedEntity::kIid, &IBPMRepresentable::kIid}},
      {"model", CComPtr<IUnknown>(ItemOf<IUnknown>(Models().get(), 1).get()),
       {&IAuditable::kIid, &IMailableEntity::kIid, &ISysTreeNodeInternal::kIid, &IAlertable::kIid,
        &IAlertable2::kIid, &IFollowUpManager::kIid, &IAlertable2Dispatch::kIid, &ISupportAssetRelations::kIid,
        &ISupportAssetRelations2::kIid, &ISupportAssets::kIid, &ISupportAssetRepositoryItems::kIid,
        &IVersionedEntity::kIid, &IConvertToTestSet::kIid, &IBPMRepresentable2::kIid},
       {&ISubtypedEntity::kIid, &ISupportAssetsInternal::kIid}},
      {"path", CComPtr<IUnknown>(ItemOf<IUnknown>(Paths().get(), 1).get()),
       {&IAuditable::kIid, &IAlertable2::kIid, &IFollowUpManager::kIid, &ISupportAssetRelations3::kIid},
       {&IMailableEntity::kIid, &ISupportAssets::kIid, &IVersionedEntity::kIid, &ISubtypedEntity::kIid,
        &ISysTreeNodeInternal::kIid, &IBaseFieldExMail::kIid}},
      {"element", CComPtr<IUnknown>(ItemOf<IUnknown>(Elements().get(), 1).get()),
       {&ISubtypedEntity::kIid, &IAuditable::kIid, &IAlertable2Dispatch::kIid, &ISupportAssetRelations3::kIid},
       {&IMailableEntity::kIid, &ISupportAssetRepositoryItems::kIid, &IConvertToTestSet::kIid}},
      {"link", CComPtr<IUnknown>(ItemOf<IUnknown>(Links().get(), 1).get()),
       {&IBPMLink::kIid},
       {&IAuditable::kIid, &IAlertable2::kIid, &ISysTreeNode2::kIid}},
      {"folder factory", CComPtr<IUnknown>(Folders().get()),
       {&ISupportHierarchicalFilter::kIid, &IMailableFactory::kIid, &ISearchableFactory::kIid},
       {&IVersionedEntitiesFactory::kIid}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.object);
    for (const IID* iid : c.answered) {
      CComPtr<IUnknown> face;
      EXPECT_EQ(c.object->QueryInterface(*iid, reinterpret_cast<void**>(&face)), S_OK) << IidText(*iid);
    }
    for (const IID* iid : c.refused) {
      CComPtr<IUnknown> face;
      // The exact code is required, since QueryInterface has to answer E_NOINTERFACE for an
      // unsupported interface and other failures would mean something else.
      EXPECT_EQ(c.object->QueryInterface(*iid, reinterpret_cast<void**>(&face)), E_NOINTERFACE)
          << IidText(*iid);
    }
  }
  // Late-bound clients reach the faces' members through the object.
  CComPtr<IDispatch> element = ItemOf<IDispatch>(Elements().get(), 1);
  // These names belong to different interfaces of the element, yet one IDispatch must resolve them
  // all. The cast is needed only because GetIDsOfNames takes names that are not const.
  for (const char16_t* name : {u"GetLinkedTests", u"EntitySubtype", u"HasDependencies", u"AuditRecordFactory"}) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 0;
    EXPECT_EQ(element->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK)
        << std::string(name, name + std::char_traits<char16_t>::length(name));
  }
  // The models' version columns are those of prefix "BPMM_".
  CComPtr<IFactoryTemplate> models;
  ASSERT_EQ(Models()->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&models)), S_OK);
  CBstr prefix;
  ASSERT_EQ(models->Core().GetColumnPrefix(prefix), S_OK);
  EXPECT_EQ(prefix.Str(), u"BPMM_");
}

TEST_F(BPModelsAtTheGateway, AModelConvertsTestsIntoATestSetFolderWithoutNamingItself) {
  gateway_.Handle(u"ConvertEntityToTestSet", [](const gateway::GatewayRequest&) {
    // The server answers with a record, not a bare number, and its ID entry is what the caller
    // gets back as the folder.
    CFrec answer;
    answer.Add(u"ID", u"12");
    return gateway::Answer().Text(answer.WriteText().Str());
  });
  CComPtr<IConvertToTestSet> model = ItemOf<IConvertToTestSet>(Models().get(), 1);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->ConvertEntityToTestSet(3, Arg(u"From the model"), Arg(u"f"), Arg(u""), nullptr), E_POINTER);
  ForgetSent();
  LONG folder = 0;
  ASSERT_EQ(model->ConvertEntityToTestSet(3, Arg(u"From the model"), Arg(u"f"), Arg(u""), &folder), S_OK);
  EXPECT_EQ(folder, 12);
  // The whole request is compared, so it holds neither the id of model 1 nor an entry for the
  // empty fourth argument. The 3 is sent as FATHERID.
  EXPECT_EQ(Sent(u"ConvertEntityToTestSet"),
            (std::vector<Entries>{{{u"FATHERID", u"3"}, {u"Name", u"From the model"}, {u"TestFilter", u"f"}}}));
}

}  // namespace
}  // namespace qv::testing
