// The field services face of an entity, as extensions use it: the map as
// loaded, the checked access, and the base field read beside an entity
// class's own.
#include <gtest/gtest.h>

#include "client/framework/entity_object/field_services_object.h"
#include "platform/automation/safearray.h"
#include "platform/com/com_ptr.h"
#include "tests/client/framework/entity_object/entity_fixture.h"

namespace qv::testing {
namespace {

// An entity class that answers one column itself.
class OwnColumnEntity : public CQvBaseField {
 public:
  using CQvBaseField::CQvBaseField;
  // Only BG_STATUS, in any case, is answered here, with a fixed text that can't be mistaken for
  // the loaded "New". Any other name goes on to the base class, so the two reads of the face can
  // be told apart by one column.
  HRESULT get_Field(const CBstr& name, VARIANT* value, IDispatch* wrapper) override {
    if (!name.EqualsNoCase(u"BG_STATUS")) return CQvBaseField::get_Field(name, value, wrapper);
    VariantInit(value);
    CBstr(u"own").CopyToVariant(value);
    return S_OK;
  }
};

class FieldServicesTest : public EntityTest {
 protected:
  // The entity is built by hand because it has to be of the class above. Both field groups are
  // handed over before the face is created, so BG_USER_01 is a known name of group 1 although
  // nothing has been fetched. The id 7 comes back later as the key text.
  FieldServicesTest() {
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = 7;
    entity = std::make_shared<OwnColumnEntity>(type, services);
    entity->InitializeState(false, false, false, id, false);
    entity->SetFieldGroup(&group0, 1, 0);
    entity->SetFieldGroup(&group1, 1, 1);
    EXPECT_EQ(CreateFieldServices(entity, &face), S_OK);
  }

  // Taking the member as a pointer lets one helper read through get_Field or get_BaseField. A
  // failed call gives the text "error", which then shows up in the comparison of the caller.
  std::u16string Read(HRESULT (IQvBaseFieldServices::*member)(BSTR, VARIANT*), const char16_t* name) {
    VARIANT value;
    VariantInit(&value);
    CBstr field(name);
    if (FAILED((face.get()->*member)(field, &value))) return u"error";
    std::u16string text = CBstr::FromVariant(value);
    VariantClear(&value);
    return text;
  }

  std::shared_ptr<OwnColumnEntity> entity;
  CComPtr<IQvBaseFieldServices> face;
};

TEST_F(FieldServicesTest, TheMapAsLoadedIsReadWithoutFetching) {
  struct Case {
    const char16_t* name;
    LONG state;
    LONG group;
  };
  // BG_USER_01 is known but not loaded; BG_NONE unknown.
  face->ApplyRecord(CBstr(u"{BG_STATUS:New}"));
  // State 1 is a loaded field, 0 a known one without a value and -1 an unknown name. The
  // lower-case bg_status must find the value that the record stored under BG_STATUS.
  const Case cases[] = {{u"bg_status", 1, 0}, {u"BG_USER_01", 0, 1}, {u"BG_NONE", -1, 0}};
  for (const Case& c : cases) {
    BSTR value = nullptr;
    LONG group = 0;
    // No case expects 9, so a call that leaves the state unwritten fails the comparison.
    LONG state = 9;
    ASSERT_EQ(face->GetValueAndGroup(CBstr(c.name), &value, &group, &state), S_OK);
    EXPECT_EQ(state, c.state);
    // An unknown name has no group to compare; the 0 in its row is only a filler.
    if (c.state >= 0) {
      EXPECT_EQ(group, c.group);
    }
    SysFreeString(value);
  }
  BSTR value = nullptr;
  // A known field that isn't loaded gives S_FALSE instead of causing a fetch, which the load count
  // of 0 at the end confirms.
  EXPECT_EQ(face->GetValue(CBstr(u"BG_USER_01"), &value), S_FALSE);
  SysFreeString(value);
  EXPECT_EQ(face->GetValue(CBstr(u"BG_STATUS"), &value), S_OK);
  EXPECT_EQ(CBstr(value).Str(), u"New");
  SysFreeString(value);
  EXPECT_EQ(services.loads, 0);
}

TEST_F(FieldServicesTest, TheEntityClassesReadAndTheBaseReadDiffer) {
  // The override answers get_Field, while get_BaseField passes it by and gives the server's text.
  // BG_SUMMARY isn't overridden, so get_Field reaches the base for it.
  EXPECT_EQ(Read(&IQvBaseFieldServices::get_Field, u"BG_STATUS"), u"own");
  EXPECT_EQ(Read(&IQvBaseFieldServices::get_BaseField, u"BG_STATUS"), u"New");
  EXPECT_EQ(Read(&IQvBaseFieldServices::get_Field, u"BG_SUMMARY"), u"Crash");
}

TEST_F(FieldServicesTest, ModifiedFieldsComeAsRowsOfNameAndValue) {
  ASSERT_EQ(face->PutFieldString(CBstr(u"BG_SUMMARY"), CBstr(u"Hang")), S_OK);
  ASSERT_EQ(face->PutFieldLong(CBstr(u"BG_SMALL"), 43), S_OK);
  VARIANT_BOOL modified = VARIANT_FALSE;
  face->IsModified(CBstr(u"BG_SUMMARY"), &modified);
  EXPECT_EQ(modified, VARIANT_TRUE);

  SAFEARRAY* rows = nullptr;
  ASSERT_EQ(face->GetModifiedFields(&rows), S_OK);
  // Both bounds start at -1, so if they couldn't be read the loop would not run and the
  // comparisons would fail.
  LONG lastRow = -1;
  LONG lastColumn = -1;
  SafeArrayGetUBound(rows, 1, &lastRow);
  SafeArrayGetUBound(rows, 2, &lastColumn);
  EXPECT_EQ(lastColumn, 1);
  // A map makes the comparison independent of the order in which the rows come.
  std::map<std::u16string, std::u16string> seen;
  for (LONG row = 0; row <= lastRow; ++row) {
    BSTR name = nullptr;
    BSTR value = nullptr;
    // The first index is the row and the second the column: 0 holds the name, 1 the value.
    // SafeArrayGetElement hands out copies of the strings, so each is freed here apart from the
    // array.
    LONG at[2] = {row, 0};
    SafeArrayGetElement(rows, at, &name);
    at[1] = 1;
    SafeArrayGetElement(rows, at, &value);
    seen[CBstr(name).Str()] = CBstr(value).Str();
    SysFreeString(name);
    SysFreeString(value);
  }
  SafeArrayDestroy(rows);
  EXPECT_EQ(seen, (std::map<std::u16string, std::u16string>{{u"BG_SUMMARY", u"Hang"}, {u"BG_SMALL", u"43"}}));

  // What the server confirmed is no longer a change; a loaded value is none.
  face->ClearFieldModified(CBstr(u"BG_SUMMARY"));
  // The loaded 44 replaces the 43 put above and takes its modified mark away. With BG_SUMMARY
  // cleared too, no change is left.
  face->SetLoadedFieldValue(CBstr(u"BG_SMALL"), CBstr(u"44"));
  EXPECT_FALSE(entity->AnyModified());
  LONG small = 0;
  EXPECT_EQ(face->GetFieldLong(CBstr(u"BG_SMALL"), &small), S_OK);
  EXPECT_EQ(small, 44);
  BSTR key = nullptr;
  ASSERT_EQ(face->GetKeyText(&key), S_OK);
  EXPECT_EQ(CBstr(key).Str(), u"7");
  SysFreeString(key);
}

}  // namespace
}  // namespace qv::testing
