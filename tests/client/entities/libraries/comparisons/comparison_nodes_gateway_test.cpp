// Comparison nodes against the gateway (libraries_fixture.h): their
// fields, their tree (children, roots), the walk from change to change and
// the compared entity of each side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/idl/tree_node.h"
#include "platform/text/utf.h"
#include "tests/client/entities/libraries/comparisons/comparison_support.h"
#include "tests/client/support/entity_ids.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

// Comparison 1 compares baselines 7 and 8 of library 4; comparison 2
// compares library 4 with library 3. Left tree of comparison 1:
//   10 root (folder "Libraries", unchanged)
//     11 "Alpha" (LIBRARIES 4, modified)   12 "Zeta" (ghost "y", unchanged)
//     13 "Beta" (added)
// right tree: 20 root, 21 (modified).
class ComparisonNodes : public LibrariesAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LibrariesAtTheGateway::SetUp());
    const auto comparison = [&](long long id, const char16_t* type, const char16_t* left, const char16_t* right) {
      store_.Insert(u"COMPARISONS", id,
                    {{u"CMP_NAME", u"c"}, {u"CMP_LEFT_VALUE_DOMAIN_NAME", u"DEMO"},
                     {u"CMP_LEFT_VALUE_PROJECT_NAME", u"Sample"}, {u"CMP_LEFT_VALUE_ENTITY_ID", left},
                     {u"CMP_LEFT_VALUE_ENTITY_TYPE", type}, {u"CMP_RIGHT_VALUE_DOMAIN_NAME", u"DEMO"},
                     {u"CMP_RIGHT_VALUE_PROJECT_NAME", u"Sample"}, {u"CMP_RIGHT_VALUE_ENTITY_ID", right},
                     {u"CMP_RIGHT_VALUE_ENTITY_TYPE", type}, {u"CMP_VER_STAMP", u"1"}});
    };
    comparison(1, u"BASELINES", u"7", u"8");
    comparison(2, u"LIBRARIES", u"4", u"3");
    comparison(3, u"BASELINES", u"-1", u"8");
    const auto node = [&](long long id, const char16_t* cmp, const char16_t* parent, const char16_t* left,
                          const char16_t* ghost, const char16_t* change, const char16_t* name,
                          const char16_t* entity, const char16_t* type) {
      store_.Insert(u"COMPARISON_NODES", id,
                    {{u"CNO_COMPARISON_ID", cmp}, {u"CNO_PARENT_ID", parent}, {u"CNO_IS_LEFT_VALUE", left},
                     {u"CNO_IS_GHOST", ghost}, {u"CNO_CHANGE_TYPE", change},
                     {u"CNO_PATH", std::u16string(u"Libraries\\") + name}, {u"CNO_ENTITY_ID", entity},
                     {u"CNO_ENTITY_NAME", name}, {u"CNO_ENTITY_TYPE", type}, {u"CNO_VER_STAMP", u"1"}});
    };
    node(10, u"1", u"-1", u"Y", u"N", u"0", u"Libraries", u"1", u"LIBRARY_FOLDERS");
    node(11, u"1", u"10", u"Y", u"N", u"2", u"Alpha", u"4", u"LIBRARIES");
    node(12, u"1", u"10", u"y", u"y", u"0", u"Zeta", u"3", u"LIBRARIES");
    node(13, u"1", u"10", u"Y", u"yes", u"1", u"Beta", u"5", u"LIBRARIES");
    node(20, u"1", u"-1", u"N", u"", u"0", u"Libraries", u"1", u"LIBRARY_FOLDERS");
    node(21, u"1", u"20", u"N", u"N", u"2", u"Alpha", u"4", u"LIBRARIES");
    node(30, u"2", u"-1", u"Y", u"N", u"2", u"Alpha", u"4", u"LIBRARIES");
    node(40, u"3", u"-1", u"Y", u"N", u"2", u"Alpha", u"4", u"LIBRARIES");
  }
  CComPtr<IComparison> Comparison(LONG id) {
    return ItemOf<IComparison>(ConnectionFactory(&IQvConnection13::get_ComparisonFactory).get(), id);
  }
  CComPtr<IComparisonNode> Node(LONG id) {
    return ItemOf<IComparisonNode>(ConnectionFactory(&IQvConnection13::get_ComparisonNodeFactory).get(), id);
  }
  static LONG NodeId(IComparisonNode* node) {
    VARIANT id;
    VariantInit(&id);
    if (!node || FAILED(node->get_ID(&id))) return 0;
    VARIANT number;
    VariantInit(&number);
    VariantChangeType(&number, &id, 0, VT_I4);
    VariantClear(&id);
    return number.lVal;
  }
  // The project's cached objects of the table go, as the cache's cleaning
  // lets them go: the next reads fetch them again.
  void DropCachedObjects(const char16_t* table) {
    RefPtr<CProjectData> data;
    ASSERT_EQ(FindProjectDataOfSession(connectionObject_->Link(), data), S_OK);
    data->ClearCaches(0, CBstr(table), 1 | 4);
  }
  // The baseline the last fetch of a library named; "(none)" without one.
  std::u16string BaselineOfLastLibraryFetch() {
    const std::vector<Entries> fetches = Sent(u"GetSimpleKeyEntity");
    for (auto it = fetches.rbegin(); it != fetches.rend(); ++it) {
      if (EntryOf(*it, u"TABLE_NAME") != u"LIBRARIES") continue;
      const std::u16string baseline = EntryOf(*it, u"BASELINE_ID");
      return baseline == u"(absent)" ? u"(none)" : baseline;
    }
    return u"(no fetch)";
  }
};

TEST_F(ComparisonNodes, ANodeReadsItsColumns) {
  const struct {
    LONG id;
    bool left;
    bool ghost;
  } flags[] = {{11, true, false}, {12, true, true}, {13, true, false}, {20, false, false}};
  for (const auto& c : flags) {
    const CComPtr<IComparisonNode> node = Node(c.id);
    ASSERT_TRUE(node) << c.id;
    VARIANT_BOOL value = VARIANT_TRUE;
    EXPECT_EQ(node->get_IsLeftValue(&value), S_OK);
    EXPECT_EQ(value != VARIANT_FALSE, c.left) << c.id;
    EXPECT_EQ(node->get_IsGhost(&value), S_OK);
    EXPECT_EQ(value != VARIANT_FALSE, c.ghost) << c.id;
    EXPECT_EQ(node->get_IsGhost(nullptr), E_POINTER);
  }
  const CComPtr<IComparisonNode> node = Node(11);
  LONG number = 0;
  EXPECT_EQ(node->get_ChangeType(&number), S_OK);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(node->get_EntityID(&number), S_OK);
  EXPECT_EQ(number, 4);
  BSTR text = nullptr;
  EXPECT_EQ(node->get_EntityName(&text), S_OK);
  EXPECT_EQ(Taken(text), u"Alpha");
  EXPECT_EQ(node->get_EntityType(&text), S_OK);
  EXPECT_EQ(Taken(text), u"LIBRARIES");
  EXPECT_EQ(node->get_Path(&text), S_OK);
  EXPECT_EQ(Taken(text), u"Libraries\\Alpha");

  // As a node of the tree: type 16, a name that cannot be changed.
  CComPtr<ISysTreeNode2> treeNode;
  ASSERT_EQ(node->QueryInterface(ISysTreeNode2::kIid, reinterpret_cast<void**>(&treeNode)), S_OK);
  EXPECT_EQ(treeNode->get_Type(&number), S_OK);
  EXPECT_EQ(number, 16);
  EXPECT_EQ(treeNode->put_Name(Arg(u"Renamed")), S_OK);
  EXPECT_EQ(FieldText(node.get(), u"CNO_ENTITY_NAME"), u"Alpha");
  CComPtr<IDispatch> added;
  EXPECT_EQ(treeNode->AddNode(Arg(u"x"), &added), E_NOTIMPL);
}

TEST_F(ComparisonNodes, ChildrenAndRootsComeFromTheServer) {
  const CComPtr<IComparisonNode> root = Node(10);
  ASSERT_TRUE(root);
  CComPtr<IList> children;
  ASSERT_EQ(root->get_Children(&children), S_OK) << Why();
  // In the factory's order: by the compared entities' names.
  EXPECT_EQ(IdsOf(children.get()), (std::vector<LONG>{11, 13, 12}));
  children.Release();
  ASSERT_EQ(Node(13)->get_Children(&children), S_OK) << Why();
  EXPECT_TRUE(IdsOf(children.get()).empty());

  const CComPtr<IComparison> comparison = Comparison(1);
  CComPtr<IComparisonNode> left, right;
  ASSERT_EQ(comparison->get_LeftRoot(&left), S_OK) << Why();
  ASSERT_EQ(comparison->get_RightRoot(&right), S_OK) << Why();
  EXPECT_EQ(NodeId(left.get()), 10);
  EXPECT_EQ(NodeId(right.get()), 20);
  // A comparison never run has no trees.
  store_.Insert(u"COMPARISONS", 9, {{u"CMP_NAME", u"never run"}, {u"CMP_VER_STAMP", u"1"}});
  left.Release();
  EXPECT_EQ(Comparison(9)->get_LeftRoot(&left), S_FALSE);
  EXPECT_FALSE(left);
}

// The server decides the next and previous change; at either end it
// answers no node, which is no error.
TEST_F(ComparisonNodes, TheWalkFromChangeToChange) {
  const CComPtr<IComparisonNode> root = Node(10);
  ASSERT_TRUE(root);
  ForgetSent();
  CComPtr<IComparisonNode> next;
  ASSERT_EQ(root->NextChange(&next), S_OK) << Why();
  EXPECT_EQ(NodeId(next.get()), 11);
  EXPECT_EQ(Sent(u"GetNextChange"), (std::vector<Entries>{{{u"CNO_ID", u"10"}}}));
  CComPtr<IComparisonNode> after;
  ASSERT_EQ(next->NextChange(&after), S_OK) << Why();
  EXPECT_EQ(NodeId(after.get()), 13);
  CComPtr<IComparisonNode> end;
  EXPECT_EQ(after->NextChange(&end), S_FALSE);
  EXPECT_FALSE(end);
  CComPtr<IComparisonNode> back;
  ASSERT_EQ(after->PrevChange(&back), S_OK) << Why();
  EXPECT_EQ(NodeId(back.get()), 11);
  CComPtr<IComparisonNode> before;
  EXPECT_EQ(back->PrevChange(&before), S_FALSE);
  EXPECT_FALSE(before);
  EXPECT_EQ(back->PrevChange(nullptr), E_POINTER);

  // A node the server no longer holds: its error, kept.
  store_.Delete(u"COMPARISON_NODES", 11);
  CComPtr<IComparisonNode> gone;
  EXPECT_EQ(back->NextChange(&gone), Product(10750));
  EXPECT_EQ(TakeThreadErrorDescription(), u"The object does not exist.");
}

// The compared entity of a baseline comparison is the entity as the side's
// baseline holds it; a side of no library or baseline gives the current
// entity.
TEST_F(ComparisonNodes, TheEntityOfABaselineComparisonIsInItsBaseline) {
  const struct {
    LONG node;
    const char16_t* baseline;
  } cases[] = {{11, u"7"}, {21, u"8"}, {40, u"(none)"}};
  for (const auto& c : cases) {
    ForgetSent();
    const CComPtr<IComparisonNode> node = Node(c.node);
    ASSERT_TRUE(node);
    CComPtr<IDispatch> entity;
    ASSERT_EQ(node->get_Entity(&entity), S_OK) << c.node << ": " << Why();
    CComPtr<ILibrary> library;
    ASSERT_EQ(entity->QueryInterface(ILibrary::kIid, reinterpret_cast<void**>(&library)), S_OK);
    EXPECT_EQ(FieldText(library.get(), u"LIB_NAME"), u"Alpha") << c.node;
    EXPECT_EQ(BaselineOfLastLibraryFetch(), c.baseline) << c.node;
  }
}

// A library side names the library: its entity is in the baseline the
// library was compared at, which only the comparison that ran knows; the
// library's own id is never taken for a baseline's.
TEST_F(ComparisonNodes, TheEntityOfALibraryComparisonIsInTheComparedBaseline) {
  const CComPtr<IComparisonNode> node = Node(30);
  ASSERT_TRUE(node);
  CComPtr<IDispatch> entity;
  EXPECT_EQ(node->get_Entity(&entity), Product(5000));
  EXPECT_FALSE(entity);

  Grant({u"ac_compare"});
  const CComPtr<IComparison> comparison = Comparison(2);
  CComPtr<IComparisonNode> left, right;
  ASSERT_EQ(comparison->CompareLibraries(Info(u"DEMO", u"Sample", 4).get(), 8, Info(u"DEMO", u"Sample", 3).get(), 7,
                                         nullptr, &left, &right),
            S_OK)
      << Why();
  ForgetSent();
  ASSERT_EQ(node->get_Entity(&entity), S_OK) << Why();
  CComPtr<ILibrary> library;
  ASSERT_EQ(entity->QueryInterface(ILibrary::kIid, reinterpret_cast<void**>(&library)), S_OK);
  EXPECT_EQ(FieldText(library.get(), u"LIB_NAME"), u"Alpha");
  EXPECT_EQ(BaselineOfLastLibraryFetch(), u"8");
}

// -1 compares the library as it is now: its nodes give the current
// entities. What was compared outlives the comparison object: read again
// later (while the project is open), the comparison still knows it.
TEST_F(ComparisonNodes, ALibraryComparedAtNoBaselineGivesItsCurrentEntitiesAndAComparisonReadAgainKnowsIt) {
  Grant({u"ac_compare"});
  const struct {
    LONG baseline;
    const char16_t* fetched;
  } cases[] = {{-1, u"(none)"}, {8, u"8"}};
  for (const auto& c : cases) {
    CComPtr<IComparison> comparison = Comparison(2);
    ASSERT_TRUE(comparison);
    CComPtr<IComparisonNode> left, right;
    ASSERT_EQ(comparison->CompareLibraries(Info(u"DEMO", u"Sample", 4).get(), c.baseline,
                                           Info(u"DEMO", u"Sample", 3).get(), 7, nullptr, &left, &right),
              S_OK)
        << Why();
    for (const char* when : {"right after the comparison", "with the comparison read again"}) {
      ASSERT_NO_FATAL_FAILURE(DropCachedObjects(u"LIBRARIES"));
      if (comparison) {
        comparison.Release();
      } else {
        ASSERT_NO_FATAL_FAILURE(DropCachedObjects(u"COMPARISONS"));
      }
      ForgetSent();
      const CComPtr<IComparisonNode> node = Node(30);
      ASSERT_TRUE(node);
      CComPtr<IDispatch> entity;
      ASSERT_EQ(node->get_Entity(&entity), S_OK) << c.baseline << " " << when << ": " << Why();
      CComPtr<ILibrary> library;
      ASSERT_EQ(entity->QueryInterface(ILibrary::kIid, reinterpret_cast<void**>(&library)), S_OK);
      EXPECT_EQ(FieldText(library.get(), u"LIB_NAME"), u"Alpha") << c.baseline << " " << when;
      EXPECT_EQ(BaselineOfLastLibraryFetch(), c.fetched) << c.baseline << " " << when;
    }
  }
}

}  // namespace
}  // namespace qv::testing
