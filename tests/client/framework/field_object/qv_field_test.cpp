// The field object: its name, type and property object, and the check of
// a value for the field of an entity, with the entity's own required flag
// and root.
#include <gtest/gtest.h>

#include <map>

#include "client/framework/field_object/qv_field.h"
#include "client/framework/fields/field_object_creator.h"
#include "client/idl/entity_base.h"
#include "tests/client/framework/field_values/field_values_fixture.h"
#include "tests/client/support/scripted_object.h"

namespace {

using qv::testing::Field;
using qv::testing::TakeThreadErrorDescription;
using qv::testing::Text;
using qv::testing::ValuesSession;

// The low word of the code carries the product's error number: 0x051B is 5 * 256 + 27.
constexpr HRESULT kRequired = 0x8004051B;   // 1307
using qv::testing::kNotInList;

// An entity as far as its field overrides go.
class OverridingEntity final : public qv::testing::ScriptedDispatch<_IBaseField> {
 public:
  // Overrides by field name, which a test may change between checks. A name missing from the
  // required map reads as false, and one missing from the roots map has no root of its own.
  std::map<std::u16string, bool> required;
  std::map<std::u16string, LONG> roots;
  // Any failure code set here is returned for the required flag alone; the root question is still
  // answered.
  HRESULT failWith = S_OK;

  HRESULT _GetRequired_(BSTR name, VARIANT_BOOL* flag) override {
    // Returns before the flag is written, so the caller gets an error and no value to fall back
    // on.
    if (FAILED(failWith)) return failWith;
    *flag = required[CBstr(name).Str()] ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT _GetRoot_(BSTR name, IDispatch** root) override {
    *root = nullptr;
    // A name without an override keeps the null root and still returns S_OK, which leaves the
    // field to its own root. Looking it up with find avoids creating an entry with root 0.
    const auto found = roots.find(CBstr(name).Str());
    if (found != roots.end()) {
      VARIANT id;
      id.vt = VT_I4;
      id.lVal = found->second;
      *root = qv::testing::NewPropertyObject(u"NodeID", id);
    }
    return S_OK;
  }
  // The rest of the entity's face plays no part in the field's checks.
  HRESULT _SetRequired_(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT _RestoreRequired_(BSTR) override { return E_NOTIMPL; }
  HRESULT _SetRoot_(BSTR, IDispatch*) override { return E_NOTIMPL; }
  HRESULT _RestoreRoot_(BSTR) override { return E_NOTIMPL; }
  HRESULT _put_Field(BSTR, VARIANT, VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT _VerifyPutField(BSTR, VARIANT) override { return E_NOTIMPL; }
  HRESULT _VerifyPutFieldWithErrorOnFail(BSTR, VARIANT, LONG*) override { return E_NOTIMPL; }
  HRESULT _IsFieldModified(BSTR, VARIANT_BOOL*, VARIANT*) override { return E_NOTIMPL; }
  HRESULT _UndoField(BSTR) override { return E_NOTIMPL; }
  HRESULT _SetNeighborhood_(VARIANT, LONG) override { return E_NOTIMPL; }
  HRESULT _GetEntityOwner(IBaseField*, BSTR*) override { return E_NOTIMPL; }
  HRESULT _VerifyRemoveItem(IBaseField*, BSTR) override { return E_NOTIMPL; }

};

class QvFieldTest : public ::testing::Test {
 protected:
  // BG_STATUS is verified against list 40, which holds New and Open. List 41 belongs to no field
  // and is there for an entity to name as its root. BG_SUMMARY has neither a list nor a required
  // flag, so any limit on it must come from the entity.
  QvFieldTest() {
    session.customization->rows = {
        Field(u"BG_STATUS", u"BUG", {{u"SF_USER_LABEL", u"Status"}, {u"SF_IS_VERIFY", u"Y"}, {u"SF_ROOT_ID", u"40"}}),
        Field(u"BG_SUMMARY", u"BUG", {}),
    };
    session.values->AddList(40, {u"New", u"Open"});
    session.values->AddList(41, {u"Fixed"});
    InstallFieldObjectCreator();
  }
  // The creator is installed through a free function and so outlives the fixture unless it is
  // reset. Clearing it here keeps it from reaching tests that run later.
  ~QvFieldTest() override { SetFieldObjectCreator({}); }

  // The interface is queried before Initialize so that a reference already holds the new object,
  // which starts with a count of zero. Failures are reported with EXPECT since the method has to
  // return a value.
  CComPtr<IQvField> Make(const char16_t* name, LONG type = 3) {
    CComObject<CQvField>* made = nullptr;
    CComObject<CQvField>::CreateInstance(&made);
    CComPtr<IQvField> field;
    made->QueryInterface(IID_IQvField, reinterpret_cast<void**>(&field));
    EXPECT_EQ(made->Initialize(session.link, CBstr(name), type, false), S_OK);
    return field;
  }
  // Hands back the bare result of IsValidValue and frees the text, whatever the outcome. The
  // entity may be null.
  HRESULT Check(IQvField* field, const char16_t* text, IDispatch* entity) {
    VARIANT value = Text(text);
    const HRESULT hr = field->IsValidValue(value, entity);
    VariantClear(&value);
    return hr;
  }

  ValuesSession session;
};

TEST_F(QvFieldTest, NameTypeAndProperty) {
  // The spaces around the name are trimmed, both in the name reported below and for finding the
  // metadata that gives the label "Status".
  const CComPtr<IQvField> field = Make(u"  BG_STATUS  ", 8);
  BSTR name = nullptr;
  ASSERT_EQ(field->get_Name(&name), S_OK);
  EXPECT_EQ(CBstr(name, false).Str(), u"BG_STATUS");
  LONG type = 0;
  ASSERT_EQ(field->get_Type(&type), S_OK);
  EXPECT_EQ(type, 8);
  CComPtr<IDispatch> property;
  ASSERT_EQ(field->get_Property(&property), S_OK);
  CComPtr<IFieldProperty> metadata;
  ASSERT_EQ(property->QueryInterface(IID_IFieldProperty, reinterpret_cast<void**>(&metadata)), S_OK);
  BSTR label = nullptr;
  metadata->get_UserLabel(&label);
  EXPECT_EQ(CBstr(label, false).Str(), u"Status");
  EXPECT_EQ(field->get_Name(nullptr), E_POINTER);

  // A copy made from another field object.
  CComPtr<IQvField> copy;
  // The source here is a field object where Make passes a name; the copy must take over both its
  // name and its type 8.
  ASSERT_EQ(CreateFieldObject(session.link, field.get(), &copy), S_OK);
  copy->get_Name(&name);
  EXPECT_EQ(CBstr(name, false).Str(), u"BG_STATUS");
  copy->get_Type(&type);
  EXPECT_EQ(type, 8);
}

TEST_F(QvFieldTest, AFieldNeedsAnOpenProject) {
  CComObject<CQvField>* made = nullptr;
  CComObject<CQvField>::CreateInstance(&made);
  CComPtr<IQvField> held;
  made->QueryInterface(IID_IQvField, reinterpret_cast<void**>(&held));
  // The link gets a context but is never connected. The refusal comes from Initialize, not from
  // creating the object, and the reference in held keeps the object alive after it.
  CRemApiLinkXPtr unconnected;
  unconnected.NewContext();
  EXPECT_EQ(made->Initialize(unconnected, CBstr(u"BG_STATUS"), 3, false), 0x800403FD);
  EXPECT_EQ(TakeThreadErrorDescription(), u"Project is not connected.");
}

TEST_F(QvFieldTest, ValuesAreCheckedWithTheEntitysOverrides) {
  const CComPtr<IQvField> summary = Make(u"BG_SUMMARY");
  CComPtr<OverridingEntity> entity(new OverridingEntity());
  // The metadata of BG_SUMMARY does not require a value, so the refusal of an empty text can come
  // from the entity alone.
  entity->required[u"BG_SUMMARY"] = true;
  EXPECT_EQ(Check(summary.get(), u"", entity.get()), kRequired);
  EXPECT_EQ(TakeThreadErrorDescription(), u"Required field cannot be empty or contain only spaces.");
  EXPECT_EQ(Check(summary.get(), u"text", entity.get()), S_OK);
  // The same field and entity now accept the empty text: the flag is asked at each check and not
  // remembered by the field.
  entity->required[u"BG_SUMMARY"] = false;
  EXPECT_EQ(Check(summary.get(), u"", entity.get()), S_OK);
  // An entity without the face, or one that cannot answer, is checked as
  // not required with the field's own root.
  entity->required[u"BG_SUMMARY"] = true;
  entity->failWith = E_UNEXPECTED;
  EXPECT_EQ(Check(summary.get(), u"", entity.get()), S_OK);
  EXPECT_EQ(Check(summary.get(), u"", nullptr), S_OK);

  const CComPtr<IQvField> status = Make(u"BG_STATUS");
  entity->failWith = S_OK;
  EXPECT_EQ(Check(status.get(), u"Open", entity.get()), S_OK);
  EXPECT_EQ(Check(status.get(), u"Fixed", entity.get()), kNotInList);
  // The entity's root replaces the field's own and does not extend it: Fixed from list 41 becomes
  // valid, and Open from list 40, accepted a moment ago, is refused.
  entity->roots[u"BG_STATUS"] = 41;
  EXPECT_EQ(Check(status.get(), u"Fixed", entity.get()), S_OK);
  EXPECT_EQ(Check(status.get(), u"Open", entity.get()), kNotInList);
}

TEST_F(QvFieldTest, TheFieldsOfAListCheckWithTheirMetadata) {
  const auto fields = session.Metadata();
  ASSERT_TRUE(fields);
  CComPtr<IList> list;
  ASSERT_EQ(fields->CreateFieldsList(CBstr(u"BUG"), &list, session.link), S_OK);
  LONG count = 0;
  list->get_Count(&count);
  ASSERT_EQ(count, 2);
  VARIANT item;
  VariantInit(&item);
  // Items are counted from 1, and the first is BG_STATUS, the first row of the fixture. Its list
  // is what refuses "Gone" below, with no entity given.
  list->get_Item(1, &item);
  CComPtr<IQvField> field;
  // The query takes its own reference on the field, so it must come before VariantClear releases
  // the one held by the variant.
  ASSERT_EQ(item.pdispVal->QueryInterface(IID_IQvField, reinterpret_cast<void**>(&field)), S_OK);
  VariantClear(&item);
  EXPECT_EQ(Check(field.get(), u"New", nullptr), S_OK);
  EXPECT_EQ(Check(field.get(), u"Gone", nullptr), kNotInList);
}

}  // namespace
