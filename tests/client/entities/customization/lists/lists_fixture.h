/*
 * Builds list rows, turns them into section text with the gateway's own writer, and loads that
 * text into a lists collection, so the loader meets the format the gateway writes. ListsTest makes
 * a fresh collection in SetUp and leaves the loading to each test. From there List gives a list by
 * name, Root and Find give its nodes, Add changes the tree, and Changes reads back what a commit
 * would send. Failed look-ups come back as null faces, so a test can check them directly.
 */
#pragma once
// What the lists tests share: a collection loaded from the gateway's lists
// text, and short ways to call its automation members.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/entities/customization/lists/customization_lists.h"
#include "client/entities/customization/section_data.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "tests/client/support/thread_error.h"
#include "tests/gateway/customization/lists_server.h"

namespace qv::testing {

using gateway::ListNodeRow;
using gateway::ListRows;

// "Status": New, Open (with Reopened below it), Closed, loaded in the
// record order Open, Closed, New.
inline std::vector<ListRows> StatusLists() {
  ListRows status{1, u"Status", u"S"};
  // Each row is number, father's number, name and, where given, system letter. A father must come
  // before its children, or the load ends the tree there: 4 may name 3 because 3 stands first.
  status.nodes = {{3, 1, u"Open"}, {4, 3, u"Reopened"}, {5, 1, u"Closed", u"R"}, {2, 1, u"New"}};
  ListRows priority{10, u"Priority", u"A", true, true};
  priority.nodes = {{11, 10, u"High"}, {12, 10, u"Low"}};
  return {status, priority};
}

inline CBstr ListsSection(const std::vector<ListRows>& lists, std::u16string digest = u"d1") {
  return customization::WriteSectionText(CBstr(digest), CBstr(gateway::WriteListsData(lists)));
}

inline VARIANT Text(std::u16string_view text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  // The length is passed because a view need not end in a null. The caller owns the string and
  // clears the VARIANT.
  value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return value;
}

inline VARIANT Number(LONG n) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = n;
  return value;
}

inline VARIANT Object(IDispatch* object) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DISPATCH;
  value.pdispVal = object;
  // VariantClear releases the object, so the VARIANT needs a reference of its own.
  if (object) object->AddRef();
  return value;
}

// A node's face from an automation object.
inline CComPtr<ICustomizationListNode3> Node(IDispatch* object) {
  CComPtr<ICustomizationListNode3> node;
  if (object) object->QueryInterface(IID_ICustomizationListNode3, reinterpret_cast<void**>(&node));
  return node;
}

inline std::u16string NameOf(ICustomizationListNode3* node) {
  BSTR name = nullptr;
  node->get_Name(&name);
  std::u16string text(BstrView(name));
  SysFreeString(name);
  return text;
}

inline LONG IdOf(ICustomizationListNode3* node) {
  LONG id = 0;
  node->get_ID(&id);
  return id;
}

class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    section_ = customization::CCustomizationLists::MakeSection();
    ASSERT_NE(Lists(), nullptr);
  }
  customization::CCustomizationLists* Lists() { return customization::CCustomizationLists::FromSection(section_.get()); }
  // A failed ASSERT here leaves Load, not the test that called it.
  void Load(const std::vector<ListRows>& rows) { ASSERT_EQ(Lists()->LoadFromSection(ListsSection(rows)), S_OK); }

  CComPtr<ICustomizationList2> List(std::u16string_view name) {
    CComPtr<IDispatch> object;
    VARIANT key = Text(name);
    Lists()->get_List(key, &object);
    VariantClear(&key);
    CComPtr<ICustomizationList2> list;
    if (object) object->QueryInterface(IID_ICustomizationList2, reinterpret_cast<void**>(&list));
    return list;
  }
  CComPtr<ICustomizationListNode3> Find(ICustomizationList2* list, VARIANT key) {
    CComPtr<IDispatch> found;
    list->Find(key, &found);
    // The VARIANT was passed as a plain copy that shares the caller's string, so this frees it:
    // pass a fresh Text or Number and don't clear it afterwards.
    VariantClear(&key);
    return Node(found.get());
  }
  CComPtr<ICustomizationListNode3> Root(ICustomizationList2* list) {
    CComPtr<IDispatch> root;
    list->get_RootNode(&root);
    return Node(root.get());
  }
  // AddChild by name: the node, or null with the failure in `hr`.
  CComPtr<ICustomizationListNode3> Add(ICustomizationListNode3* parent, std::u16string_view name,
                                       HRESULT* hr = nullptr) {
    CComPtr<IDispatch> made;
    VARIANT key = Text(name);
    const HRESULT result = parent->AddChild(key, &made);
    VariantClear(&key);
    if (hr) *hr = result;
    return Node(made.get());
  }
  std::vector<std::u16string> ChildNames(ICustomizationListNode3* node) {
    std::vector<std::u16string> names;
    CComPtr<IList> children;
    EXPECT_EQ(node->get_Children(&children), S_OK);
    LONG count = 0;
    children->get_Count(&count);
    // Items count from 1. The name is copied out before VariantClear drops the item's reference.
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      children->get_Item(i, &item);
      names.push_back(NameOf(Node(item.pdispVal).get()));
      VariantClear(&item);
    }
    return names;
  }
  // The change records: per list name, the node records as "ID:Deleted:
  // LS_NAME:LS_SYSTEM:LS_FATHER_ID:LS_VIEW_ORDER".
  std::vector<std::u16string> Changes() {
    CBstr text;
    EXPECT_EQ(Lists()->GetChanges(text), S_OK);
    std::vector<std::u16string> out;
    CFrec lists(text);
    while (lists.ReadRecord() == 1) {
      CFrec nodes(lists.Get(u"Nodes"));
      while (nodes.ReadRecord() == 1) {
        // The list's name and a slash come first, so equal node records of two lists stay apart.
        std::u16string line = lists.Get(u"Name").Str() + u"/";
        for (const char16_t* key : {u"ID", u"Deleted", u"LS_NAME", u"LS_SYSTEM", u"LS_FATHER_ID"}) {
          line += nodes.Get(key).Str() + u":";
        }
        line += nodes.Get(u"LS_VIEW_ORDER").Str();
        out.push_back(line);
      }
    }
    return out;
  }

  std::shared_ptr<customization::CCustomizationSection> section_;
};

}  // namespace qv::testing
