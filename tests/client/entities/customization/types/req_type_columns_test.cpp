// The requirement types together with the real "Fields" section of the
// same customization: typed fields bound to the section's field objects
// across its reloads, and the fields' requirement columns (activation,
// transient fields) reaching the types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/entities/customization/fields/fields_section.h"
#include "client/entities/customization/section_registry.h"
#include "client/idl/customization_fields.h"
#include "client/idl/customization_types.h"
#include "tests/client/entities/customization/types/types_fixture.h"
#include "tests/client/support/bstr_arg.h"
#include "tests/gateway/customization/fields_fixture.h"

namespace {

using qv::customization::SectionRow;
using qv::testing::Arg;

SectionRow ReqField(std::u16string column, std::u16string label, bool system, bool active) {
  return {{u"SF_TABLE_NAME", u"REQ"},       {u"SF_COLUMN_NAME", std::move(column)},
          {u"SF_USER_LABEL", std::move(label)}, {u"SF_COLUMN_TYPE", u"char"},
          {u"SF_USER_COLUMN_TYPE", u"char"}, {u"SF_FIELD_SIZE", u"40"},
          {u"SF_IS_SYSTEM", system ? u"Y" : u"N"}, {u"SF_IS_ACTIVE", active ? u"Y" : u"N"},
          {u"SF_IS_EDIT", u"Y"},            {u"SF_GRANT_MODIFY", u"8"},
          {u"SF_IS_VISIBLE_FOR_GROUPS", u"F"}};
}

// The requirement fields the sample types name, a free user field and a
// used one; the priority's label is the one argument a reload changes.
std::vector<SectionRow> ReqFieldRows(const std::u16string& priorityLabel) {
  return {ReqField(u"RQ_REQ_NAME", u"Name", true, true), ReqField(u"RQ_REQ_STATUS", u"Status", true, true),
          ReqField(u"RQ_REQ_TYPE", u"Type", true, true), ReqField(u"RQ_REQ_PRIORITY", priorityLabel, true, true),
          ReqField(u"RQ_USER_01", u"Owner", false, true), ReqField(u"RQ_USER_02", u"RQ_USER_02", false, false)};
}

std::u16string TextOf(BSTR text) {
  const std::u16string copy = CBstr(text).Str();
  SysFreeString(text);
  return copy;
}

class ReqTypeColumns : public qv::testing::TypesTest {
 protected:
  ReqTypeColumns() {
    qv::customization::InstallFieldsSection();
    qv::gateway::ServeSampleFields(sections_, ReqFieldRows(u"Priority"), u"f1");
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Load());
    types_ = SectionAs<ICustomizationTypes>(u"Types");
    fieldsObject_ = SectionAs<ICustomizationFields3>(u"Fields");
    ASSERT_TRUE(types_);
    ASSERT_TRUE(fieldsObject_);
  }
  CComPtr<ICustomizationReqType3> Type(LONG number) {
    CComPtr<IDispatch> object;
    EXPECT_EQ(types_->GetEntityCustomizationType(0, number, &object), S_OK);
    CComPtr<ICustomizationReqType3> type;
    if (object) object->QueryInterface(IID_ICustomizationReqType3, reinterpret_cast<void**>(&type));
    return type;
  }
  CComPtr<ICustomizationField> Field(const char16_t* column) {
    CComPtr<IDispatch> object;
    EXPECT_EQ(fieldsObject_->get_Field(Arg(u"REQ"), Arg(column), &object), S_OK);
    CComPtr<ICustomizationField> field;
    if (object) object->QueryInterface(IID_ICustomizationField, reinterpret_cast<void**>(&field));
    return field;
  }
  // The numbers of the types that list a column, in number order.
  std::vector<LONG> TypesWith(const char16_t* column) {
    std::vector<LONG> numbers;
    for (const LONG number : {0, 1, 2, 3, 5}) {
      CComPtr<IDispatch> typed;
      const HRESULT hr = Type(number)->get_Field(Arg(column), &typed);
      if (hr == S_OK) numbers.push_back(number);
    }
    return numbers;
  }

  CComPtr<ICustomizationTypes> types_;
  CComPtr<ICustomizationFields3> fieldsObject_;
};

TEST_F(ReqTypeColumns, TypedFieldsFollowAReloadedFieldsSection) {
  const CComPtr<ICustomizationReqType3> business = Type(5);
  CComPtr<IDispatch> typedObject;
  ASSERT_EQ(business->get_Field(Arg(u"RQ_REQ_PRIORITY"), &typedObject), S_OK);
  CComPtr<ICustomizationTypedField> typed;
  typedObject->QueryInterface(IID_ICustomizationTypedField, reinterpret_cast<void**>(&typed));
  ASSERT_TRUE(typed);
  CComPtr<IDispatch> before;
  ASSERT_EQ(typed->get_Field(&before), S_OK);
  CComPtr<ICustomizationField> bound;
  ASSERT_EQ(before->QueryInterface(IID_ICustomizationField, reinterpret_cast<void**>(&bound)), S_OK);
  BSTR label = nullptr;
  ASSERT_EQ(bound->get_UserLabel(&label), S_OK);
  EXPECT_EQ(TextOf(label), u"Priority");

  qv::gateway::ServeSampleFields(sections_, ReqFieldRows(u"Business Priority"), u"f2");
  ASSERT_EQ(Reload(), S_OK);
  // The typed field of the earlier load answers the field the reload made.
  CComPtr<IDispatch> after;
  ASSERT_EQ(typed->get_Field(&after), S_OK);
  ASSERT_TRUE(after);
  CComPtr<ICustomizationField> rebound;
  ASSERT_EQ(after->QueryInterface(IID_ICustomizationField, reinterpret_cast<void**>(&rebound)), S_OK);
  EXPECT_EQ(rebound.get(), Field(u"RQ_REQ_PRIORITY").get());
  ASSERT_EQ(rebound->get_UserLabel(&label), S_OK);
  EXPECT_EQ(TextOf(label), u"Business Priority");
}

// Each of these answered E_FAIL while the types section gave the fields no
// column face.
TEST_F(ReqTypeColumns, ActivatingAUserFieldPutsItInTypeZeroAndFreeingItTakesItOut) {
  const CComPtr<ICustomizationField> free = Field(u"RQ_USER_02");
  ASSERT_TRUE(free);
  ASSERT_EQ(free->put_IsActive(VARIANT_TRUE), S_OK);
  EXPECT_EQ(TypesWith(u"RQ_USER_02"), std::vector<LONG>{0});
  // Freed again, it leaves type 0, and the types without it are no failure.
  ASSERT_EQ(free->put_IsActive(VARIANT_FALSE), S_OK);
  EXPECT_EQ(TypesWith(u"RQ_USER_02"), std::vector<LONG>{});
}

TEST_F(ReqTypeColumns, ATransientFieldIsInEveryTypeUntilItIsRemoved) {
  CComPtr<IDispatch> added;
  ASSERT_EQ(fieldsObject_->AddTransientField(Arg(u"REQ"), Arg(u"RQ_VTS_RISK"), Arg(u"Risk"), &added), S_OK);
  ASSERT_TRUE(added);
  EXPECT_EQ(TypesWith(u"RQ_VTS_RISK"), (std::vector<LONG>{0, 1, 2, 3, 5}));
  // Each type's typed field is bound to the transient field object.
  CComPtr<IDispatch> typedObject;
  ASSERT_EQ(Type(3)->get_Field(Arg(u"RQ_VTS_RISK"), &typedObject), S_OK);
  CComPtr<ICustomizationTypedField> typed;
  typedObject->QueryInterface(IID_ICustomizationTypedField, reinterpret_cast<void**>(&typed));
  CComPtr<IDispatch> bound;
  ASSERT_EQ(typed->get_Field(&bound), S_OK);
  CComPtr<IDispatch> same;
  ASSERT_EQ(added->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&same)), S_OK);
  EXPECT_EQ(bound.get(), same.get());

  ASSERT_EQ(fieldsObject_->RemoveTransientField(Arg(u"REQ"), Arg(u"RQ_VTS_RISK")), S_OK);
  EXPECT_EQ(TypesWith(u"RQ_VTS_RISK"), std::vector<LONG>{});
}

}  // namespace
