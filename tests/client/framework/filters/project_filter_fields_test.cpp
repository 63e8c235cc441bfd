// A filter over the project's own answers: the field metadata made from
// customization rows, the object model's entity types, the customization's
// user groups and the conversion handed in.
#include "client/framework/filters/project_filter_fields.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/framework/fields/system_field_columns.h"
#include "client/framework/filters/base_filter.h"
#include "client/framework/types/object_type_manager.h"
#include "platform/automation/bstr.h"
#include "platform/text/case.h"
#include "tests/client/support/scripted_object.h"
#include "tests/client/support/thread_error.h"

namespace {

using qv::testing::TakeThreadErrorDescription;

// Builds a row with a cell for each system field column and fills just the named ones; the others
// stay empty. at() makes a position outside the row throw instead of writing past its end.
std::vector<CBstr> Row(std::map<std::u16string, std::u16string> properties) {
  std::vector<CBstr> row(qv::fields::kSystemFieldColumnCount);
  for (const auto& [column, value] : properties) row.at(qv::fields::SystemFieldColumnPosition(CBstr(column))) = CBstr(value);
  return row;
}

// The column name serves as the user label too. Every field made here belongs to BUG and can be
// filtered by.
std::vector<CBstr> Field(const char16_t* column, const char16_t* type, const char16_t* style = u"",
                         const char16_t* reference = u"") {
  return Row({{u"SF_COLUMN_NAME", column}, {u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_TYPE", type},
              {u"SF_USER_LABEL", column}, {u"SF_IS_CANFILTER", u"Y"}, {u"SF_EDIT_STYLE", style},
              {u"SF_REFERENCE_TABLE", reference}});
}

// The customization as far as groups by name go.
class GroupsCustomization final : public ICustomizationService {
 public:
  std::map<std::u16string, std::u16string> groups{{u"qa", u"QATester"}};

  HRESULT Initialize(const CRemApiLinkXPtr&) override { return S_OK; }
  HRESULT QueryDispatch(IDispatch**) override { return E_NOTIMPL; }
  HRESULT Action(const CBstr&, std::shared_ptr<ICustomizationAction>&) override { return E_NOTIMPL; }
  HRESULT User(const CBstr&, std::shared_ptr<ICustomizationUser>&) override { return E_NOTIMPL; }
  HRESULT Groups(IList**) override { return E_NOTIMPL; }
  // The group comes back as an object with its own name under "Name", whichever of key and own
  // name matched. When none matches the answer is S_FALSE, a success code, and group is not
  // written, so a caller has to look at more than FAILED.
  HRESULT GroupByName(const CBstr& name, IDispatch** group) override {
    for (const auto& [key, own] : groups) {
      if (name.EqualsNoCase(CBstr(key)) || name.EqualsNoCase(CBstr(own))) {
        VARIANT text;
        VariantInit(&text);
        CBstr(own).CopyToVariant(&text);
        *group = qv::testing::NewPropertyObject(u"Name", text);
        VariantClear(&text);
        return S_OK;
      }
    }
    return S_FALSE;
  }
  HRESULT GroupById(LONG, IDispatch**) override { return E_NOTIMPL; }
  HRESULT GroupId(IDispatch*, LONG*) override { return E_NOTIMPL; }
  HRESULT ModuleGroups(LONG, IList**) override { return E_NOTIMPL; }
  HRESULT List(LONG, IDispatch**) override { return E_NOTIMPL; }
  HRESULT Permissions(std::shared_ptr<ICustomizationPermissions>&) override { return E_NOTIMPL; }
  HRESULT Subtypes(const CBstr&, std::shared_ptr<ISubtypeCollection>&) override { return E_NOTIMPL; }
};

class ProjectFilterFieldsTest : public ::testing::Test {
 protected:
  ProjectFilterFieldsTest() {
    // Entity types come from this global table, which the filter needs to tell a list of an entity
    // table from other lists.
    InstallObjectTypeManager();
    metadata = std::make_shared<CSystemFields>(
        CRemApiLinkXPtr(), 2,
        std::vector<CSystemFields::Row>{Field(u"BG_STATUS", u"char"), Field(u"BG_RESPONSIBLE", u"char", u"UserCombo"),
                                        Field(u"BG_DETECTION_DATE", u"date"),
                                        Field(u"BG_PROJECT", u"number", u"ListCombo", u"BUG"),
                                        Field(u"BG_USER_02", u"number", u"ListCombo", u"NO_SUCH_TABLE")});
    fields = std::make_shared<ProjectFilterFields>(
        metadata, std::make_shared<GroupsCustomization>(),
        [this](CSystemFields& seen, const CBstr& column, VARIANT& value, CBstr& text) {
          // The conversion has to be handed the very metadata object the fields were made with,
          // not a copy.
          EXPECT_EQ(&seen, metadata.get());
          EXPECT_EQ(value.vt, VT_BSTR);
          converted.push_back(column.Str() + u":" + text.Str());
          // "bad" is the one refused text. Others come back in upper case, so a converted value
          // can be told from a typed one: "ann" becomes ANN.
          if (text == u"bad") return Global::MakeQvError(1305, u"not a value", GUID_NULL, GUID_NULL);
          text = CBstr(qv::text::ToUpper(text.View()));
          return S_OK;
        });
    filter.Bind(CBstr(u"BUG"), fields);
  }
  // Takes down the global table set up in the constructor, so that it does not carry over into the
  // next test.
  ~ProjectFilterFieldsTest() override { SetObjectTypeTable(nullptr); }

  // Call this after a PutFilter on the column has succeeded, as the record found is used at once.
  std::u16string Logical(const char16_t* column) { return filter.FindFilterRec(CBstr(column))->Logical().Str(); }

  std::shared_ptr<CSystemFields> metadata;
  std::shared_ptr<ProjectFilterFields> fields;
  // Filled by the conversion lambda, which captures this; the fixture therefore has to live as
  // long as fields are used.
  std::vector<std::u16string> converted;
  CBaseFilter filter;
};

TEST_F(ProjectFilterFieldsTest, ConditionsUseTheProjectsAnswers) {
  // Texts are compared as typed; user names and other values converted.
  ASSERT_EQ(filter.PutFilter(CBstr(u"bg_status"), CBstr(u"open OR fixed"), true), S_OK);
  EXPECT_EQ(Logical(u"BG_STATUS"), u"open OR fixed");
  ASSERT_EQ(filter.PutFilter(CBstr(u"BG_RESPONSIBLE"), CBstr(u"[qa] OR [qatester] OR ann"), true), S_OK);
  // "[qa]" matches the group's key and "[qatester]" its own name, so both become [QATester]. The
  // name without brackets goes through the conversion instead.
  EXPECT_EQ(Logical(u"BG_RESPONSIBLE"), u"[QATester] OR [QATester] OR ANN");
  ASSERT_EQ(filter.PutFilter(CBstr(u"BG_DETECTION_DATE"), CBstr(u"[thisweek]"), true), S_OK);
  EXPECT_EQ(Logical(u"BG_DETECTION_DATE"), u"[ThisWeek]");
  // A list of an entity table takes its values as they are; a list of
  // another table converts them.
  ASSERT_EQ(filter.PutFilter(CBstr(u"BG_PROJECT"), CBstr(u"alpha"), true), S_OK);
  EXPECT_EQ(Logical(u"BG_PROJECT"), u"alpha");
  ASSERT_EQ(filter.PutFilter(CBstr(u"BG_USER_02"), CBstr(u"beta"), true), S_OK);
  EXPECT_EQ(Logical(u"BG_USER_02"), u"BETA");
  // Just two values were converted. The status text, the bracketed groups, [ThisWeek] and the
  // entity list value "alpha" must not reach the conversion.
  EXPECT_EQ(converted, (std::vector<std::u16string>{u"BG_RESPONSIBLE:ann", u"BG_USER_02:beta"}));

  CBstr text;
  filter.get_Text(text);
  // The column is found without regard to letter case, yet the text keeps the name as it was
  // typed, bg_status.
  EXPECT_NE(text.Str().find(u"TableName:BUG,\r\nColumnName:bg_status,"), std::u16string::npos);
}

// An unknown group and an unknown column end in the filter's own condition error, 0x8004053D. A
// refused conversion keeps its own number instead: 1305 is 0x519, hence 0x80040519.
TEST_F(ProjectFilterFieldsTest, FailuresOfTheProjectAreTheFiltersErrors) {
  EXPECT_EQ(filter.PutFilter(CBstr(u"BG_RESPONSIBLE"), CBstr(u"[Managers]"), true), static_cast<HRESULT>(0x8004053D));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Invalid Value in Filter - [Managers] ");
  EXPECT_EQ(filter.PutFilter(CBstr(u"BG_USER_02"), CBstr(u"bad"), true), static_cast<HRESULT>(0x80040519));
  EXPECT_EQ(filter.PutFilter(CBstr(u"BG_UNKNOWN"), CBstr(u"x"), true), static_cast<HRESULT>(0x8004053D));
  // Without a customization service and a conversion the constructor throws, so the problem shows
  // here and not at the first condition.
  EXPECT_THROW(ProjectFilterFields(metadata, nullptr, {}), std::invalid_argument);
}

}  // namespace
