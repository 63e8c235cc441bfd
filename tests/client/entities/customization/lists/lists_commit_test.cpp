// The step after a lists commit, the commit of the lists alone through the
// customization against the gateway's lists, and the list questions the
// project store and the field checks ask.
#include <stdexcept>

#include "client/core/errors/global_errors.h"
#include "client/entities/customization/commit/customization_commit.h"
#include "client/entities/customization/customization_service.h"
#include "client/entities/customization/lists/lists_maker.h"
#include "client/entities/customization/section_registry.h"
#include "client/idl/customization.h"
#include "tests/client/entities/customization/lists/lists_fixture.h"

namespace qv::testing {
namespace {

using Error = std::pair<unsigned, std::u16string>;

// Three changes wait before the commit: a new node, a removed node with a child, and a removed
// list. AfterListsCommit must renumber the first and drop the other two.
TEST_F(ListsTest, AfterCommitRenumbersPurgesAndCleans) {
  Load(StatusLists());
  const auto status = List(u"Status");
  const auto root = Root(status.get());
  const auto urgent = Add(root.get(), u"Urgent");
  // The temporary number is pinned here because the answer below names it as OLD_ID; with another
  // number the pair 57/-2 would match no node.
  ASSERT_EQ(IdOf(urgent.get()), -2);
  const auto closed = Find(status.get(), Text(u"Closed"));
  VARIANT key = Text(u"Open");
  ASSERT_EQ(root->RemoveChild(key), S_OK);
  VariantClear(&key);
  BSTR name = SysAllocString(u"Priority");
  ASSERT_EQ(Lists()->RemoveList(name), S_OK);
  SysFreeString(name);

  // Pairs with an empty side are ignored.
  CFrec diff;
  // The pair 57/-2 renumbers Urgent. The second pair names Closed by its number 5 but gives no new
  // one, so applying it would spoil a node that must keep its number.
  for (const auto& [id, old] : {std::pair{u"57", u"-2"}, std::pair{u"", u"5"}, std::pair{u"8", u""}}) {
    diff.Add(u"ID", id);
    diff.Add(u"OLD_ID", old);
    diff.EndRecord();
  }
  CFrec answer;
  answer.Add(u"DIFF", diff.GetText());
  ASSERT_EQ(Lists()->AfterListsCommit(answer.WriteText()), S_OK);

  EXPECT_EQ(IdOf(urgent.get()), 57);
  // The same pointer is expected, not just an equal number: the node is renumbered in place, so
  // faces taken before the commit go on working.
  EXPECT_EQ(Find(status.get(), Number(57)).get(), urgent.get());
  EXPECT_FALSE(Find(status.get(), Number(-2)));
  EXPECT_EQ(IdOf(closed.get()), 5);
  // The deleted nodes left the tree and the number index; the deleted list
  // left the collection.
  EXPECT_EQ(ChildNames(root.get()), (std::vector<std::u16string>{u"Closed", u"New", u"Urgent"}));
  // 3 is Open, removed by name above; 4 is Reopened, which goes with its father.
  EXPECT_FALSE(Find(status.get(), Number(3)));
  EXPECT_FALSE(Find(status.get(), Number(4)));
  // Two lists were loaded. RemoveList by itself leaves the count at 2, as the load tests show, so
  // 1 is the work of the commit step.
  LONG count = 0;
  Lists()->get_Count(&count);
  EXPECT_EQ(count, 1);
  VARIANT_BOOL changed = VARIANT_TRUE;
  Lists()->IsChanged(&changed);
  EXPECT_EQ(changed, VARIANT_FALSE);
  // A text without a record is refused, while an empty text is accepted, as the deep tree test
  // below relies on.
  EXPECT_EQ(ProductErrorOf(Lists()->AfterListsCommit(CBstr(u"nothing"))), (Error{5000u, u"Unexpected empty parameter."}));
}

TEST_F(ListsTest, ADeepTreeLoadsChangesAndGoesWithoutRecursion) {
  // One chain as deep as the server likes: every walk must hold.
  constexpr long kDepth = 50000;
  ListRows chain{1, u"Chain"};
  // Each node's father is the one before it: 2 hangs from the root 1, 3 from 2, and so on to
  // 50000. A walk that called itself per level could run out of stack.
  for (long id = 2; id <= kDepth; ++id) chain.nodes.push_back({id, id - 1, u"n"});
  Load({chain});
  const auto list = List(u"Chain");
  const auto deepest = Find(list.get(), Number(kDepth));
  ASSERT_TRUE(deepest);
  EXPECT_FALSE(Find(list.get(), Text(u"missing")));
  ASSERT_EQ(Root(list.get())->put_Deleted(VARIANT_TRUE), S_OK);
  VARIANT_BOOL deleted = VARIANT_FALSE;
  deepest->get_Deleted(&deleted);
  EXPECT_EQ(deleted, VARIANT_TRUE);
  CBstr changes;
  ASSERT_EQ(Lists()->GetChanges(changes), S_OK);
  EXPECT_FALSE(changes.IsEmpty());
  ASSERT_EQ(Lists()->AfterListsCommit(CBstr()), S_OK);
  // Released with the collection: the whole chain at once.
  ASSERT_EQ(Lists()->LoadFromSection(ListsSection({chain}, u"d2")), S_OK);
}

// The customization's server over the gateway's customization and lists.
class ListsGatewayServer final : public customization::ICustomizationServer {
 public:
  ListsGatewayServer(gateway::CustomizationServer& customization, gateway::ListsServer& lists)
      : customization_(customization), lists_(lists) {}
  HRESULT GetData(const CBstr& request, CBstr& answer) override {
    answer = CBstr(customization_.Answer(request.Str()));
    return S_OK;
  }
  HRESULT Call(const CBstr& operation, const CBstr& request, CBstr& answer) override {
    if (operation.Str() != u"SetProjectCustomizationListsData") return E_NOTIMPL;
    try {
      answer = CBstr(lists_.Commit(request.Str()));
      return S_OK;
    } catch (const std::runtime_error&) {
      // The gateway refuses by throwing; here that becomes an error result, as callers of this
      // interface read an HRESULT. The committer then reports its own 7204, not this 1300.
      return Global::MakeQvError(1300, u"You do not have the required permissions.", IID_NULL, IID_NULL);
    }
  }
  HRESULT Clone(std::unique_ptr<customization::ICustomizationServer>& copy) override {
    copy = std::make_unique<ListsGatewayServer>(customization_, lists_);
    return S_OK;
  }

 private:
  // Held by reference: the fixture owns both and must outlive each server made over them.
  gateway::CustomizationServer& customization_;
  gateway::ListsServer& lists_;
};

class ListsThroughCustomization : public ::testing::Test {
 protected:
  void SetUp() override {
    // The maker is registered outside the fixture, so TearDown has to replace it with an empty one
    // or it would stay for the tests that follow.
    customization::InstallListsSection();
    lists_.SetLists(StatusLists());
    lists_.SetNextId(57);
    customization::CustomizationSetup setup;
    setup.backgroundLoad = true;
    auto core = std::make_shared<customization::CCustomization>(
        std::make_unique<ListsGatewayServer>(customization_, lists_), setup);
    // Made over no link (its first load has no server to ask), then given
    // the gateway's server and loaded.
    customization::CCustomizationService::Create(core, CRemApiLinkXPtr(), service_);
    ASSERT_TRUE(service_);
    core->SetServer(std::make_unique<ListsGatewayServer>(customization_, lists_));
    ASSERT_EQ(core->Load(), S_OK);
    CComPtr<IDispatch> object;
    ASSERT_EQ(service_->QueryDispatch(&object), S_OK);
    ASSERT_EQ(object->QueryInterface(IID_ICustomization, reinterpret_cast<void**>(&customization_object_)), S_OK);
  }
  void TearDown() override { customization::RegisterSectionMaker(u"Lists", {}); }

  // The lists alone committed by an administrator (group 0's mask, "8").
  HRESULT CommitLists() {
    customization::CommitCall call{*service_->Core(), CBstr(u"alice"), CBstr(u"8"), {}, {}};
    return customization::CCustomizationCommitter().CommitLists(call);
  }

  CComPtr<ICustomizationList2> ServiceList(LONG id, HRESULT* hr = nullptr) {
    CComPtr<IDispatch> list;
    const HRESULT result = service_->List(id, &list);
    if (hr) *hr = result;
    CComPtr<ICustomizationList2> face;
    if (list) list->QueryInterface(IID_ICustomizationList2, reinterpret_cast<void**>(&face));
    return face;
  }

  // The order of these members matters: lists_ is built from customization_, and service_,
  // declared after both, is destroyed before the gateway objects its server refers to.
  gateway::CustomizationServer customization_;
  gateway::ListsServer lists_{customization_};
  std::shared_ptr<customization::CCustomizationService> service_;
  CComPtr<ICustomization> customization_object_;
};

TEST_F(ListsThroughCustomization, ListQuestionsOfTheStoreAndTheFieldChecks) {
  HRESULT hr = S_OK;
  // 4 is a node, Reopened, not the list's own number: the service gives the list that holds it.
  const auto status = ServiceList(4, &hr);
  ASSERT_EQ(hr, S_OK);
  BSTR name = nullptr;
  status->get_Name(&name);
  EXPECT_EQ(std::u16string(BstrView(name)), u"Status");
  SysFreeString(name);
  EXPECT_FALSE(ServiceList(99, &hr));
  EXPECT_EQ(HRESULT_CODE(hr), 1022u);
  // Reopened is found in spite of its case and of lying a level down. High belongs to Priority, so
  // for Status the answer is S_FALSE, not a failure.
  for (const auto& [value, holds] : {std::pair{u"reopened", S_OK}, std::pair{u"High", S_FALSE}}) {
    VARIANT text = Text(value);
    EXPECT_EQ(service_->FindInList(status.get(), text), holds);
    VariantClear(&text);
  }
}

TEST_F(ListsThroughCustomization, CommitListsWithoutReloadGivesTheServersNumbers) {
  CComPtr<IDispatch> object;
  ASSERT_EQ(customization_object_->get_Lists(&object), S_OK);
  CComPtr<ICustomizationLists> lists;
  ASSERT_EQ(object->QueryInterface(IID_ICustomizationLists, reinterpret_cast<void**>(&lists)), S_OK);
  const auto status = ServiceList(1);
  // The lambda's result is a temporary that lives until Node has taken its own reference, so the
  // raw pointer from get() stays good.
  const auto root = Node([&] {
    CComPtr<IDispatch> r;
    status->get_RootNode(&r);
    return r;
  }().get());
  CComPtr<IDispatch> made;
  VARIANT key = Text(u"Deferred");
  ASSERT_EQ(root->AddChild(key, &made), S_OK);
  VariantClear(&key);
  const auto deferred = Node(made.get());
  // Counted just before the commit, since the load itself may have made requests; a later
  // difference would mean a reload.
  const auto requestsBefore = customization_.Requests().size();

  ASSERT_EQ(CommitLists(), S_OK);

  // The request carried the one new node under its temporary number.
  const auto commits = lists_.Commits();
  ASSERT_EQ(commits.size(), 1u);
  // Records nest three deep: the request holds Lists, and a list holds Nodes. Each level is read
  // with its own ReadRecord, 1 for a record and 0 at the end.
  CFrec request{CBstr(commits[0])};
  ASSERT_EQ(request.ReadRecord(), 1);
  CFrec changed{request.Get(u"Lists")};
  ASSERT_EQ(changed.ReadRecord(), 1);
  EXPECT_EQ(changed.Get(u"Name").Str(), u"Status");
  CFrec nodes{changed.Get(u"Nodes")};
  ASSERT_EQ(nodes.ReadRecord(), 1);
  EXPECT_EQ(nodes.Get(u"ID").Str(), u"-2");
  EXPECT_EQ(nodes.Get(u"LS_FATHER_ID").Str(), u"1");
  EXPECT_EQ(nodes.ReadRecord(), 0);
  // No reload; the node has the server's number and is found by it.
  EXPECT_EQ(customization_.Requests().size(), requestsBefore);
  EXPECT_EQ(IdOf(deferred.get()), 57);
  VARIANT number = Number(57);
  CComPtr<IDispatch> found;
  EXPECT_EQ(status->Find(number, &found), S_OK);
  VARIANT_BOOL changedNow = VARIANT_TRUE;
  customization_object_->get_IsChanged(&changedNow);
  EXPECT_EQ(changedNow, VARIANT_FALSE);
}

TEST_F(ListsThroughCustomization, ARefusedCommitKeepsTheChanges) {
  lists_.RefuseCommits(true);
  const auto status = ServiceList(1);
  CComPtr<IDispatch> root;
  status->get_RootNode(&root);
  CComPtr<IDispatch> made;
  VARIANT key = Text(u"Deferred");
  ASSERT_EQ(Node(root.get())->AddChild(key, &made), S_OK);
  VariantClear(&key);
  // The server's refusal fails the commit (7204 with its description).
  EXPECT_EQ(HRESULT_CODE(CommitLists()), 7204u);
  // The node keeps its temporary number and the customization stays changed, so the change is
  // still there to commit.
  EXPECT_EQ(IdOf(Node(made.get()).get()), -2);
  VARIANT_BOOL changed = VARIANT_FALSE;
  customization_object_->get_IsChanged(&changed);
  EXPECT_EQ(changed, VARIANT_TRUE);
}

}  // namespace
}  // namespace qv::testing
