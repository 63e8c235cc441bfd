// Values of subject-tree fields: found by id, path or name in the tree the
// subject tree manager serves, stored as the folder's id or name.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/factories/tree_manager_creators.h"
#include "client/framework/field_values/field_value_text.h"
#include "client/idl/subject_tree.h"
#include "client/idl/test_set_tree.h"
#include "platform/com/dispatch_driver.h"
#include "tests/client/framework/field_values/field_values_fixture.h"
#include "tests/client/support/scripted_object.h"

namespace {

using qv::testing::Field;
using qv::testing::Long;
using qv::testing::ScriptedObject;
using qv::testing::TakeThreadErrorDescription;
using qv::testing::Text;
using qv::testing::ValuesSession;

constexpr HRESULT kNotFound = 0x800403FF;  // 1023

HRESULT Answer(IDispatch* object, VARIANT* result) {
  result->vt = VT_DISPATCH;
  result->pdispVal = object;
  object->AddRef();
  return S_OK;
}

HRESULT NotFound() { return Global::MakeQvError(1023, GUID_NULL, GUID_NULL); }

// A scripted node that says it has one face of a tree's nodes (a subject
// node or a test-set folder): the value check asks only whether it has it.
class FacedNode final : public qv::testing::ScriptedDispatch<> {
 public:
  explicit FacedNode(const IID& face) : face_(face) {}
  // Answers the one face it was made with by its IDispatch pointer, which is enough to show that
  // the face is there; calling the face's own methods through that pointer would use the wrong
  // method table. Other interfaces are left to the base.
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object && riid == face_) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    return ScriptedDispatch<>::QueryInterface(riid, object);
  }
  // The node's default value is its name (a value given as an object is
  // first read as text).
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* info, UINT* arg) override {
    // at() throws when no Name is scripted, so Node() has to have filled this object first.
    if (id == DISPID_VALUE) return members.at(u"Name")({}, result);
    return ScriptedDispatch<>::Invoke(id, riid, lcid, flags, params, result, info, arg);
  }

 private:
  const IID face_;
};

class SubjectTreeTest : public ::testing::Test {
 protected:
  SubjectTreeTest() {
    // All three fields have root 2. SF_IS_BY_CODE makes TS_SUBJECT and CY_FOLDER_ID store the
    // folder's id, while BG_AREA, without it, stores the name.
    session.customization->rows = {
        Field(u"TS_SUBJECT", u"TEST", {{u"SF_ROOT_ID", u"2"}, {u"SF_IS_BY_CODE", u"Y"}, {u"SF_USER_LABEL", u"Subject"}}),
        Field(u"BG_AREA", u"BUG", {{u"SF_ROOT_ID", u"2"}, {u"SF_IS_VERIFY", u"Y"}, {u"SF_USER_LABEL", u"Area"}}),
        Field(u"CY_FOLDER_ID", u"CYCLE",
              {{u"SF_ROOT_ID", u"2"}, {u"SF_IS_BY_CODE", u"Y"}, {u"SF_USER_LABEL", u"Folder"}}),
    };
    session.project->SubjectId = 2;
    Node(root, u"Subject", 2);
    Node(alpha, u"Alpha", 5);
    Node(labFolder, u"Sprint", 9);
    // One member serves as getter and setter: a call with arguments is a put, whose last argument
    // is recorded, and a call without any reads the filter.
    root->members[u"TestFilter"] = [this](const std::vector<VARIANT>& args, VARIANT* result) {
      if (!args.empty()) {
        filters.push_back(CBstr(args.back()).Str());
        return S_OK;
      }
      result->vt = VT_BSTR;
      result->bstrVal = CBstr(u"kept filter").AllocSysString();
      return S_OK;
    };
    root->members[u"Refresh"] = [this](const std::vector<VARIANT>&, VARIANT*) {
      refreshed = true;
      return S_OK;
    };
    // A name without a match gives an empty list and S_OK, not an error. With hiddenUntilRefresh
    // set, Alpha is left out until Refresh has been called.
    root->members[u"FindChildrenExact"] = [this](const std::vector<VARIANT>& args, VARIANT* result) {
      CComPtr<IList> list;
      CVariantList::CreateList(&list);
      if (CBstr(args.at(0)).EqualsNoCase(CBstr(u"alpha")) && (refreshed || !hiddenUntilRefresh)) {
        VARIANT item;
        VariantInit(&item);
        item.vt = VT_DISPATCH;
        item.pdispVal = alpha.get();
        list->Add(item);
      }
      result->vt = VT_DISPATCH;
      result->pdispVal = list.Detach();
      return S_OK;
    };
    // Only ids 2 and 5 are known: the test-set folder's 9 is not served, so a stored "9" has to
    // come from the node passed in.
    manager->members[u"NodeById"] = [this](const std::vector<VARIANT>& args, VARIANT* result) {
      switch (args.at(0).lVal) {
        case 2: return Answer(root.get(), result);
        case 5: return Answer(alpha.get(), result);
        default: return NotFound();
      }
    };
    manager->members[u"NodeByPath"] = [this](const std::vector<VARIANT>& args, VARIANT* result) {
      return CBstr(args.at(0)).EqualsNoCase(CBstr(u"Subject\\Alpha")) ? Answer(alpha.get(), result) : NotFound();
    };
    // The creator is registered outside the fixture and captures `this`; the destructor replaces
    // it with an empty one so that no later call reaches a destroyed fixture.
    RegisterTreeManagerCreator(u"CTreeManager", [this](IDispatch*, const CRemApiLinkXPtr&, IDispatch** made) {
      return manager->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(made));
    });
    fields = session.Metadata();
  }
  ~SubjectTreeTest() override { RegisterTreeManagerCreator(u"CTreeManager", {}); }

  template <class Scripted>
  static void Node(CComPtr<Scripted>& node, const char16_t* name, LONG id) {
    // Captures the pointer, not the text, so `name` has to be a literal or otherwise outlive the
    // node.
    node->members[u"Name"] = [name](const std::vector<VARIANT>&, VARIANT* result) {
      result->vt = VT_BSTR;
      result->bstrVal = CBstr(name).AllocSysString();
      return S_OK;
    };
    node->members[u"NodeID"] = [id](const std::vector<VARIANT>&, VARIANT* result) {
      result->vt = VT_I4;
      result->lVal = id;
      return S_OK;
    };
  }

  // Takes the value over: the VARIANT arrives as a plain copy and is cleared here, so callers hand
  // in a value they own and must not clear it again.
  HRESULT Put(const char16_t* column, VARIANT value, CBstr& text) {
    const HRESULT hr = PrepareFieldValue(*fields, CBstr(column), &value, text, false, -1, session.link);
    VariantClear(&value);
    return hr;
  }

  ValuesSession session;
  std::shared_ptr<CSystemFields> fields;
  CComPtr<ScriptedObject> manager{new ScriptedObject()};
  CComPtr<FacedNode> root{new FacedNode(ISubjectNode::kIid)};
  CComPtr<FacedNode> alpha{new FacedNode(ISubjectNode::kIid)};
  CComPtr<FacedNode> labFolder{new FacedNode(ITestSetFolder::kIid)};
  std::vector<std::u16string> filters;
  bool refreshed = false;
  bool hiddenUntilRefresh = false;
};

TEST_F(SubjectTreeTest, AByCodeFieldStoresTheFoldersId) {
  struct Case {
    VARIANT value;
    const char16_t* stored;
  } cases[] = {
      {Long(5), u"5"},
      {Text(u"Subject\\Alpha"), u"5"},
      {Text(u"alpha"), u"5"},
      {Text(u"subject"), u"2"},
  };
  // 5 is served by id and the path by NodeByPath. "alpha" is no path the manager knows and is
  // found by the name search; "subject" is served by neither, so it can only match the root's own
  // name, whatever the case.
  for (Case& c : cases) {
    CBstr text;
    EXPECT_EQ(Put(u"TS_SUBJECT", c.value, text), S_OK);
    EXPECT_EQ(text.Str(), c.stored);
  }
  CBstr text;
  EXPECT_EQ(Put(u"TS_SUBJECT", Text(u"Gamma"), text), kNotFound);
  EXPECT_EQ(TakeThreadErrorDescription(), u"Field < Subject > requires a value from the corresponding list");
  // The root's test filter is set aside for every search and put back.
  ASSERT_GE(filters.size(), 2u);
  // The vector holds the puts in order: the filter is emptied first, then the text read from it is
  // put back. The ASSERT above keeps both indexes in range.
  EXPECT_EQ(filters[0], u"");
  EXPECT_EQ(filters[1], u"kept filter");
}

// A folder column takes only a node of its own tree: a subject node for
// the test's subject, a test-set folder for the test set's folder, whatever
// object a script passes.
TEST_F(SubjectTreeTest, AFolderColumnTakesOnlyANodeOfItsOwnTree) {
  const auto object = [](IDispatch* node) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DISPATCH;
    value.pdispVal = node;
    // Pays for the release that Put does when it clears the value.
    node->AddRef();
    return value;
  };
  struct Case {
    const char16_t* column;
    IDispatch* node;
    const char16_t* stored;  // null: refused
    const char16_t* label;
  };
  // Both nodes are tried on both columns, so a refusal comes from the pairing and not from the
  // node: Alpha gives "5" for TS_SUBJECT and is refused for CY_FOLDER_ID.
  for (const Case& c : {Case{u"TS_SUBJECT", alpha.get(), u"5", u"Subject"},
                        Case{u"TS_SUBJECT", labFolder.get(), nullptr, u"Subject"},
                        Case{u"CY_FOLDER_ID", labFolder.get(), u"9", u"Folder"},
                        Case{u"CY_FOLDER_ID", alpha.get(), nullptr, u"Folder"}}) {
    SCOPED_TRACE(std::u16string(c.column) == u"TS_SUBJECT" ? "TS_SUBJECT" : "CY_FOLDER_ID");
    CBstr text;
    const HRESULT hr = Put(c.column, object(c.node), text);
    if (c.stored) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(text.Str(), c.stored);
    } else {
      EXPECT_TRUE(FAILED(hr));
      // This message differs from the one for an unknown name, and it has two blanks after the
      // label.
      EXPECT_EQ(TakeThreadErrorDescription(),
                u"Field < " + std::u16string(c.label) + u"  > requires a value from the subject tree");
    }
  }
}

TEST_F(SubjectTreeTest, ANamedFieldStoresTheFoldersNameAndARefreshFindsNewFolders) {
  hiddenUntilRefresh = true;
  CBstr text;
  // The first search finds nothing, Refresh is called, and a later search finds Alpha. The stored
  // text is the node's own spelling, "Alpha", not the "ALPHA" passed in.
  EXPECT_EQ(Put(u"BG_AREA", Text(u"ALPHA"), text), S_OK);
  EXPECT_TRUE(refreshed);
  EXPECT_EQ(text.Str(), u"Alpha");
  EXPECT_EQ(Put(u"BG_AREA", Text(u"Gamma"), text), kNotFound);
  // A filter takes a name the tree does not hold.
  VARIANT value = Text(u"Gamma");
  text = CBstr(u"Gamma");
  // Called directly rather than through Put, with false as the last argument, the name that was
  // just refused is accepted.
  EXPECT_EQ(ConvertValueToText(*fields, CBstr(u"BG_AREA"), &value, text, false, -1, session.link, false), S_OK);
  VariantClear(&value);
}

}  // namespace
