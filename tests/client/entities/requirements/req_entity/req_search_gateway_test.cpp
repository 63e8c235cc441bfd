// The requirement factory's own search within a sub-tree, the traced
// lists, the requirement types and the fields of a type, at the gateway.
#include <gtest/gtest.h>

#include "client/core/records/frec.h"
#include "client/idl/fields.h"
#include "client/idl/requirements.h"
#include "platform/automation/bstr.h"
#include "platform/errors/errorinfo.h"
#include "platform/text/utf.h"
#include "tests/client/entities/requirements/req_entity/req_search_fixture.h"

namespace qv::testing {
namespace {

using RequirementSearch = RequirementSearchAtTheGateway;

// Each row makes one Find call and checks two things: the "id,name" texts that come back, and the
// filter in the last GetReqValue request. A wrong filter that happens to select the right rows
// still fails here.
TEST_F(RequirementSearch, FindFiltersTheSubTreeTheIdAndTheFieldAndAnswersIdAndName) {
  struct Case {
    const char* name;
    LONG root;
    const char16_t* field;
    const char16_t* pattern;
    LONG mode;
    LONG limit;
    // The conditions expected on RQ_REQ_PATH, on RQ_REQ_ID and on the searched field. When the
    // searched field is the path itself, path and condition name the same merged text.
    std::u16string path, id, condition;
    bool noCase;
    std::vector<std::u16string> found;
  };
  // The root gives two conditions: root 2 becomes the path "AAAAABAAAAAA*", which alone would
  // match the root too, and the id "<> 2", which takes it out again. The mode shapes the pattern:
  // 32 and 0 give "*login*", 8 gives "Pass*", 16 leaves it whole. Adding 2, as in 8 | 2, makes the
  // match case sensitive.
  const Case cases[] = {
      {"anywhere from the whole tree", -1, u"RQ_REQ_NAME", u" login ", 32, 10, u"A*", u"<> -1", u"*login*", true,
       {u"2,Login", u"5,Login audit"}},
      {"at most the limit", -1, u"RQ_REQ_NAME", u"login", 32, 1, u"A*", u"<> -1", u"*login*", true, {u"2,Login"}},
      {"no limit", -1, u"RQ_REQ_NAME", u"o", 32, 0, u"A*", u"<> -1", u"*o*", true,
       {u"1,Folder A", u"2,Login", u"3,Password", u"4,Logout", u"5,Login audit"}},
      {"mode 0 searches anywhere", -1, u"RQ_REQ_NAME", u"ogi", 0, 10, u"A*", u"<> -1", u"*ogi*", true,
       {u"2,Login", u"5,Login audit"}},
      {"start below a requirement, case sensitive", 2, u"RQ_REQ_NAME", u"Pass", 8 | 2, 10, u"AAAAABAAAAAA*", u"<> 2",
       u"Pass*", false, {u"3,Password"}},
      {"exact, with blanks quoted", 1, u"RQ_REQ_NAME", u"Login audit", 16, 10, u"AAAAAB*", u"<> 1",
       u"\"Login audit\"", true, {u"5,Login audit"}},
      {"the path merges into the sub-tree", 1, u"RQ_REQ_PATH", u"AAAAABAAAAAB", 16, 10,
       u"(AAAAAB*) AND (AAAAABAAAAAB)", u"<> 1", u"(AAAAAB*) AND (AAAAABAAAAAB)", true, {u"4,Logout"}},
      {"the id merges into the id condition", -1, u"RQ_USER_NUMBER", u"40", 16, 10, u"A*", u"<> -1", u"40", true,
       {u"4,Logout"}},
      {"a flag of no attachment", 1, u"RQ_ATTACHMENT", u"n", 16, 10, u"AAAAAB*", u"<> 1", u"NOT Y", true,
       {u"3,Password", u"4,Logout", u"5,Login audit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted anew for each row, because the requests of earlier rows stay in the list.
    const std::size_t before = Sent(u"GetReqValue").size();
    CComPtr<IList> found;
    ASSERT_EQ(reqs_->Find(c.root, SearchText(c.field), SearchText(c.pattern), c.mode, c.limit, &found), S_OK) << qv::text::Utf16ToUtf8(ErrorDescription());
    EXPECT_EQ(Texts(found.get()), c.found);
    const std::vector<std::u16string> sent = Sent(u"GetReqValue");
    // Starting below a requirement reads that requirement first.
    ASSERT_GT(sent.size(), before);
    // The search is the last request sent, whether or not the root was read before it, so back()
    // finds it in both cases.
    CFrec asked{CBstr(sent.back())};
    asked.ReadRecord();
    EXPECT_EQ(asked.Get(u"FIELDS").Str(), u"RQ_REQ_ID,RQ_REQ_NAME");
    EXPECT_EQ(asked.Exists(u"LIMIT"), c.limit > 0);
    // With limit 0 the entry is absent and GetLong has to answer 0, so the same comparison holds
    // for that row too.
    EXPECT_EQ(asked.GetLong(u"LIMIT"), c.limit);
    EXPECT_EQ(ConditionOf(sent.back(), u"RQ_REQ_PATH"), c.path);
    EXPECT_EQ(ConditionOf(sent.back(), u"RQ_REQ_ID"), c.id);
    bool noCase = false;
    EXPECT_EQ(ConditionOf(sent.back(), c.field, &noCase), c.condition);
    EXPECT_EQ(noCase, c.noCase);
  }
}

// A refusal must come before the server is asked: every row expects its own error, no list and no
// further GetReqValue request.
TEST_F(RequirementSearch, FindRefusesBadModesCodedFieldsAndPatternsThatAreNoValueOfTheField) {
  struct Case {
    const char* name;
    const char16_t* field;
    const char16_t* pattern;
    LONG mode;
    HRESULT result;
    std::u16string text;
  };
  // Mode 2 carries only the case flag and no kind of match, so it is refused, while a plain 0 is
  // accepted as a search anywhere. The date row leaves its text empty because only its result code
  // is checked.
  const Case cases[] = {
      {"a mode of no match kind", u"RQ_REQ_NAME", u"x", 2, ReqError(1365), u"Invalid requirement search mode."},
      {"a field shown by code", u"RQ_REQ_PRIORITY", u"x", 32, E_NOTIMPL,
       u"Can't use find on Fields that are by code fields "},
      {"a date that is none", u"RQ_REQ_DATE", u"soon", 16, DISP_E_TYPEMISMATCH, u""},
  };
  const std::size_t before = Sent(u"GetReqValue").size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IList> found;
    EXPECT_EQ(reqs_->Find(-1, SearchText(c.field), SearchText(c.pattern), c.mode, 10, &found), c.result);
    if (!c.text.empty()) {
      EXPECT_EQ(ErrorDescription(), c.text);
    }
    EXPECT_FALSE(found);
  }
  // Compared once after the loop, so a request sent by any of the rows would show here.
  EXPECT_EQ(Sent(u"GetReqValue").size(), before);
  // The arguments are otherwise those of a valid search, so E_POINTER can only come from the
  // missing result pointer.
  EXPECT_EQ(reqs_->Find(-1, SearchText(u"RQ_REQ_NAME"), SearchText(u"x"), 32, 10, nullptr), E_POINTER);
}

TEST_F(RequirementSearch, FindKeepsAnInjectionShapedPatternOneValue) {
  // A text pattern shaped to add a condition of its own stays one quoted
  // value: the server is asked and selects nothing more.
  CComPtr<IList> found;
  ASSERT_EQ(reqs_->Find(-1, SearchText(u"RQ_REQ_NAME"), SearchText(u"x\") Or (RQ_REQ_ID > 0"), 32, 10, &found), S_OK)
      << qv::text::Utf16ToUtf8(ErrorDescription());
  EXPECT_EQ(Texts(found.get()), std::vector<std::u16string>{});
  // The quote inside the pattern gets a backslash and the wildcards go inside the outer quotes, so
  // the bracket, the Or and the second condition are read as plain characters of the name.
  EXPECT_EQ(ConditionOf(Sent(u"GetReqValue").back(), u"RQ_REQ_NAME"), u"\"*x\\\") Or (RQ_REQ_ID > 0*\"");
  // A number field's pattern that is no number never reaches the server.
  const std::size_t before = Sent(u"GetReqValue").size();
  EXPECT_TRUE(FAILED(reqs_->Find(-1, SearchText(u"RQ_USER_NUMBER"), SearchText(u"1 Or >0"), 16, 10, &found)));
  EXPECT_EQ(Sent(u"GetReqValue").size(), before);
  // A date is read as one and found as the server compares dates.
  requests_->Update([](gateway::ProjectStore& store) { store.Update(u"REQ", 3, u"RQ_REQ_DATE", u"2026-03-04"); });
  // The store has just given requirement 3 this date. The blanks around the pattern must not keep
  // it from being read as a date.
  ASSERT_EQ(reqs_->Find(-1, SearchText(u"RQ_REQ_DATE"), SearchText(u" 2026-03-04 "), 16, 10, &found), S_OK)
      << qv::text::Utf16ToUtf8(ErrorDescription());
  EXPECT_EQ(Texts(found.get()), std::vector<std::u16string>{u"3,Password"});
}

// Requirement 2 has traces to 3 and 4 and one coming from 4. Direction 1 follows those that leave
// it and yields 3 and 4; direction 0 follows those that arrive and yields 4 alone.
TEST_F(RequirementSearch, TracedListsCrossTheTracesOfTheRequirementInTheirDirection) {
  struct Case {
    LONG direction;
    const char16_t* relation;
    std::vector<LONG> ids;
  };
  for (const Case& c : {Case{1, u"REQ-FROM-TO-REQ", {3, 4}}, Case{0, u"REQ-TO-FROM-REQ", {4}}}) {
    SCOPED_TRACE(c.direction);
    CComPtr<IList> traced;
    ASSERT_EQ(reqs_->GetTracedList(2, c.direction, &traced), S_OK) << qv::text::Utf16ToUtf8(ErrorDescription());
    EXPECT_EQ(Ids(traced.get()), c.ids);
    // The ids alone would not show how they were found; the relation's name in the request shows
    // that the server was asked to cross the traces in this direction.
    EXPECT_NE(Sent(u"GetReqValue").back().find(c.relation), std::u16string::npos);
  }
}

TEST_F(RequirementSearch, RequirementTypesAreKeptAndFoundByNameOrNumber) {
  CComPtr<IList> types, again;
  ASSERT_EQ(reqs_->GetRequirementTypes(&types), S_OK) << qv::text::Utf16ToUtf8(ErrorDescription());
  ASSERT_EQ(reqs_->GetRequirementTypes(&again), S_OK);
  // The same pointer means the second call answered with the kept list and did not build another.
  EXPECT_EQ(types.get(), again.get());
  std::vector<std::u16string> names;
  // List positions start at 1 and are not type ids: Business Model stands at position 4 but has
  // the id 7.
  for (LONG i = 1; i <= 4; ++i) {
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(types->get_Item(i, &item), S_OK);
    CComPtr<IReqType2> type;
    // The VARIANT owns the reference in pdispVal. QueryInterface takes one of its own for type, so
    // clearing the item at the end of the pass is in order.
    ASSERT_EQ(item.pdispVal->QueryInterface(IReqType2::kIid, reinterpret_cast<void**>(&type)), S_OK);
    BSTR name = nullptr;
    type->get_Name(&name);
    names.push_back(TakeSearchText(name));
    VariantClear(&item);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Undefined", u"Folder", u"Functional", u"Business Model"}));

  struct Case {
    const char16_t* asked;
    LONG id;
  };
  // A text of digits is looked up as an id, so "3" finds type 3; other text is looked up as a
  // name.
  for (const Case& c : {Case{u"3", 3}, Case{u"Folder", 1}, Case{u"Business Model", 7}}) {
    CComPtr<IDispatch> found;
    ASSERT_EQ(reqs_->GetRequirementType(SearchText(c.asked), &found), S_OK);
    CComPtr<IReqType> type;
    ASSERT_EQ(found->QueryInterface(IReqType::kIid, reinterpret_cast<void**>(&type)), S_OK);
    LONG id = -1;
    type->get_ID(&id);
    EXPECT_EQ(id, c.id);
  }
  CComPtr<IDispatch> none;
  // Names are compared with case: "Folder" was found just above, "folder" is not.
  EXPECT_EQ(reqs_->GetRequirementType(SearchText(u"folder"), &none), ReqError(5100));
  EXPECT_EQ(ErrorDescription(), u"The specified subtype does not exist.");

  BSTR name = nullptr;
  ASSERT_EQ(reqs_->ReqTypeIdToName(7, &name), S_OK);
  EXPECT_EQ(TakeSearchText(name), u"Business Model");
  EXPECT_EQ(reqs_->ReqTypeIdToName(99, &name), E_FAIL);
  // The variable still held the address of the text freed two statements earlier, so null here
  // proves that the failing call clears its result and leaves nothing to free twice.
  EXPECT_EQ(name, nullptr);
}

// Three answers are compared for the same types: the list of typed fields with their flags,
// whether a field is relevant to a type, and whether the type requires it.
TEST_F(RequirementSearch, TypedFieldsAreTheTypesFieldsWithTheirRequiredFlags) {
  CComPtr<ISupportEntityTypes> types;
  ASSERT_EQ(factory_->QueryInterface(ISupportEntityTypes::kIid, reinterpret_cast<void**>(&types)), S_OK);
  CComPtr<IList> fields, again;
  ASSERT_EQ(types->GetTypedFields(SearchText(u"Functional"), &fields), S_OK) << qv::text::Utf16ToUtf8(ErrorDescription());
  ASSERT_EQ(types->GetTypedFields(SearchText(u"Functional"), &again), S_OK);
  EXPECT_EQ(fields.get(), again.get());
  std::vector<std::pair<std::u16string, VARIANT_BOOL>> found;
  LONG count = 0;
  fields->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    fields->get_Item(i, &item);
    CComPtr<IQvField> field;
    ASSERT_EQ(item.pdispVal->QueryInterface(IQvField::kIid, reinterpret_cast<void**>(&field)), S_OK);
    BSTR name = nullptr;
    field->get_Name(&name);
    CComPtr<IDispatch> property;
    field->get_Property(&property);
    CComPtr<IFieldProperty3> flags;
    VARIANT_BOOL required = VARIANT_FALSE;
    // A field without a property object, or whose property lacks this face, keeps the
    // VARIANT_FALSE set above and counts as not required.
    if (property && SUCCEEDED(property->QueryInterface(IFieldProperty3::kIid, reinterpret_cast<void**>(&flags)))) {
      flags->GetRequiredByType(&required);
    }
    found.emplace_back(TakeSearchText(name), required);
    VariantClear(&item);
  }
  // Sorted by name, so the check does not depend on the order in which the list returns its
  // fields.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::pair<std::u16string, VARIANT_BOOL>>{{u"RQ_REQ_NAME", VARIANT_TRUE},
                                                                         {u"RQ_REQ_PATH", VARIANT_FALSE}}));

  struct Case {
    const char16_t* field;
    const char16_t* type;
    VARIANT_BOOL relevant;
    VARIANT_BOOL required;
  };
  // Relevance is wider than the list above: RQ_OLD_STATE is relevant to Functional although the
  // list leaves it out. The flag belongs to the pair of field and type, as RQ_REQ_NAME is required
  // in Functional but not in Business Model.
  const Case cases[] = {
      {u"RQ_REQ_NAME", u"Functional", VARIANT_TRUE, VARIANT_TRUE},
      {u"RQ_REQ_PATH", u"Functional", VARIANT_TRUE, VARIANT_FALSE},
      {u"RQ_TYPE_ID", u"Functional", VARIANT_FALSE, VARIANT_FALSE},
      {u"RQ_OLD_STATE", u"Functional", VARIANT_TRUE, VARIANT_FALSE},
      {u"RQ_REQ_NAME", u"Business Model", VARIANT_TRUE, VARIANT_FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field, c.field + std::char_traits<char16_t>::length(c.field)));
    VARIANT_BOOL answer = VARIANT_FALSE;
    ASSERT_EQ(types->IsFieldRelevantToType(SearchText(c.field), SearchText(c.type), &answer), S_OK) << qv::text::Utf16ToUtf8(ErrorDescription());
    EXPECT_EQ(answer, c.relevant);
    // The variable still holds the first answer. For RQ_REQ_PATH that is VARIANT_TRUE, so the call
    // has to write VARIANT_FALSE itself to pass.
    ASSERT_EQ(types->IsFieldRequiredInType(SearchText(c.field), SearchText(c.type), &answer), S_OK);
    EXPECT_EQ(answer, c.required);
  }
  // A type text is a name only here: "3" names no type.
  VARIANT_BOOL answer = VARIANT_TRUE;
  EXPECT_EQ(types->IsFieldRelevantToType(SearchText(u"RQ_REQ_NAME"), SearchText(u"3"), &answer), ReqError(5100));
  EXPECT_EQ(answer, VARIANT_FALSE);
  answer = VARIANT_TRUE;
  // The two questions treat an unknown type differently: relevance fails with an error, while the
  // required question succeeds and answers no. Both overwrite the VARIANT_TRUE set beforehand.
  EXPECT_EQ(types->IsFieldRequiredInType(SearchText(u"RQ_REQ_NAME"), SearchText(u"Nope"), &answer), S_OK);
  EXPECT_EQ(answer, VARIANT_FALSE);

  // The factory's filters ask the same face.
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(factory_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  // The names are asked through the plain IDispatch, so a late-bound caller reaches the typed
  // fields and the factory's other members from one object.
  for (const char16_t* member : {u"GetTypedFields", u"MailEx", u"Find", u"CalculateTraceabilityMatrix"}) {
    LPOLESTR name = const_cast<LPOLESTR>(member);
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  }
}

}  // namespace
}  // namespace qv::testing
