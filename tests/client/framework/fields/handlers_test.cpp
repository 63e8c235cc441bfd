// The extensions' handlers around property reads, field lists and field
// roots: what each flow word does, and that a handler sees only the
// fields of the entity types it was registered for.
#include <gtest/gtest.h>

#include "client/core/values/variant_list.h"
#include "client/framework/fields/field_object_creator.h"
#include "tests/client/framework/fields/fields_fixture.h"
#include "tests/client/support/thread_error.h"

namespace {

using qv::testing::Field;
using qv::testing::FieldsSession;
using qv::testing::Answer;
using qv::testing::Flow;
using qv::testing::HandlerStep;
using qv::testing::Rename;
using qv::testing::ScriptedHandler;

// A scripted step pairs one of these words with a result and, where needed, new names or a value.
// In a PRE call kBreak ends the work with the handler's answer and kChanged lets its new names
// count; a change returned with kContinue is dropped.
constexpr LONG kContinue = 1000;
constexpr LONG kBreak = 1001;
constexpr LONG kChanged = 1002;

std::vector<std::vector<CBstr>> Rows() {
  return {
      Field(u"BG_STATUS", u"BUG", {{u"SF_USER_LABEL", u"Status"}}),
      Field(u"BG_PRIORITY", u"BUG", {{u"SF_USER_LABEL", u"Priority"}}),
      Field(u"TS_NAME", u"TEST", {{u"SF_USER_LABEL", u"Test Name"}}),
  };
}

class HandlersTest : public ::testing::Test {
 protected:
  HandlersTest() { session.customization->rows = Rows(); }
  // A handler registered for defects (type 2).
  ScriptedHandler& AddHandler(const char16_t* name) {
    // Attach takes over the new object's first reference. Once this local pointer is gone, the
    // returned reference is good only as long as the registration keeps the handler.
    CComPtr<ScriptedHandler> handler;
    handler.Attach(new ScriptedHandler(name));
    session.Extensions().AddSystemFieldsHandler(handler.get(), {2});
    return *handler;
  }
  std::shared_ptr<CSystemFields> Fields() {
    auto fields = session.Metadata();
    EXPECT_TRUE(fields);
    return fields;
  }
  FieldsSession session;
};

TEST(Handlers, PropertyReads) {
  struct Case {
    const char* name;
    std::vector<HandlerStep> pre;
    std::vector<HandlerStep> post;
    const char16_t* column;
    const char16_t* expected;
    std::vector<std::string> calls;
  } cases[] = {
      {"nothing to say", {}, {}, u"BG_STATUS", u"Status", {"PropertyPre", "PropertyPost"}},
      {"PRE renames the column", {Rename(kChanged, u"BG_PRIORITY")}, {}, u"BG_STATUS", u"Priority",
       {"PropertyPre", "PropertyPost"}},
      {"PRE answers", {Answer(kBreak, u"X")}, {}, u"BG_STATUS", u"X", {"PropertyPre"}},
      {"PRE fails", {Flow(kContinue, E_FAIL)}, {}, u"BG_STATUS", u"", {"PropertyPre"}},
      {"a PRE rename without the changed word is dropped", {Rename(kContinue, u"BG_PRIORITY")}, {}, u"BG_STATUS",
       u"Status", {"PropertyPre", "PropertyPost"}},
      {"POST answers", {}, {Answer(kBreak, u"Y")}, u"BG_STATUS", u"Y", {"PropertyPre", "PropertyPost"}},
      {"a POST change without a break is dropped", {}, {Answer(kChanged, u"Y")}, u"BG_STATUS", u"Status",
       {"PropertyPre", "PropertyPost"}},
      {"POST fails", {}, {Flow(kContinue, E_FAIL)}, u"BG_STATUS", u"", {"PropertyPre", "PropertyPost"}},
      {"another type's field", {Answer(kBreak, u"X")}, {}, u"TS_NAME", u"Test Name", {}},
  };
  // A session for each case, since handlers stay registered and their call lists grow; a shared
  // one would mix the scripts of earlier cases into later ones.
  for (const Case& c : cases) {
    FieldsSession fresh;
    fresh.customization->rows = Rows();
    CComPtr<ScriptedHandler> handler;
    handler.Attach(new ScriptedHandler(u"H"));
    handler->script["PropertyPre"] = c.pre;
    handler->script["PropertyPost"] = c.post;
    fresh.Extensions().AddSystemFieldsHandler(handler.get(), {2});
    const auto fields = fresh.Metadata();
    ASSERT_TRUE(fields);
    // GetFieldProperty returns a text and no code, so a failing handler shows as an empty value.
    // With a kChanged rename to BG_PRIORITY, asking for BG_STATUS reads the other column's label,
    // Priority.
    EXPECT_EQ(fields->GetFieldProperty(CBstr(c.column), CBstr(u"SF_USER_LABEL")).Str(), c.expected) << c.name;
    // The calls tell apart what the value cannot: after a PRE break or failure no POST runs, while
    // a POST failure comes after both and empties the value already read.
    EXPECT_EQ(handler->calls, c.calls) << c.name;
  }
}

TEST_F(HandlersTest, HandlersRunInOrderOnTheWorkingNames) {
  ScriptedHandler& first = AddHandler(u"first");
  ScriptedHandler& second = AddHandler(u"second");
  first.script["PropertyPre"] = {Rename(kChanged, u"BG_PRIORITY")};
  second.script["PropertyPost"] = {Answer(kContinue, u"seen")};
  EXPECT_EQ(Fields()->GetFieldProperty(CBstr(u"BG_STATUS"), CBstr(u"SF_USER_LABEL")).Str(), u"Priority");
  // The second handler does not see BG_STATUS: the first one's rename has replaced it before its
  // PRE call, and the POST call adds the value read from the renamed column.
  EXPECT_EQ(second.seen, (std::vector<std::u16string>{u"BG_PRIORITY.SF_USER_LABEL",
                                                      u"BG_PRIORITY.SF_USER_LABEL=Priority"}));
  // The first handler's POST got the raw value; the second's change was
  // not followed by a break.
  EXPECT_EQ(first.seen.back(), u"BG_PRIORITY.SF_USER_LABEL=Priority");
}

TEST_F(HandlersTest, FieldListsAnsweredByAHandlerAreCachedWithoutThePostRound) {
  ScriptedHandler& handler = AddHandler(u"lists");
  handler.script["ListPre"] = {Answer(kBreak, u"BG_A;BG_B;")};
  const auto fields = Fields();
  const CBstr query(u"{SF_TABLE_NAME:BUG}");
  std::vector<CBstr> names;
  fields->GetTableFields(query, names);
  EXPECT_EQ(names, (std::vector<CBstr>{CBstr(u"BG_A"), CBstr(u"BG_B")}));
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"ListPre"}));
  EXPECT_EQ(handler.seen, (std::vector<std::u16string>{u"provider"}));

  // Asked again, in another case: the cache answers, whatever the handler
  // would say now.
  handler.script["ListPre"] = {Answer(kBreak, u"BG_C")};
  names.clear();
  fields->GetTableFields(CBstr(u"{sf_table_name:bug}"), names);
  EXPECT_EQ(names, (std::vector<CBstr>{CBstr(u"BG_A"), CBstr(u"BG_B")}));
  EXPECT_EQ(handler.calls.size(), 1u);
}

TEST_F(HandlersTest, FieldListRewritesAndFailures) {
  ScriptedHandler& handler = AddHandler(u"lists");
  const auto fields = Fields();
  // PRE rewrites the query, POST sees the evaluated list and replaces it.
  handler.script["ListPre"] = {Rename(kChanged, u"{SF_TABLE_NAME:TEST}")};
  // The rewritten query finds only TS_NAME, where the asked one would have found the two BUG
  // columns. The POST answer then replaces that list, and may name a column, EXTRA, that no row
  // defines.
  handler.script["ListPost"] = {Answer(kBreak, u"TS_NAME;EXTRA")};
  std::vector<CBstr> names;
  fields->GetTableFields(CBstr(u"{SF_TABLE_NAME:BUG}"), names);
  EXPECT_EQ(names, (std::vector<CBstr>{CBstr(u"TS_NAME"), CBstr(u"EXTRA")}));
  EXPECT_EQ(handler.seen.back(), u"TS_NAME");

  // A failing handler reports its code; what was added stays and nothing
  // is cached.
  handler.calls.clear();
  handler.script["ListPre"] = {Flow(kContinue, S_OK)};
  handler.script["ListPost"] = {Flow(kContinue, static_cast<HRESULT>(0x80040BB8))};
  names.clear();
  // A new query text, so the list of the first call cannot answer it from the cache. It matches
  // two BUG rows and TS_NAME, hence three names even though POST fails.
  fields->GetTableFields(CBstr(u"{SF_TABLE_NAME:BUG}{SF_COLUMN_NAME:TS_NAME}"), names);
  EXPECT_EQ(names.size(), 3u);
  EXPECT_FALSE(qv::testing::TakeThreadErrorDescription().empty());
  names.clear();
  fields->GetTableFields(CBstr(u"{SF_TABLE_NAME:BUG}{SF_COLUMN_NAME:TS_NAME}"), names);
  // Two rounds of ListPre and ListPost make four; a cached failure would have left the count at
  // two.
  EXPECT_EQ(handler.calls.size(), 4u);  // asked again
}

TEST_F(HandlersTest, AHandlerMayGiveTheQueryOfATablesFieldList) {
  ScriptedHandler& handler = AddHandler(u"ilist");
  handler.script["IList"] = {Answer(kBreak, u"{SF_COLUMN_NAME:TS_NAME}")};
  std::vector<std::u16string> made;
  // The creator is not tied to a session. This one notes the column it is asked for and gives an
  // empty list as the field, which is enough to see which fields get made.
  SetFieldObjectCreator([&made](const CRemApiLinkXPtr&, const CBstr& column, LONG, bool, std::weak_ptr<CSystemFields>,
                                IDispatch** field) {
    made.push_back(column.Str());
    CComPtr<IList> list;
    CVariantList::CreateList(&list);
    *field = list.Detach();
    return S_OK;
  });
  CComPtr<IList> list;
  EXPECT_EQ(Fields()->CreateFieldsList(CBstr(u"BUG"), &list, session.link), S_OK);
  // Must go before the test ends: the lambda holds `made` by reference, and a later call would
  // write to a dead vector.
  SetFieldObjectCreator({});
  EXPECT_EQ(made, (std::vector<std::u16string>{u"TS_NAME"}));

  handler.script["IList"] = {Flow(kContinue, E_ACCESSDENIED)};
  CComPtr<IList> failed;
  EXPECT_EQ(Fields()->CreateFieldsList(CBstr(u"TEST"), &failed, session.link), E_ACCESSDENIED);
  EXPECT_FALSE(failed);
}

TEST_F(HandlersTest, FieldRoots) {
  // Added before the metadata is made from the rows. The root id x is no number, so without a
  // handler's say the look-up would fail; each result below is therefore the handler's doing.
  session.customization->rows.push_back(Field(u"BG_BAD_ROOT", u"BUG", {{u"SF_ROOT_ID", u"x"}}));
  ScriptedHandler& handler = AddHandler(u"roots");
  const auto fields = Fields();
  // A rename followed by the usual look-up of the other column: no root.
  handler.script["Root"] = {Rename(kChanged, u"BG_STATUS")};
  CComPtr<IDispatch> root;
  EXPECT_EQ(fields->GetFieldRoot(CBstr(u"BG_BAD_ROOT"), session.link, &root), S_FALSE);
  // A break ends the call with the handler's answer.
  handler.script["Root"] = {Flow(kBreak, static_cast<HRESULT>(7))};
  EXPECT_EQ(fields->GetFieldRoot(CBstr(u"BG_BAD_ROOT"), session.link, &root), static_cast<HRESULT>(7));
  handler.script["Root"] = {Flow(kContinue, E_FAIL)};
  EXPECT_EQ(fields->GetFieldRoot(CBstr(u"BG_BAD_ROOT"), session.link, &root), E_FAIL);
  EXPECT_FALSE(root);
}

TEST_F(HandlersTest, WithoutAProviderThereIsNoMetadataForHandlers) {
  AddHandler(u"any");
  // The handler is registered, yet with no provider creator the store gives no metadata at all
  // rather than metadata without handlers.
  SetExtensionServiceProviderCreator({});
  EXPECT_FALSE(session.Metadata());
}

}  // namespace
