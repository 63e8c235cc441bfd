// Business-process models at the loopback gateway: the root folder's name
// rule, the server operations of a model and of the model factory, the
// lock of a model through its paths and elements, the node types and the
// members parts do not offer, the linked tests of a representative
// requirement, the children of a folder through a filter, and the
// requirements of a link.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/business_components/bp_models/bp_model_factories.h"
#include "client/framework/subscriptions/subscription_registry.h"
#include "client/idl/filter.h"
#include "tests/client/entities/libraries/support/libraries_fixture.h"
#include "tests/client/support/thread_error.h"
#include "tests/gateway/sample_project/sample_bp_models.h"

namespace qv::testing {
namespace {

// Asks for the filter it is given and makes a list of one text per
// answer.
class LinkedTestsFactory : public ITestFactoryService {
 public:
  HRESULT FillFieldsRequest(CFrec& request, const VARIANT& fields) override {
    request.Add(u"FIELDS", CBstr(fields));
    return S_OK;
  }
  HRESULT BuildList(const CBstr& answer, VARIANT* list) override {
    CComPtr<IList> made;
    CVariantList::CreateList(&made);
    VARIANT item;
    VariantInit(&item);
    answer.CopyToVariant(&item);
    made->Add(item);
    VariantClear(&item);
    list->vt = VT_DISPATCH;
    list->pdispVal = static_cast<IDispatch*>(made.Detach());
    return S_OK;
  }
};

class BPModelsAtTheGateway : public LibrariesAtTheGateway {
 protected:
  void BeforeOpeningProject() override {
    gateway::AddSampleBPModelTables(store_);
    requests_->ServeSimpleKeyTables(gateway_, gateway::SampleBPModelSimpleKeyTables());
    const Properties plain{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                           {u"SF_IS_CANFILTER", u"Y"}};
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
    maker_->testFactory = std::make_shared<LinkedTestsFactory>();
    // A part reaches its model through the project's subscriptions.
    maker_->makeRegistry = [] { return std::make_unique<CSubscriptionRegistry>(); };
    RegisterBPModelFactories();
  }
  void TearDown() override {
    LibrariesAtTheGateway::TearDown();
    UnregisterBPModelFactories();
  }

  CComPtr<IBaseFactory> Folders() { return ConnectionFactory(&IQvConnection13::get_BPModelFolderFactory); }
  CComPtr<IBaseFactory> Models() { return ConnectionFactory(&IQvConnection13::get_BPModelFactory); }
  CComPtr<IBaseFactory> Elements() { return ConnectionFactory(&IQvConnection13::get_BPModelElementFactory); }
  CComPtr<IBaseFactory> Paths() { return ConnectionFactory(&IQvConnection13::get_BPModelPathFactory); }
  CComPtr<IBaseFactory> Links() { return ConnectionFactory(&IQvConnection13::get_BPMLinkFactory); }

  static std::vector<std::u16string> Texts(IList* list) {
    std::vector<std::u16string> texts;
    LONG count = 0;
    if (!list || FAILED(list->get_Count(&count))) return {u"(failed)"};
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      texts.push_back(item.vt == VT_BSTR ? std::u16string(CBstr(item.bstrVal).View()) : u"(not a text)");
      VariantClear(&item);
    }
    return texts;
  }
};

TEST_F(BPModelsAtTheGateway, TheRootFolderKeepsItsNameButForCase) {
  struct Case {
    LONG folder;
    const char16_t* name;
    unsigned code;  // 0: accepted
  };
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
      const auto [code, text] = ProductErrorOf(hr);
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(text, u"You cannot rename the root folder.");
      EXPECT_EQ(Taken(after), was);
    }
    CComPtr<IBaseField> field;
    folder->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field));
    field->Undo();
  }
}

TEST_F(BPModelsAtTheGateway, ModelOperationsSendTheirRequests) {
  std::u16string links;
  gateway_.Handle(u"GetBPModelNetworkLinks", [&](const gateway::GatewayRequest&) {
    return gateway::Answer().Text(links);
  });
  gateway_.Handle(u"GetRepReqRootFolder", [](const gateway::GatewayRequest&) { return gateway::Answer().Text(u"17"); });
  gateway_.Handle(u"ImportModelPostProcess", [](const gateway::GatewayRequest&) { return gateway::Answer().Text(u""); });

  CComPtr<IBPModelFactory> models;
  ASSERT_EQ(Models()->QueryInterface(IBPModelFactory::kIid, reinterpret_cast<void**>(&models)), S_OK);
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

  ForgetSent();
  VARIANT_BOOL done = VARIANT_FALSE;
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
  done = VARIANT_TRUE;
  const auto [code, text] = ProductErrorOf(model->ImportPostProcess(VARIANT_TRUE, 5, &done));
  EXPECT_EQ(code, 1201u);
  EXPECT_NE(text.find(u"import refused"), std::u16string::npos);
  EXPECT_EQ(done, VARIANT_FALSE);
}

TEST_F(BPModelsAtTheGateway, PartsAreLockedThroughTheirModel) {
  // The parts as their model's factories hand them out: the model is their
  // owner.
  CComPtr<IBPModel> owner = ItemOf<IBPModel>(Models().get(), 1);
  ASSERT_TRUE(owner);
  CComPtr<IDispatch> made;
  ASSERT_EQ(owner->get_BPModelElementFactory(&made), S_OK);
  CComPtr<IBaseFactory> elements;
  ASSERT_EQ(made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&elements)), S_OK);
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
  EXPECT_EQ(receive->LockObject(nullptr), E_POINTER);

  VARIANT_BOOL locked = VARIANT_TRUE;
  ASSERT_EQ(ship->get_IsLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_FALSE);
  VARIANT_BOOL changed = VARIANT_TRUE;
  ASSERT_EQ(receive->LockObject(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
  for (IBaseField* item : {model.get(), ship.get(), path.get()}) {
    locked = VARIANT_FALSE;
    ASSERT_EQ(item->get_IsLocked(&locked), S_OK);
    EXPECT_EQ(locked, VARIANT_TRUE);
  }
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
    if (c.type == 17) {
      mail = CComPtr<IBaseFieldExMail>(ItemOf<IBPModelPath>(c.factory.get(), 1).get());
    } else if (c.type == 20) {
      mail = CComPtr<IBaseFieldExMail>(ItemOf<IBPModelElement>(c.factory.get(), 1).get());
    } else {
      mail = ItemOf<IBaseFieldExMail>(c.factory.get(), 1);
    }
    ASSERT_TRUE(mail);
    ForgetSent();
    const HRESULT hr = mail->Mail(Arg(u"bob"), Arg(u""), 0, Arg(u"s"), Arg(u""));
    if (!c.mails) {
      EXPECT_EQ(hr, E_NOTIMPL);
      EXPECT_TRUE(Sent(u"SendMail").empty());
    } else {
      EXPECT_NE(hr, E_NOTIMPL);
    }
  }
}

TEST_F(BPModelsAtTheGateway, LinkedTestsCountAnyTrueFlagAsSet) {
  gateway_.Handle(u"GetRepresentativeRequirementCoverage",
                  [](const gateway::GatewayRequest&) { return gateway::Answer().Text(u"tests"); });
  CComPtr<IBPMRepresentable2> model = ItemOf<IBPMRepresentable2>(Models().get(), 1);
  CComPtr<IBPMRepresentable2> element = ItemOf<IBPMRepresentable2>(Elements().get(), 1);
  ASSERT_TRUE(model && element);
  EXPECT_EQ(model->GetLinkedTests(VARIANT_TRUE, VARIANT_TRUE, Arg(u"f"), nullptr), E_POINTER);
  ForgetSent();
  for (VARIANT_BOOL flag : {VARIANT_BOOL(VARIANT_TRUE), VARIANT_BOOL(1)}) {
    CComPtr<IList> tests;
    ASSERT_EQ(model->GetLinkedTests(flag, flag, Arg(u"f"), &tests), S_OK);
    EXPECT_EQ(Texts(tests.get()), std::vector<std::u16string>{u"tests"});
  }
  CComPtr<IList> tests;
  ASSERT_EQ(element->GetLinkedTestsEx(VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, Arg(u""), &tests), S_OK);
  const std::vector<Entries> sent = Sent(u"GetRepresentativeRequirementCoverage");
  const Entries both{{u"FIELDS", u"f"}, {u"ID", u"1"}, {u"RECURSIVE", u"Y"}, {u"OTHERS", u"Y"},
                     {u"DIRECT_LINKAGE", u"Y"}};
  EXPECT_EQ(sent, (std::vector<Entries>{both, both,
                                        {{u"FIELDS", u""}, {u"ID", u"2"}, {u"RECURSIVE", u"Y"}, {u"OTHERS", u"N"},
                                         {u"DIRECT_LINKAGE", u"N"}}}));

  VARIANT_BOOL linked = VARIANT_FALSE;
  const HRESULT linkage = model->get_HasBPMLinkage(&linked);
  ASSERT_EQ(linkage, S_OK);
  EXPECT_EQ(linked, VARIANT_TRUE);
}

TEST_F(BPModelsAtTheGateway, FoldersListTheirChildrenAndLeaveTheGivenFilterAsItWas) {
  CComPtr<IBPModelFolder> root = ItemOf<IBPModelFolder>(Folders().get(), 1);
  ASSERT_TRUE(root);
  CComPtr<IDispatch> made;
  ASSERT_EQ(root->get_BPModelFolderFactory(&made), S_OK);
  CComPtr<IBaseFactory> subFolders;
  ASSERT_EQ(made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&subFolders)), S_OK);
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
  EXPECT_EQ(FieldText(parentField.get(), u"BPMF_NAME"), u"Models");

  CComPtr<ISupportHierarchicalFilter> hierarchy;
  ASSERT_EQ(Folders()->QueryInterface(ISupportHierarchicalFilter::kIid, reinterpret_cast<void**>(&hierarchy)), S_OK);
  CComPtr<IDispatch> filterObject;
  ASSERT_EQ(Folders()->get_Filter(&filterObject), S_OK);
  CComPtr<IQvFilter2> filter;
  ASSERT_EQ(filterObject->QueryInterface(IQvFilter2::kIid, reinterpret_cast<void**>(&filter)), S_OK);
  ASSERT_EQ(filter->put_Filter(Arg(u"BPMF_NAME"), Arg(u"O*")), S_OK);
  BSTR before = nullptr;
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
    ASSERT_EQ(VariantChangeType(&number, &id, 0, VT_I4), S_OK);
    EXPECT_EQ(number.lVal, member == &IBPMLink::get_FromReq ? 1 : 2);
    VariantClear(&id);
  }
}

}  // namespace
}  // namespace qv::testing
