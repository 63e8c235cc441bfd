// Requirement types: the collection's look-ups, additions and removals with
// the server's answers, each type's properties and rules, typed fields, and
// the section's change text.
#include <gtest/gtest.h>

#include "client/core/records/frec.h"
#include "client/entities/customization/types/customization_types.h"
#include "client/idl/customization_types.h"
#include "platform/automation/safearray.h"
#include "platform/com/stream.h"
#include "tests/client/entities/customization/types/types_fixture.h"
#include "tests/client/support/bstr_arg.h"

namespace {

using qv::testing::Arg;
using qv::testing::TypesTest;

// Tests the requirement types from look-up to change text. SetUp loads the customization and keeps
// the collection in types_; edits go through the COM faces of the collection, its types and their
// typed fields, and Changes then shows what the section would send. operations_ plays the server's
// part: it is told which removals to refuse and how many requirements are covered, and it records
// the questions it got. sections_ supplies the next text, which reaches the types on Reload. The
// change text is nested, a record inside a field of another, so it is read one level at a time.
class ReqTypes : public TypesTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Load());
    types_ = SectionAs<ICustomizationTypes>(u"Types");
    ASSERT_TRUE(types_);
  }
  // Entity kind 0 stands for requirements. The number is the type's own and not its place in the
  // list, and a missing one records a failure and gives null.
  CComPtr<ICustomizationReqType3> Type(LONG number) {
    CComPtr<IDispatch> object;
    EXPECT_EQ(types_->GetEntityCustomizationType(0, number, &object), S_OK);
    CComPtr<ICustomizationReqType3> type;
    if (object) object->QueryInterface(IID_ICustomizationReqType3, reinterpret_cast<void**>(&type));
    return type;
  }
  static std::u16string NameOf(ICustomizationType* type) {
    BSTR name = nullptr;
    EXPECT_EQ(type->get_Name(&name), S_OK);
    return CBstr(name, false).Str();
  }
  std::u16string Changes() {
    const auto section = qv::customization::types::CCustomizationTypes::Of(core_);
    CBstr changes;
    EXPECT_EQ(section->GetChanges(changes), S_OK);
    return changes.Str();
  }
  CComPtr<ICustomizationTypes> types_;
};

TEST_F(ReqTypes, AreListedByNumberAndFoundByNumber) {
  CComPtr<IList> list;
  ASSERT_EQ(types_->GetEntityCustomizationTypes(0, &list), S_OK);
  LONG count = 0;
  list->get_Count(&count);
  std::vector<std::u16string> names;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    list->get_Item(i, &item);
    CComPtr<ICustomizationType> type;
    item.pdispVal->QueryInterface(IID_ICustomizationType, reinterpret_cast<void**>(&type));
    names.push_back(NameOf(type.get()));
    VariantClear(&item);
  }
  // Numbers 0, 1, 2, 3 and 5 are in use, so place and number differ: Functional is item 4 of the
  // list but type 3.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Undefined", u"Folder", u"Group", u"Functional", u"Business"}));

  CComPtr<IDispatch> none;
  const HRESULT missing = types_->GetEntityCustomizationType(0, 4, &none);
  EXPECT_EQ(Error(missing), std::make_pair(5100u, std::u16string(u"The specified subtype does not exist.")));
  EXPECT_FALSE(none);
  // Kind 1 isn't served by this collection: it gives plain E_FAIL, unlike the product error for an
  // unknown number.
  EXPECT_EQ(types_->GetEntityCustomizationType(1, 3, &none), E_FAIL);
  EXPECT_EQ(types_->GetEntityCustomizationTypes(1, &list), E_FAIL);
}

TEST_F(ReqTypes, NewTypesAreNumberedFromMinusHundredAtEveryLoad) {
  // Counting down from -100 keeps new types clear of the loaded numbers, 0 to 5. The 3 passed to
  // the addition is the type to copy from.
  for (const LONG expected : {-100, -101}) {
    CComPtr<IDispatch> made;
    const std::u16string name = expected == -100 ? u"Epic" : u"Story";
    ASSERT_EQ(types_->AddCustomizationType(0, Arg(name), 3, &made), S_OK);
    CComPtr<ICustomizationType> type;
    made->QueryInterface(IID_ICustomizationType, reinterpret_cast<void**>(&type));
    LONG id = 0;
    type->get_ID(&id);
    EXPECT_EQ(id, expected);
    // The copy takes the template's typed fields.
    CComPtr<IDispatch> field;
    EXPECT_EQ(type->get_Field(Arg(u"RQ_REQ_PRIORITY"), &field), S_OK);
  }
  CComPtr<IDispatch> clash;
  const HRESULT used = types_->AddCustomizationType(0, Arg(u"epic"), 3, &clash);
  EXPECT_EQ(Error(used), std::make_pair(5100u, std::u16string(u"The specified name already exists.")));
  EXPECT_EQ(types_->AddCustomizationType(1, Arg(u"Other"), 3, &clash), E_FAIL);

  VARIANT_BOOL changed = VARIANT_FALSE;
  ASSERT_EQ(core_->IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_TRUE);

  // The server's text comes again (as after a commit): the types are new.
  sections_.SetSection(u"Types", u"t2", qv::gateway::TypesData(qv::gateway::SampleReqTypes(), qv::gateway::SampleSubtypes()));
  // The load drops both unsaved types, so the name Epic is free again and counting restarts. A
  // number such as -100 therefore identifies a type only until the next load.
  ASSERT_EQ(Reload(), S_OK);
  CComPtr<IDispatch> again;
  ASSERT_EQ(types_->AddCustomizationType(0, Arg(u"Epic"), 3, &again), S_OK);
  CComPtr<ICustomizationType> type;
  again->QueryInterface(IID_ICustomizationType, reinterpret_cast<void**>(&type));
  LONG id = 0;
  type->get_ID(&id);
  EXPECT_EQ(id, -100);
}

TEST_F(ReqTypes, RemovalAsksTheServerAndTheChangeTextListsPostsAndDeletes) {
  // Type 1 is refused by the client itself: the list of questions checked below holds only types 5
  // and 3.
  const HRESULT first = types_->RemoveCustomizationType(0, 1);
  EXPECT_EQ(Error(first), std::make_pair(7200u, std::u16string(u"The selected requirement type cannot be deleted")));

  CComPtr<IDispatch> made;
  ASSERT_EQ(types_->AddCustomizationType(0, Arg(u"Epic"), 5, &made), S_OK);
  ASSERT_EQ(types_->RemoveCustomizationType(0, 5), S_OK);
  ASSERT_EQ(types_->RemoveCustomizationType(0, 3), S_OK);
  // A type added since the load goes without a word to the server.
  CComPtr<IDispatch> gone;
  // Epic holds -100, so this one becomes -101, the number removed next.
  ASSERT_EQ(types_->AddCustomizationType(0, Arg(u"Gone"), 2, &gone), S_OK);
  ASSERT_EQ(types_->RemoveCustomizationType(0, -101), S_OK);
  const auto asked = operations_.Asked();
  ASSERT_EQ(asked.size(), 2u);
  for (std::size_t i = 0; i < asked.size(); ++i) {
    const std::u16string prefix = u"ValidateRemoveType ";
    ASSERT_EQ(asked[i].substr(0, prefix.size()), prefix);
    CFrec request{CBstr(asked[i].substr(prefix.size()))};
    ASSERT_EQ(request.ReadRecord(), 1);
    EXPECT_EQ(request.GetCount(), 1);
    EXPECT_EQ(request.Get(u"Req").Str(), i == 0 ? u"5" : u"3");
  }

  CFrec record{CBstr(Changes())};
  ASSERT_EQ(record.ReadRecord(), 1);
  CFrec req{record.Get(u"Req")};
  ASSERT_EQ(req.ReadRecord(), 1);
  // Deletions are listed by number, though 5 was removed before 3.
  EXPECT_EQ(req.Get(u"Delete").Str(), u"3,5");
  CFrec post{req.Get(u"Post")};
  ASSERT_EQ(post.ReadRecord(), 1);
  // The new type is posted under its temporary number. The removed Gone shows up neither here nor
  // in Delete.
  EXPECT_EQ(post.Get(u"TPR_TYPE_ID").Str(), u"-100");
  CFrec properties{post.Get(u"Properties")};
  ASSERT_EQ(properties.ReadRecord(), 1);
  EXPECT_EQ(properties.Get(u"TPR_NAME").Str(), u"Epic");
  EXPECT_EQ(post.ReadRecord(), 0) << "only the one new type is posted";
}

TEST_F(ReqTypes, TheServersRefusalsGiveTheirMessages) {
  struct Case {
    const char16_t* cause;
    const char16_t* message;
  };
  const Case cases[] = {
      {u"FORBIDDEN", u"The selected requirement type cannot be deleted"},
      {u"USED",
       u"The selected requirement type cannot be deleted because requirements with this type currently exist in the "
       u"project"},
      // A cause the client does not know still names the refusal.
      {u"LOCKED", u"The selected requirement type cannot be deleted"},
  };
  for (const Case& c : cases) {
    // A refused type stays, which is why each pass can try type 3 again and get 7200 and not the
    // 5100 of a missing one.
    operations_.RefuseRemoval(3, c.cause);
    const HRESULT hr = types_->RemoveCustomizationType(0, 3);
    // A narrow stream has no output for UTF-16 text, so the cause's length marks the failing case:
    // 9, 4 or 6.
    EXPECT_EQ(Error(hr), std::make_pair(7200u, std::u16string(c.message))) << std::u16string(c.cause).size();
  }
  // 0x80040000 + 1002 is 0x800403EA. The cast to int comes first to keep the sign, giving
  // -2147220502; widened straight from unsigned it would be a large positive number. Error reads
  // the 1002 back out of it.
  operations_.FailNext(static_cast<long long>(static_cast<int>(0x80040000u + 1002)), u"The server is busy.");
  const HRESULT failed = types_->RemoveCustomizationType(0, 3);
  EXPECT_EQ(Error(failed), std::make_pair(1002u, std::u16string(u"The server is busy.")));
  // Neither a refusal nor a failed question marks the type as removed.
  EXPECT_TRUE(Changes().empty());
}

TEST_F(ReqTypes, CoverageIsClearedOnlyWhenNoRequirementIsCovered) {
  const CComPtr<ICustomizationReqType3> functional = Type(3);
  // Four covered requirements of type 3 block the put; the getter then still answers true, so a
  // refusal leaves the property as it was.
  operations_.SetCoveredRequirements(3, 4);
  const HRESULT refused = functional->put_HasDirectCoverage(VARIANT_FALSE);
  EXPECT_EQ(Error(refused), std::make_pair(7201u, std::u16string(u"There are requirements of that type with coverage")));
  VARIANT_BOOL coverage = VARIANT_FALSE;
  functional->get_HasDirectCoverage(&coverage);
  EXPECT_EQ(coverage, VARIANT_TRUE);

  operations_.SetCoveredRequirements(3, 0);
  ASSERT_EQ(functional->put_HasDirectCoverage(VARIANT_FALSE), S_OK);
  CComPtr<IDispatch> status;
  // The status field depends on coverage: clearing the one takes the other out of the type.
  EXPECT_EQ(Error(functional->get_Field(Arg(u"RQ_REQ_STATUS"), &status)),
            std::make_pair(5100u, std::u16string(u"The specified field does not exist.")));
  // Turned on again, the status field comes back as it was.
  ASSERT_EQ(functional->put_HasDirectCoverage(VARIANT_TRUE), S_OK);
  EXPECT_EQ(functional->get_Field(Arg(u"RQ_REQ_STATUS"), &status), S_OK);
  CFrec record{CBstr(Changes())};
  ASSERT_EQ(record.ReadRecord(), 1);
  CFrec req{record.Get(u"Req")};
  ASSERT_EQ(req.ReadRecord(), 1);
  CFrec post{req.Get(u"Post")};
  ASSERT_EQ(post.ReadRecord(), 1);
  CFrec properties{post.Get(u"Properties")};
  ASSERT_EQ(properties.ReadRecord(), 1);
  // Off and on again brings back the loaded value, yet the property is still sent: the mark
  // records that puts happened and isn't taken back. The status field leaves no entry of its own.
  EXPECT_EQ(properties.Get(u"TPR_HAS_DIRECT_COVERAGE").Str(), u"Y");
  EXPECT_FALSE(post.Exists(u"TypedFields"));
}

TEST_F(ReqTypes, PropertyAndFieldRules) {
  const CComPtr<ICustomizationReqType3> business = Type(5);
  // Removing an active system field other than the type and status fields.
  EXPECT_EQ(Error(business->RemoveField(Arg(u"RQ_REQ_PRIORITY"))),
            std::make_pair(1422u, std::u16string(u"You cannot remove system fields.")));
  EXPECT_EQ(Error(business->put_RiskAnalysisType(3)),
            std::make_pair(1002u, std::u16string(u"Analysis Type value is not legal")));
  CComPtr<IDispatch> added;
  EXPECT_EQ(Error(business->AddField(Arg(u"RQ_REQ_STATUS"), &added)),
            std::make_pair(1421u, std::u16string(u"To add the Status field, you must enable coverage for the type.")));
  EXPECT_EQ(Error(business->AddField(Arg(u"RQ_REQ_PRIORITY"), &added)),
            std::make_pair(5100u, std::u16string(u"The specified field name already exists.")));
  // A column without a field gives a bare E_INVALIDARG, not a product error.
  EXPECT_EQ(business->AddField(Arg(u"RQ_NOT_THERE"), &added), E_INVALIDARG);
  // A rename to its own name is refused too: the check counts every type.
  EXPECT_EQ(Error(business->put_Name(Arg(u"BUSINESS"))),
            std::make_pair(5100u, std::u16string(u"The specified name already exists.")));
  // A prefix that differs in letter case only changes nothing.
  ASSERT_EQ(business->put_Prefix(Arg(u"")), S_OK);
  // Covers the refused calls above as well: none of them leaves a mark.
  EXPECT_TRUE(Changes().empty());

  // A new field removed again is sent in neither list.
  ASSERT_EQ(business->AddField(Arg(u"RQ_USER_01"), &added), S_OK);
  ASSERT_EQ(business->RemoveField(Arg(u"RQ_USER_01")), S_OK);
  // A loaded field removed is deleted by its number.
  const CComPtr<ICustomizationReqType3> functional = Type(3);
  // Functional has coverage from the load, so this put changes nothing; Properties is absent from
  // its post below.
  ASSERT_EQ(functional->put_HasDirectCoverage(VARIANT_TRUE), S_OK);
  CComPtr<IDispatch> user;
  ASSERT_EQ(functional->AddField(Arg(u"RQ_USER_01"), &user), S_OK);
  CComPtr<ICustomizationTypedField> typed;
  user->QueryInterface(IID_ICustomizationTypedField, reinterpret_cast<void**>(&typed));
  // Set after the addition, the flag still travels in the new field's own post, as
  // RTF_IS_REQUIRED.
  ASSERT_EQ(typed->put_IsRequired(VARIANT_TRUE), S_OK);

  CFrec record{CBstr(Changes())};
  ASSERT_EQ(record.ReadRecord(), 1);
  CFrec req{record.Get(u"Req")};
  ASSERT_EQ(req.ReadRecord(), 1);
  CFrec post{req.Get(u"Post")};
  ASSERT_EQ(post.ReadRecord(), 1);
  EXPECT_EQ(post.Get(u"TPR_TYPE_ID").Str(), u"3");
  EXPECT_FALSE(post.Exists(u"Properties"));
  CFrec typedFields{post.Get(u"TypedFields")};
  ASSERT_EQ(typedFields.ReadRecord(), 1);
  EXPECT_FALSE(typedFields.Exists(u"Delete"));
  CFrec field{typedFields.Get(u"Post")};
  ASSERT_EQ(field.ReadRecord(), 1);
  // A typed field added since the load has no number yet and is sent with 0; type, table and
  // column identify it.
  EXPECT_EQ(field.Get(u"RTF_ID").Str(), u"0");
  EXPECT_EQ(field.Get(u"RTF_TYPE_ID").Str(), u"3");
  EXPECT_EQ(field.Get(u"RTF_SF_TABLE_NAME").Str(), u"REQ");
  EXPECT_EQ(field.Get(u"RTF_SF_COLUMN_NAME").Str(), u"RQ_USER_01");
  EXPECT_EQ(field.Get(u"RTF_IS_REQUIRED").Str(), u"Y");
  EXPECT_EQ(post.ReadRecord(), 0) << "business sends nothing";
}

TEST_F(ReqTypes, IconBytesAreKeptWholeZeroBytesIncluded) {
  const CComPtr<ICustomizationReqType3> business = Type(5);
  CComPtr<_ICustomizationType> icon;
  ASSERT_EQ(business->QueryInterface(_ICustomizationType::kIid, reinterpret_cast<void**>(&icon)), S_OK);
  // With a zero in second place, treating the bytes as zero-terminated text would keep only 0x47.
  const unsigned char bytes[] = {0x47, 0x00, 0x49, 0x00, 0x46};
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, sizeof bytes);
  for (LONG i = 0; i < static_cast<LONG>(sizeof bytes); ++i) {
    unsigned char byte = bytes[i];
    SafeArrayPutElement(array, &i, &byte);
  }
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_ARRAY | VT_UI1;
  value.parray = array;
  ASSERT_EQ(icon->SetIcon(value), S_OK);
  // Destroys the array before the icon is read, so the type must hold its own copy of the bytes.
  VariantClear(&value);

  CComPtr<IStream> stream;
  ASSERT_EQ(business->get_Icon(&stream), S_OK);
  // The buffer is larger than the five bytes, so got also shows that nothing was appended.
  unsigned char read[16] = {};
  ULONG got = 0;
  stream->Read(read, sizeof read, &got);
  EXPECT_EQ(std::vector<unsigned char>(read, read + got), std::vector<unsigned char>(bytes, bytes + sizeof bytes));

  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = qv::AllocBstr(u"no bytes");
  EXPECT_EQ(Error(icon->SetIcon(text)).second, u"This object is unknown or not supported by the function");
  VariantClear(&text);
}

TEST_F(ReqTypes, ATypeLoadedWithoutAnIconHasTheBuiltInOne) {
  CComPtr<IStream> stream;
  ASSERT_EQ(Type(3)->get_Icon(&stream), S_OK);
  unsigned char head[4] = {};
  ULONG got = 0;
  stream->Read(head, sizeof head, &got);
  // An empty stream would give 0 bytes here; S_OK from get_Icon alone doesn't prove that there is
  // an icon.
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(head[1], 'P');
}

TEST_F(ReqTypes, TwoTypesOfOneNameKeepTheirNamesAndTheLoadSaysSo) {
  std::vector<qv::gateway::FixtureReqType> types = qv::gateway::SampleReqTypes();
  // Index 4 is type 5, as number 4 is unused. The new name equals that of type 3 but for letter
  // case.
  types[4].name = u"FUNCTIONAL";
  sections_.SetSection(u"Types", u"dup", qv::gateway::TypesData(types, qv::gateway::SampleSubtypes()));
  // The error doesn't undo the load: both types are there afterwards with their names as sent.
  EXPECT_EQ(Error(Reload()), std::make_pair(5100u, std::u16string(u"The specified name already exists.")));
  EXPECT_EQ(NameOf(Type(5).get()), u"FUNCTIONAL");
  EXPECT_EQ(NameOf(Type(3).get()), u"Functional");
}

TEST_F(ReqTypes, TypedFieldsFollowAReloadedFieldsSection) {
  const CComPtr<ICustomizationReqType3> business = Type(5);
  CComPtr<IDispatch> typedObject;
  ASSERT_EQ(business->get_Field(Arg(u"RQ_REQ_PRIORITY"), &typedObject), S_OK);
  CComPtr<ICustomizationTypedField> typed;
  typedObject->QueryInterface(IID_ICustomizationTypedField, reinterpret_cast<void**>(&typed));
  CComPtr<IDispatch> before;
  ASSERT_EQ(typed->get_Field(&before), S_OK);
  EXPECT_EQ(before.get(), fields_->FieldOf(u"REQ", u"RQ_REQ_PRIORITY"));

  SetFieldsDigest(u"f2");
  ASSERT_EQ(Reload(), S_OK);
  // One load from SetUp and one from the reload; without the second, the pointer comparisons below
  // would prove nothing.
  ASSERT_EQ(fields_->loads, 2);
  // The type object of the earlier load binds its fields again on use.
  CComPtr<IDispatch> again;
  ASSERT_EQ(business->get_Field(Arg(u"RQ_REQ_PRIORITY"), &again), S_OK);
  CComPtr<IDispatch> after;
  ASSERT_EQ(typed->get_Field(&after), S_OK);
  // The variable before still holds a reference, so the old field is alive and its address can't
  // have been given to the new one.
  EXPECT_NE(after.get(), before.get());
  EXPECT_EQ(after.get(), fields_->FieldOf(u"REQ", u"RQ_REQ_PRIORITY"));
}

TEST_F(ReqTypes, TheServiceAnswersWhetherATypeExists) {
  const auto section = qv::customization::types::CCustomizationTypes::Of(core_);
  qv::customization::ITypesSection& types = *section;
  // S_OK and S_FALSE both count as success, so SUCCEEDED can't tell a present type from a missing
  // one.
  EXPECT_EQ(types.HasEntityCustomizationType(0, 3), S_OK);
  EXPECT_EQ(types.HasEntityCustomizationType(0, 4), S_FALSE);
  EXPECT_EQ(types.HasEntityCustomizationType(1, 3), E_FAIL);
  // The fields section's cascades.
  ASSERT_EQ(types.AddFieldToTypes(0, CBstr(u"RQ_USER_01")), S_OK);
  EXPECT_EQ(Error(types.AddFieldToTypes(0, CBstr(u"RQ_USER_01"))).first, 5100u);
  EXPECT_EQ(types.RemoveFieldFromTypes(0, CBstr(u"RQ_USER_01")), S_OK);
  EXPECT_EQ(types.RemoveFieldFromTypes(1, CBstr(u"RQ_USER_01")), E_FAIL);
  // The two cascades differ for kind 1: removing fails with E_FAIL, adding answers S_OK.
  EXPECT_EQ(types.AddFieldToTypes(1, CBstr(u"RQ_USER_01")), S_OK);
}

}  // namespace

namespace {

// A requirement type record whose typed fields come under a header of its
// own column order.
std::u16string TypeRecord(const char16_t* id, const char16_t* name, const std::vector<std::u16string>& columns,
                          const std::vector<std::vector<std::u16string>>& rows) {
  // Writes the typed fields as a table: a first record whose names are the columns, with empty
  // values, then one record per row. The row's names, va, vb and so on, carry nothing; a value
  // belongs to the column at the same place.
  CFrec fields;
  for (const std::u16string& column : columns) fields.Add(column, u"");
  fields.EndRecord();
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) fields.Add(u"v" + std::u16string(1, char16_t(u'a' + i)), row[i]);
    fields.EndRecord();
  }
  CFrec type;
  type.Add(u"TPR_TYPE_ID", id);
  type.Add(u"TPR_NAME", name);
  type.Add(u"TypedFields", fields.GetText());
  return type.WriteText().Str();
}

TEST_F(ReqTypes, EachTypedFieldsTextIsReadByItsOwnHeader) {
  CFrec data;
  // Both records stand one after the other in the single REQ value, each with its own header. Read
  // by the first header, the second row would give RTF_ID RQ_USER_01 and RTF_SF_COLUMN_NAME 1.
  data.Add(u"REQ",
           TypeRecord(u"0", u"Plain", {u"RTF_ID", u"RTF_TYPE_ID", u"RTF_SF_TABLE_NAME", u"RTF_SF_COLUMN_NAME", u"RTF_IS_REQUIRED"},
                      {{u"11", u"0", u"REQ", u"RQ_REQ_PRIORITY", u"Y"}}) +
               TypeRecord(u"1", u"Turned",
                          {u"RTF_SF_COLUMN_NAME", u"RTF_IS_REQUIRED", u"RTF_ID", u"RTF_TYPE_ID", u"RTF_SF_TABLE_NAME"},
                          {{u"RQ_USER_01", u"N", u"12", u"1", u"REQ"}}));
  sections_.SetSection(u"Types", u"headers", data.WriteText().Str());
  ASSERT_EQ(Reload(), S_OK);
  struct Case {
    LONG type;
    const char16_t* column;
    VARIANT_BOOL required;
  };
  for (const Case& c : {Case{0, u"RQ_REQ_PRIORITY", VARIANT_TRUE}, Case{1, u"RQ_USER_01", VARIANT_FALSE}}) {
    CComPtr<IDispatch> object;
    ASSERT_EQ(Type(c.type)->get_Field(Arg(c.column), &object), S_OK) << c.type;
    CComPtr<ICustomizationTypedField> typed;
    object->QueryInterface(IID_ICustomizationTypedField, reinterpret_cast<void**>(&typed));
    VARIANT_BOOL required = VARIANT_FALSE;
    typed->get_IsRequired(&required);
    EXPECT_EQ(required, c.required) << c.type;
    CComPtr<IDispatch> field;
    ASSERT_EQ(typed->get_Field(&field), S_OK);
    EXPECT_EQ(field.get(), fields_->FieldOf(u"REQ", c.column));
  }
}

}  // namespace
