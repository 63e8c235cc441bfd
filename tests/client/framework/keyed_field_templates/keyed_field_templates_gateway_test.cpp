// The owned, child and tree wrapper templates over the folders and items of
// the key-entity fixture's project at the loopback gateway: the faces each
// adds and where late binding finds them, the node's name as the entity's
// name column, its owner, and the children of a folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "platform/automation/bstr.h"
#include "platform/com/dispatch_driver.h"
#include "platform/text/utf.h"
#include "tests/client/framework/key_entities/wrapped_key_entities.h"
#include "tests/client/support/traced_methods.h"

namespace qv::testing {
namespace {

// Instantiates the owned, dependent, child and tree wrapper templates with small classes and runs
// them over live entities of the fixture's project. Wrap creates the automation object and
// attaches the entity to it; Face then asks for one interface and gives null when the object lacks
// it, so a face check is a plain truth test. The tests go from the faces and their late-bound ids,
// to name, change, refresh and owner of one child, to the children of a folder. The class ids sit
// at namespace scope because the templates take their addresses as arguments.
constexpr CLSID kOwnedItemClsid = qv::GuidFrom("3E9B1C52-0F1D-4C8E-9A61-5D2B7E4F0A31");
constexpr CLSID kChildItemClsid = qv::GuidFrom("3E9B1C52-0F1D-4C8E-9A61-5D2B7E4F0A32");
constexpr CLSID kTreeFolderClsid = qv::GuidFrom("3E9B1C52-0F1D-4C8E-9A61-5D2B7E4F0A33");
constexpr CLSID kDependentNoteClsid = qv::GuidFrom("3E9B1C52-0F1D-4C8E-9A61-5D2B7E4F0A34");

// Each wrapper passes itself as the first template argument, so the template can work with the
// final class.
class OwnedItem : public CQvOwnedField<OwnedItem, CQvBaseOwnedField, IGenericEntity, &kOwnedItemClsid> {};
class DependentNote
    : public CQvDependentField<DependentNote, CQvBaseDependentField, IGenericEntity, &kDependentNoteClsid> {};

// What differs by class: the node's type and attribute, adding and finding
// child nodes.
template <class W, class Base>
class NodeClass : public Base {
 public:
  // A fixed value that the last test looks for, to prove that a call through the node face reaches
  // the class's own override.
  HRESULT get_Type(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = 7;
    return S_OK;
  }
  // This member and the two after it are not called by any test here.
  HRESULT get_Attribute(LONG*) override { return E_NOTIMPL; }
  HRESULT AddNode(BSTR, IDispatch**) override { return E_NOTIMPL; }
  HRESULT FindChildNode(BSTR, IDispatch**) override { return E_NOTIMPL; }
};
class ChildItem
    : public NodeClass<ChildItem, CQvChildField<ChildItem, CQvBaseChildField, IGenericEntity, &kChildItemClsid>> {};
class TreeFolder
    : public NodeClass<TreeFolder, CQvTreeField<TreeFolder, CQvBaseTreeField, IGenericEntity, &kTreeFolderClsid>> {};

class KeyedFieldTemplates : public WrappedKeyEntities {
 protected:
  // Takes over the BSTR: it is copied and then freed, so the caller may reuse the variable as an
  // out slot but must not free it again.
  static std::u16string Text(BSTR text) {
    std::u16string copy(qv::BstrView(text));
    SysFreeString(text);
    return copy;
  }
};

TEST_F(KeyedFieldTemplates, EachTemplateAddsItsFacesAfterTheFourOfTheSimpleKeyTemplate) {
  CComPtr<IDispatch> owned = Wrap<OwnedItem>(items_.get(), 2);
  CComPtr<IDispatch> child = Wrap<ChildItem>(items_.get(), 2);
  CComPtr<IDispatch> folder = Wrap<TreeFolder>(folders_.get(), 1);
  CComPtr<IBaseFactory> notes = Factory(kNoteType, 7);
  CComPtr<IDispatch> note = Wrap<DependentNote>(notes.get(), 1);
  ASSERT_TRUE(owned && child && folder && note);
  struct Case {
    IDispatch* object;
    const char16_t* name;
    HRESULT result;
    // Compared only where the result is S_OK.
    int face;  // the high word of the id
  };
  // The simple key template's faces take numbers 0 to 3, so the first one added gets 4: Count and
  // DepthType of the node face answer 4, and ToString of the text face 5. The owner face takes no
  // number, which is why Count is unknown on the owned item.
  const Case cases[] = {
      {owned.get(), u"Field", S_OK, 0},      {owned.get(), u"TypeName", S_OK, 3},
      {owned.get(), u"Count", DISP_E_UNKNOWNNAME, 0},  // the owner face is no dual face
      {note.get(), u"Field", S_OK, 0},       {note.get(), u"ToString", DISP_E_UNKNOWNNAME, 0},
      {child.get(), u"Count", S_OK, 4},      {child.get(), u"DepthType", S_OK, 4},
      {child.get(), u"ToString", S_OK, 5},   {folder.get(), u"Post", S_OK, 0},  // the own face's first
      {folder.get(), u"Father", S_OK, 4},    {folder.get(), u"ToString", S_OK, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << qv::text::Utf16ToUtf8(c.name));
    // GetIDsOfNames takes an array of non-const strings, hence the cast.
    LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
    DISPID id = 0;
    EXPECT_EQ(c.object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), c.result);
    if (c.result == S_OK) {
      // The high word selects the face and the low word the member within it; an id of 0x00040002
      // would give 4.
      EXPECT_EQ(id >> 16, c.face);
    }
  }
  for (IDispatch* owns : {owned.get(), note.get()}) {
    // The owner face is reachable through QueryInterface even though late binding does not list
    // it.
    EXPECT_TRUE(Face<IOwnedInternal>(owns));
    EXPECT_FALSE(Face<ISysTreeNode>(owns));
    EXPECT_FALSE(Face<IStringRepresentation>(owns));
  }
  VARIANT text;
  VariantInit(&text);
  ASSERT_EQ(Face<IBaseField>(note.get())->get_Field(CBstr(u"NT_TEXT"), &text), S_OK);
  EXPECT_EQ(CBstr::FromVariant(text), u"first");
  VariantClear(&text);
  for (IDispatch* node : {child.get(), folder.get()}) {
    EXPECT_TRUE(Face<IOwnedInternal>(node));
    EXPECT_TRUE(Face<ISysTreeNode>(node));
    EXPECT_TRUE(Face<ISysTreeNode2>(node));
    EXPECT_TRUE(Face<IStringRepresentation>(node));
  }
}

TEST_F(KeyedFieldTemplates, AChildsNameIsItsNameColumnAndItsOwnerItsFolder) {
  CComPtr<IDispatch> child = Wrap<ChildItem>(items_.get(), 2);
  ASSERT_TRUE(child);
  CComPtr<ISysTreeNode2> node = Face<ISysTreeNode2>(child.get());
  BSTR name = nullptr;
  BSTR text = nullptr;
  HRESULT named = E_FAIL;
  HRESULT represented = E_FAIL;
  // The results are carried out of the lambda and asserted afterwards, because an assertion inside
  // it would only leave the lambda. Both start as E_FAIL, so a call that did not run cannot pass.
  const std::vector<std::u16string> traced = TracedMethods([&] {
    named = node->get_Name(&name);
    represented = Face<IStringRepresentation>(child.get())->ToString(&text);
  });
  ASSERT_EQ(named, S_OK);
  ASSERT_EQ(represented, S_OK);
  EXPECT_EQ(Text(name), u"b");
  EXPECT_EQ(Text(text), u"b");
  std::vector<std::u16string> methods;
  for (const std::u16string& method : traced) {
    if (method.find(u"::") == std::u16string::npos) methods.push_back(method);  // the wrapper's own
  }
  // The second get_Name comes from ToString, which gets its text through the name getter. Giving
  // ToString a source of its own would change this trace.
  EXPECT_EQ(methods, (std::vector<std::u16string>{u"get_Name", u"get_Name"}));

  // A new name is a change of the column, as any put.
  ASSERT_EQ(node->put_Name(CBstr(u"renamed")), S_OK);
  VARIANT value;
  VariantInit(&value);
  // Read through another face of the same object, which shows that put_Name wrote to the entity
  // and not to a copy in the node.
  ASSERT_EQ(Face<IBaseField>(child.get())->get_Field(CBstr(u"IT_NAME"), &value), S_OK);
  EXPECT_EQ(CBstr::FromVariant(value), u"renamed");
  VariantClear(&value);
  VARIANT_BOOL modified = VARIANT_FALSE;
  ASSERT_EQ(Face<IBaseField>(child.get())->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_TRUE);
  // The node's refresh is the entity's: the change not posted goes.
  ASSERT_TRUE(SUCCEEDED(node->Refresh()));
  // The slot can be used again because Text already freed the earlier string.
  ASSERT_EQ(node->get_Name(&name), S_OK);
  EXPECT_EQ(Text(name), u"b");

  CComPtr<IDispatch> owner;
  ASSERT_EQ(Face<IOwnedInternal>(child.get())->get_Owner(&owner), S_OK);
  ASSERT_TRUE(owner);
  // The owner comes as a folder object with a node face of its own, so its name is read the same
  // way as the child's.
  CComPtr<ISysTreeNode> folder = Face<ISysTreeNode>(owner.get());
  ASSERT_TRUE(folder);
  ASSERT_EQ(folder->get_Name(&name), S_OK);
  EXPECT_EQ(Text(name), u"Root");
  LONG count = -1;
  EXPECT_EQ(node->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);  // a leaf
  EXPECT_EQ(node->get_Name(nullptr), E_POINTER);
}

TEST_F(KeyedFieldTemplates, AFolderAnswersItsChildrenThroughItsNodeFace) {
  CComPtr<IDispatch> folder = Wrap<TreeFolder>(folders_.get(), 1);
  ASSERT_TRUE(folder);
  CComPtr<ISysTreeNode2> node = Face<ISysTreeNode2>(folder.get());
  LONG count = 0;
  ASSERT_EQ(node->get_Count(&count), S_OK);
  // Two folders and three items; the grandchild Leaf is not counted.
  EXPECT_EQ(count, 5);
  SHORT depth = -1;
  ASSERT_EQ(node->get_DepthType(&depth), S_OK);
  EXPECT_EQ(depth, 2);
  VARIANT name;
  VariantInit(&name);
  // Called by name through IDispatch, so this also covers dispatching to the text face, beyond
  // finding its id.
  ASSERT_EQ(com::CallMethod(folder.get(), u"ToString", {}, &name), S_OK);
  EXPECT_EQ(CBstr::FromVariant(name), u"Root");
  VariantClear(&name);
  LONG type = 0;
  ASSERT_EQ(node->get_Type(&type), S_OK);
  EXPECT_EQ(type, 7);  // the class's own
}

}  // namespace
}  // namespace qv::testing
