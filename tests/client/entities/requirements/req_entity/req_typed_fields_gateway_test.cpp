// What a requirement's type says of its fields, at the gateway: the fields
// it may read and write, the fields it requires; and the requirement
// factory's field sets: the calculated columns, rich content, the
// project's transient fields and their refill.
#include <gtest/gtest.h>

#include "client/core/link/user_session.h"
#include "client/idl/requirement_faces.h"
#include "platform/automation/bstr.h"
#include "platform/text/utf.h"
#include "tests/client/entities/requirements/req_entity/req_search_fixture.h"
#include "tests/client/support/thread_error.h"
#include "client/framework/factory_template/factory_object.h"

namespace qv::testing {
namespace {

// The search fixture's: the type lookups copy the factory's field objects.
class ReqTypedFields : public RequirementSearchAtTheGateway {
 protected:
  // The object type manager's REQ has a version stamp, which a put reads.
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = RequirementSearchAtTheGateway::FieldRows();
    rows.push_back(Field(u"RQ_REQ_VER_STAMP", u"REQ",
                         {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}));
    return rows;
  }
  void SetUp() override {
    moreReqColumns_.emplace_back(u"RQ_REQ_VER_STAMP", gateway::ColumnType::kText);
    ASSERT_NO_FATAL_FAILURE(RequirementSearchAtTheGateway::SetUp());
    // The server names requirement 3's type, as the type lookups key it.
    requests_->Update([](gateway::ProjectStore& store) { store.Update(u"REQ", 3, u"RQ_TYPE_ID", u"Functional"); });
  }
  // What every list of the factory asks for (the FIELDS of its request).
  std::u16string DefaultFields() {
    CComPtr<IFactoryTemplate> object;
    EXPECT_EQ(factory_->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)), S_OK);
    return object ? object->Core().GetDefaultFieldsText().Str() : std::u16string();
  }
  void SetSystemUser(bool system) {
    const auto session = UserSessionOf(connectionObject_->Link());
    ASSERT_TRUE(session && session->LoginInfo());
    session->LoginInfo()->PrivilegedFlag() = system ? 1 : 0;
  }
  VARIANT_BOOL Required(requirements::CQvBaseReq* req, const char16_t* field) {
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(req->_GetRequired_(CBstr(field), &flag), S_OK);
    return flag;
  }
  // The FIELDS a list of the factory asks for.
  std::u16string ListedFields() {
    CComPtr<IList> all;
    BSTR none = qv::AllocBstr(u"");
    EXPECT_EQ(factory_->NewList(none, &all), S_OK);
    SysFreeString(none);
    return EntryOf(Sent(u"GetReqValue").back(), u"FIELDS");
  }
  static bool Lists(const std::u16string& fields, const char16_t* name) {
    return (u"," + fields + u",").find(u"," + std::u16string(name) + u",") != std::u16string::npos;
  }
};

TEST_F(ReqTypedFields, AFieldTheTypeDoesNotUseIsRefusedUnlessTheUserIsASystemUser) {
  CComPtr<IBaseField> functional = Item(3);
  ASSERT_TRUE(functional);
  struct Case {
    const char16_t* field;
    const char16_t* value;
    bool system;
    HRESULT expected;
  };
  const Case cases[] = {
      {u"RQ_REQ_REVIEWED", u"Reviewed", false, ReqError(1308)},  // not among Functional's fields
      {u"RQ_REQ_NAME", u"Passwort", false, S_OK},               // among them
      {u"RQ_REQ_REVIEWED", u"Reviewed", true, S_OK},            // a system user's write passes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.field) + (c.system ? " system" : ""));
    ASSERT_NO_FATAL_FAILURE(SetSystemUser(c.system));
    EXPECT_EQ(PutText(functional.get(), c.field, c.value), c.expected) << qv::text::Utf16ToUtf8(ErrorDescription());
    if (FAILED(c.expected)) {
      EXPECT_EQ(TakeThreadErrorDescription(), u"The field < RQ_REQ_REVIEWED > cannot be used with type < Functional >.");
    }
  }
  // The trace flags are not asked about.
  ASSERT_NO_FATAL_FAILURE(SetSystemUser(false));
  EXPECT_NE(PutText(functional.get(), u"HAS_TRACED_TO", u"Y"), ReqError(1308));
  // A type stored as its number names no type to the factory's lookup:
  // unanswerable, the field counts as used.
  CComPtr<IBaseField> numbered = Item(2);
  EXPECT_EQ(PutText(numbered.get(), u"RQ_REQ_REVIEWED", u"Reviewed"), S_OK);
}

TEST_F(ReqTypedFields, ANameTheRequirementHoldsNoEntryForMustBeOfItsType) {
  requirements::CQvBaseReq* functional = Requirement(3);
  ASSERT_TRUE(functional);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  EXPECT_EQ(functional->get_Field(CBstr(u"RQ_NOT_OF_REQ"), &value, nullptr), ReqError(1308));
  EXPECT_EQ(value.vt, VT_EMPTY);
  EXPECT_EQ(TakeThreadErrorDescription(), u"The field < RQ_NOT_OF_REQ > cannot be used with type < Functional >.");
  // A field the requirement holds reads as ever, used by the type or not.
  ASSERT_EQ(functional->get_Field(CBstr(u"RQ_REQ_NAME"), &value, nullptr), S_OK);
  EXPECT_EQ(CBstr::FromVariant(value), u"Password");
  VariantClear(&value);
}

TEST_F(ReqTypedFields, RequiredFlagsFollowTheType) {
  requirements::CQvBaseReq* req = Requirement(3);
  ASSERT_TRUE(req);
  // The metadata requires neither; Functional requires the name.
  EXPECT_EQ(Required(req, u"RQ_REQ_NAME"), VARIANT_FALSE);
  ASSERT_EQ(req->RefreshTypedFieldProperties(), S_OK);
  EXPECT_EQ(Required(req, u"RQ_REQ_NAME"), VARIANT_TRUE);
  EXPECT_EQ(Required(req, u"RQ_REQ_PATH"), VARIANT_FALSE);
  // A field's flag read anew from the type.
  ASSERT_EQ(req->_SetRequired_(CBstr(u"RQ_REQ_PATH"), VARIANT_TRUE), S_OK);
  EXPECT_EQ(req->UpdateFieldRequired(CBstr(u"RQ_REQ_PATH")), S_OK);
  EXPECT_EQ(Required(req, u"RQ_REQ_PATH"), VARIANT_FALSE);
  // A new type: what the old one required goes back to the metadata's.
  // (Functional does not list RQ_TYPE_ID: a system user changes it.)
  ASSERT_NO_FATAL_FAILURE(SetSystemUser(true));
  CComPtr<IBaseField> item = Item(3);
  ASSERT_EQ(PutText(item.get(), u"RQ_TYPE_ID", u"Undefined"), S_OK);
  ASSERT_EQ(req->RefreshTypedFieldProperties(), S_OK);
  EXPECT_EQ(Required(req, u"RQ_REQ_NAME"), VARIANT_FALSE);
  // UpdateFieldRequired succeeds for a type the factory cannot name.
  EXPECT_EQ(Requirement(2)->UpdateFieldRequired(CBstr(u"RQ_REQ_NAME")), S_OK);
}

TEST_F(ReqTypedFields, ANewRequirementOfATypeThatRequiresAFieldIsNotPostedWithoutIt) {
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  CComPtr<IDispatch> added;
  ASSERT_EQ(factory_->AddItem(null, &added), S_OK);
  CComPtr<IBaseField> req;
  ASSERT_EQ(added->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&req)), S_OK);
  ASSERT_NO_FATAL_FAILURE(SetSystemUser(true));  // the status the post sets is not Functional's
  ASSERT_EQ(PutText(req.get(), u"RQ_TYPE_ID", u"Functional"), S_OK);
  const size_t posts = Sent(u"PostReq").size();
  EXPECT_EQ(req->Post(), ReqError(1307));
  EXPECT_EQ(Sent(u"PostReq").size(), posts);
  ASSERT_EQ(PutText(req.get(), u"RQ_REQ_NAME", u"Sign-in"), S_OK);
  EXPECT_EQ(req->Post(), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
}

TEST_F(ReqTypedFields, CalculatedColumnsAreVirtualAndRichContentIsNotListed) {
  const std::u16string fields = ListedFields();
  for (const char16_t* name : {u"COVER_COUNT", u"ALERT_DATA", u"RQ_HAS_LINKAGE", u"LINK_COUNT", u"RQ_TEXT_SYNC",
                               u"HAS_TRACED_FROM", u"HAS_TRACED_TO", u"RQ_REQ_RICH_CONTENT"}) {
    EXPECT_FALSE(Lists(fields, name)) << qv::text::Utf16ToUtf8(name);
  }
  EXPECT_TRUE(Lists(fields, u"RQ_REQ_NAME"));
  BSTR rich = qv::AllocBstr(u"RQ_REQ_RICH_CONTENT");
  short level = -1;
  EXPECT_EQ(factory_->get_FetchLevel(rich, &level), S_OK);
  SysFreeString(rich);
  EXPECT_EQ(level, 2);
  // The server's cover count still reaches the requirement and is never
  // posted back.
  CComPtr<IBaseField> item = Item(2);
  EXPECT_EQ(Read(item.get(), u"COVER_COUNT"), u"0");
}

TEST_F(ReqTypedFields, ListsAskForTheTransientFieldsAndARefillTakesNewOnes) {
  CComPtr<ISupportTransientFieldsFactory> refill;
  ASSERT_EQ(factory_->QueryInterface(ISupportTransientFieldsFactory::kIid, reinterpret_cast<void**>(&refill)), S_OK);
  // A transient field the customization gets after the factory was made:
  // not in the factory's sets until they are filled again.
  customization_->rows.push_back(Field(u"RQ_SCRATCH", u"REQ",
                                       {{u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"Y"}}));
  transient_->insert(u"RQ_SCRATCH");
  EXPECT_FALSE(Lists(DefaultFields(), u"RQ_SCRATCH"));
  requirements::CQvBaseReq* before = Requirement(2);
  ASSERT_EQ(refill->RefillTransientQvFields(), S_OK);
  const std::u16string fields = DefaultFields();
  EXPECT_TRUE(Lists(fields, u"RQ_SCRATCH"));
  EXPECT_FALSE(Lists(fields, u"COVER_COUNT"));  // still virtual, not transient
  // Open requirements were let go: a new object knows the field.
  requirements::CQvBaseReq* after = Requirement(2);
  EXPECT_NE(before, after);
  CBstr held;
  int group = -1;
  EXPECT_GE(after->GetValueAndGroup(CBstr(u"RQ_SCRATCH"), held, group), 0);
  EXPECT_EQ(group, 3);
  // Gone from the customization, gone from the lists after the next refill.
  customization_->rows.pop_back();
  transient_->erase(u"RQ_SCRATCH");
  ASSERT_EQ(refill->RefillTransientQvFields(), S_OK);
  EXPECT_FALSE(Lists(DefaultFields(), u"RQ_SCRATCH"));
}

}  // namespace
}  // namespace qv::testing
