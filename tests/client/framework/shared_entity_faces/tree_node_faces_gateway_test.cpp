// The shared tree-node and owner faces over the gateway's folder tree:
// Root (1) holds Child (2), Second (4) and the items a, b, c; Child holds
// Leaf (3). A folder answers from its entity, a leaf answers its constant
// child members without asking it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/shared_entity_faces/owned_internal_face.h"
#include "client/framework/shared_entity_faces/tree_node_face.h"
#include "tests/client/framework/key_entities/wrapped_key_entities.h"
#include "tests/client/support/traced_methods.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

// Puts the shared tree-node and owner faces on two small automation classes, one for folders and
// one for items, and calls them over wrapped entities of the gateway's tree. The folder class
// takes the face that asks the entity, the item class the one with constant child members. The
// fixture wraps an entity by id and returns its node interface, which the tests then use for
// paths, parents, children and owners. The cases also pin down which calls clear their out
// arguments and under which names the members are traced.
constexpr CLSID kFolderNodeClsid = qv::GuidFrom("49B33186-8115-419A-B05E-5BCDF47B728B");
constexpr CLSID kItemNodeClsid = qv::GuidFrom("F1018047-3B1A-4066-ABA8-5F391D22E96D");
// The sum is 0x800403FF, as 1023 is 0x3FF. It is the failure a leaf gives when asked for a child.
constexpr HRESULT kNoNode = static_cast<HRESULT>(0x80040000u + 1023);


// W is the finished class, which the base and both faces need as their template argument; E is the
// entity class behind it and Face the tree-node face under test.
template <class W, class E, template <class> class Face, const CLSID* pclsid>
class NodeClass : public CQvSimpleKeyField<W, E, IGenericEntity, pclsid>,
                  public Face<W>,
                  public COwnedInternalFace<W> {
  using Base = CQvSimpleKeyField<W, E, IGenericEntity, pclsid>;

 public:
  // Both tree-node interfaces lead to the single IDispatchImpl of ISysTreeNode2, so a client
  // asking for the older one gets the same object part.
  QV_INTERFACE_MAP_BEGIN(NodeClass)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(ISysTreeNode2, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE_AS(ISysTreeNode, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE(IOwnedInternal)
  QV_INTERFACE_MAP_END()

  NodeClass() { this->RegisterDualFace(static_cast<IDispatchImpl<ISysTreeNode2>*>(this)); }
  // The members up to get_Type are not under test. With get_Name unimplemented, NameOf would give
  // "(failed)" for one of these classes, so the names it does find come from wrappers made
  // elsewhere.
  HRESULT get_Name(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_Name(BSTR) override { return E_NOTIMPL; }
  HRESULT AddNode(BSTR, IDispatch**) override { return E_NOTIMPL; }
  HRESULT FindChildNode(BSTR, IDispatch**) override { return E_NOTIMPL; }
  HRESULT get_Attribute(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Type(LONG*) override { return E_NOTIMPL; }
  // Post and Refresh run the base class's versions, unlike the members above.
  HRESULT Post() override { return Base::Post(); }
  HRESULT Refresh() override { return Base::Refresh(); }
};

class FolderNode : public NodeClass<FolderNode, CQvBaseTreeField, CTreeNodeFace, &kFolderNodeClsid> {};
class ItemNode : public NodeClass<ItemNode, CQvBaseChildField, CLeafNodeFace, &kItemNodeClsid> {};

// Turns a missing object, or one that is no tree node, into "(none)" and a failing name into
// "(failed)", so a test can compare one string whatever happened.
std::u16string NameOf(IDispatch* object) {
  CComPtr<ISysTreeNode> node;
  if (!object || FAILED(object->QueryInterface(ISysTreeNode::kIid, reinterpret_cast<void**>(&node)))) return u"(none)";
  BSTR name = nullptr;
  if (FAILED(node->get_Name(&name))) return u"(failed)";
  std::u16string text(qv::BstrView(name));
  SysFreeString(name);
  return text;
}

class TreeNodeFaces : public WrappedKeyEntities {
 protected:
  // The wrapper from Wrap is a temporary; the interface pointer returned here is what keeps the
  // object alive afterwards.
  CComPtr<ISysTreeNode2> Folder(LONG id) { return Face<ISysTreeNode2>(Wrap<FolderNode>(folders_.get(), id).get()); }
  CComPtr<ISysTreeNode2> Item(LONG id) { return Face<ISysTreeNode2>(Wrap<ItemNode>(items_.get(), id).get()); }
};

TEST_F(TreeNodeFaces, AFolderAnswersFromItsEntity) {
  CComPtr<ISysTreeNode2> root = Folder(1);
  ASSERT_TRUE(root);
  BSTR path = nullptr;
  ASSERT_EQ(root->get_Path(&path), S_OK);
  EXPECT_EQ(qv::BstrView(path), u"Root");
  SysFreeString(path);
  LONG id = 0;
  EXPECT_EQ(root->get_NodeID(&id), S_OK);
  EXPECT_EQ(id, 1);
  // Sub-folders first, then the items.
  LONG count = 0;
  EXPECT_EQ(root->get_Count(&count), S_OK);
  // Two sub-folders and three items make 5. Leaf is not counted, since it lies below Child and not
  // directly below the root.
  EXPECT_EQ(count, 5);
  CComPtr<IList> children;
  ASSERT_EQ(root->NewList(&children), S_OK);
  LONG listed = 0;
  EXPECT_EQ(children->get_Count(&listed), S_OK);
  EXPECT_EQ(listed, 5);
  CComPtr<IDispatch> first;
  // Positions start at 1, and folders come before items, so the first child is the folder Child.
  ASSERT_EQ(root->get_Child(1, &first), S_OK);
  EXPECT_EQ(NameOf(first.get()), u"Child");
  SHORT depth = -1;
  EXPECT_EQ(root->get_DepthType(&depth), S_OK);
  EXPECT_EQ(depth, 2);
  // The root has no parent: no node, and no failure.
  IDispatch* father = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(root->get_Father(&father), S_OK);
  EXPECT_EQ(father, nullptr);
}

TEST_F(TreeNodeFaces, ALeafHasNoChildren) {
  CComPtr<ISysTreeNode2> item = Item(2);
  ASSERT_TRUE(item);
  BSTR path = nullptr;
  ASSERT_EQ(item->get_Path(&path), S_OK);
  EXPECT_EQ(qv::BstrView(path), u"Root\\b");
  SysFreeString(path);
  CComPtr<IDispatch> father;
  ASSERT_EQ(item->get_Father(&father), S_OK);
  EXPECT_EQ(NameOf(father.get()), u"Root");

  LONG count = -1;
  EXPECT_EQ(item->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(item->get_Count(nullptr), E_POINTER);
  CComPtr<IList> children;
  ASSERT_EQ(item->NewList(&children), S_OK);
  LONG listed = -1;
  EXPECT_EQ(children->get_Count(&listed), S_OK);
  EXPECT_EQ(listed, 0);
  IDispatch* child = reinterpret_cast<IDispatch*>(1);
  // The result is kept because it is checked twice, once with the error text and once as a plain
  // code; the out pointer must be null despite the failure.
  const HRESULT hr = item->get_Child(1, &child);
  EXPECT_EQ(child, nullptr);
  EXPECT_EQ(ProductErrorOf(hr), std::make_pair(1023u, std::u16string(u"Node has no children.")));
  EXPECT_EQ(hr, kNoNode);
  SHORT depth = -1;
  EXPECT_EQ(item->get_DepthType(&depth), S_OK);
  EXPECT_EQ(depth, 0);
}

TEST_F(TreeNodeFaces, RemoveNodeAndFindChildrenChangeNothing) {
  CComPtr<ISysTreeNode2> root = Folder(1);
  CComPtr<ISysTreeNode2> item = Item(3);
  ASSERT_TRUE(root && item);
  for (ISysTreeNode2* node : {root.get(), item.get()}) {
    VARIANT child;
    VariantInit(&child);
    child.vt = VT_DISPATCH;
    // The variant borrows the pointer without adding a reference, so it must not be cleared with
    // VariantClear; item outlives the loop.
    child.pdispVal = item.get();
    EXPECT_EQ(node->RemoveNode(child), E_NOTIMPL);
    VARIANT nothing;
    VariantInit(&nothing);
    EXPECT_EQ(node->RemoveNode(nothing), E_NOTIMPL);
    // FindChildren is not implemented, yet it must still set its out pointer to null, hence the
    // made-up starting value.
    IList* found = reinterpret_cast<IList*>(1);
    BSTR pattern = SysAllocString(u"*");
    EXPECT_EQ(node->FindChildren(pattern, VARIANT_FALSE, nullptr, &found), E_NOTIMPL);
    SysFreeString(pattern);
    EXPECT_EQ(found, nullptr);
  }
  // Two proofs that RemoveNode did nothing: no delete request went to the gateway, and the root
  // still counts its 5 children.
  EXPECT_TRUE(Sent(u"DeleteSimpleKeyEntity").empty());
  LONG count = 0;
  EXPECT_EQ(root->get_Count(&count), S_OK);
  EXPECT_EQ(count, 5);
}

TEST_F(TreeNodeFaces, MembersTraceUnderTheirOwnNames) {
  // Folder 2 has both a parent, Root, and a child, Leaf, so the calls below have something to
  // find. Their results are ignored, as only the traced names matter here.
  CComPtr<ISysTreeNode2> folder = Folder(2);
  ASSERT_TRUE(folder);
  const std::vector<std::u16string> methods = TracedMethods([&] {
    BSTR path = nullptr;
    folder->get_Path(&path);
    SysFreeString(path);
    CComPtr<IDispatch> father;
    folder->get_Father(&father);
    LONG value = 0;
    folder->get_NodeID(&value);
    folder->get_Count(&value);
    CComPtr<IDispatch> child;
    folder->get_Child(1, &child);
    CComPtr<IList> list;
    folder->NewList(&list);
    CComPtr<IOwnedInternal> owned;
    folder->QueryInterface(IOwnedInternal::kIid, reinterpret_cast<void**>(&owned));
    CComPtr<IDispatch> owner;
    if (owned) owned->get_Owner(&owner);
  });
  // Two names differ from the interface's members: get_Father is traced as get_SysTreeNodeParent
  // and NewList as get_NewList. The loop looks for each name anywhere in the trace, so neither
  // order nor further entries matter.
  const std::u16string expected[] = {u"get_Path",  u"get_SysTreeNodeParent", u"get_NodeID", u"get_Count",
                                     u"get_Child", u"get_NewList",           u"get_Owner"};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_NE(std::find(methods.begin(), methods.end(), expected[i]), methods.end()) << i;
  }
  EXPECT_EQ(std::find(methods.begin(), methods.end(), u"get_Father"), methods.end());
}

TEST_F(TreeNodeFaces, TheOwnerFaceAnswersTheParentEntity) {
  struct Case {
    bool item;
    LONG id;
    HRESULT result;
    const char16_t* owner;
  };
  // Leaf belongs to Child and item a to Root. The root has no owner and answers S_FALSE with an
  // empty pointer, unlike get_Father, which answers S_OK for the same folder.
  const Case cases[] = {{false, 3, S_OK, u"Child"}, {true, 1, S_OK, u"Root"}, {false, 1, S_FALSE, u"(none)"}};
  for (const Case& c : cases) {
    CComPtr<ISysTreeNode2> node = c.item ? Item(c.id) : Folder(c.id);
    ASSERT_TRUE(node);
    CComPtr<IOwnedInternal> owned;
    ASSERT_EQ(node->QueryInterface(IOwnedInternal::kIid, reinterpret_cast<void**>(&owned)), S_OK);
    CComPtr<IDispatch> owner;
    EXPECT_EQ(owned->get_Owner(&owner), c.result) << c.id;
    EXPECT_EQ(NameOf(owner.get()), c.owner) << c.id;
  }
}

}  // namespace
}  // namespace qv::testing
