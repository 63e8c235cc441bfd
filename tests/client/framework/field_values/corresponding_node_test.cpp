// The extensions' corresponding-node handlers in the list check of a put:
// one may rewrite the text before the list is asked, stop the check, or
// fail the put.
#include <gtest/gtest.h>

#include "client/framework/field_values/field_value_text.h"
#include "tests/client/framework/field_values/field_values_fixture.h"
#include "tests/client/support/scripted_object.h"

namespace {

using qv::testing::Field;
using qv::testing::Text;
using qv::testing::ValuesSession;

using qv::testing::kNotInList;

// Answers the list check with a flow word and, optionally, a new text; the
// property questions go on unchanged.
class NodeHandler final : public qv::testing::CountedObject<ISystemFieldsExtension> {
 public:
  LONG flow = 1000;
  HRESULT result = S_OK;
  std::u16string rewrite;
  std::vector<std::u16string> seen;  // the texts the handler was handed

  HRESULT Initialize(IUnknown*) override { return S_OK; }
  HRESULT get_Name(BSTR* name) override {
    *name = CBstr(u"nodes").AllocSysString();
    return S_OK;
  }
  HRESULT GetFieldPropertyPre(BSTR*, BSTR*, BSTR*, LONG* f) override { return Continue(f); }
  HRESULT GetFieldPropertyPost(BSTR, BSTR, BSTR*, LONG* f) override { return Continue(f); }
  HRESULT GetFieldRoot(BSTR*, IUnknown*, LONG* f, IDispatch**) override { return Continue(f); }
  HRESULT GetFieldListPre(BSTR*, IUnknown*, LONG* f, BSTR*) override { return Continue(f); }
  HRESULT GetFieldListPost(BSTR, IUnknown*, LONG* f, BSTR*) override { return Continue(f); }
  HRESULT GetFieldIList(BSTR*, IUnknown*, LONG* f, BSTR*) override { return Continue(f); }
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT GetCorrespondingNode(LONG*, VARIANT, BSTR* text, BSTR*, BSTR*, VARIANT_BOOL*, LONG* f,
                               IUnknown* services) override {
    seen.push_back(CBstr(*text).Str() + (services ? u"" : u" without services"));
    if (!rewrite.empty()) {
      SysFreeString(*text);
      *text = CBstr(rewrite).AllocSysString();
    }
    *f = flow;
    return result;
  }

 private:
  static HRESULT Continue(LONG* f) {
    *f = 1000;
    return S_OK;
  }
};

class CorrespondingNodeTest : public ::testing::Test {
 protected:
  CorrespondingNodeTest() {
    session.customization->rows = {
        Field(u"BG_SEVERITY", u"BUG", {{u"SF_ROOT_ID", u"40"}, {u"SF_IS_VERIFY", u"Y"}}),
    };
    session.values->AddList(40, {u"High"});
    session.Extensions().AddSystemFieldsHandler(handler.get(), {2});
    fields = session.Metadata();
  }

  HRESULT Put(const char16_t* value, CBstr& text) {
    VARIANT put = Text(value);
    const HRESULT hr = PrepareFieldValue(*fields, CBstr(u"BG_SEVERITY"), &put, text, false, -1, session.link);
    VariantClear(&put);
    return hr;
  }

  ValuesSession session;
  CComPtr<NodeHandler> handler{new NodeHandler()};
  std::shared_ptr<CSystemFields> fields;
};

TEST_F(CorrespondingNodeTest, HandlersRewriteStopOrFailTheListCheck) {
  struct Case {
    LONG flow;
    HRESULT result;
    const char16_t* rewrite;
    HRESULT expected;
    const char16_t* stored;
  } cases[] = {
      {1000, S_OK, u"", kNotInList, nullptr},      // handled by the list: "hi" is not in it
      {1000, S_OK, u"High", kNotInList, nullptr},  // a rewrite without the changed word is not taken
      {1002, S_OK, u"High", S_OK, u"High"},        // the changed text is checked and stored
      {1001, S_OK, u"", S_OK, u"hi"},              // the handler answers for the list
      {1000, E_ACCESSDENIED, u"", E_ACCESSDENIED, nullptr},
  };
  for (const Case& c : cases) {
    handler->flow = c.flow;
    handler->result = c.result;
    handler->rewrite = c.rewrite;
    CBstr text;
    EXPECT_EQ(Put(u"hi", text), c.expected) << c.flow;
    if (c.stored) {
      EXPECT_EQ(text.Str(), c.stored) << c.flow;
    }
  }
  ASSERT_FALSE(handler->seen.empty());
  EXPECT_EQ(handler->seen.front(), u"hi");
}

}  // namespace
