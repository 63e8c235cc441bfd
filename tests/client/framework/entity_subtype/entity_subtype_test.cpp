// The subtype of an entity table as clients reach it late-bound: its
// fields are the table's fields that the customization lists for it or
// that belong to every subtype, found by their exact name; id, name and
// attributes are the customization's.
#include <gtest/gtest.h>

#include <functional>

#include <map>
#include <string>
#include <vector>

#include "client/framework/entity_subtype/entity_subtype.h"
#include "client/framework/field_object/qv_field.h"
#include "platform/com/dispatch_driver.h"
#include "tests/client/framework/field_values/field_values_fixture.h"
#include "tests/client/support/factory_object.h"
#include "tests/client/support/scripted_object.h"
#include "tests/client/support/variant_args.h"

namespace {

using qv::testing::Field;
using qv::testing::ObjectArg;
using qv::testing::ScriptedObject;
using qv::testing::Text;
using qv::testing::ValuesSession;

// The low word 0x13EC is decimal 5100. Late-bound callers do not get this code as the call's
// HRESULT: they see DISP_E_EXCEPTION and find it in the error's scode.
constexpr HRESULT kNoSuchField = 0x800413EC;  // 5100

// The customization's description of one subtype: the typed fields it
// lists answer their customization field, which answers its column.
class FakeCustomizationSubtype : public CComObjectRootEx<CComMultiThreadModel>,
                                 public IDispatchImpl<ICustomizationSubtype> {
 public:
  QV_INTERFACE_MAP_BEGIN(FakeCustomizationSubtype)
    QV_INTERFACE(ICustomizationSubtype)
    QV_INTERFACE_AS(IDispatch, ICustomizationSubtype)
  QV_INTERFACE_MAP_END()

  std::u16string id;
  std::u16string name;
  std::vector<std::u16string> columns;
  std::map<std::u16string, std::u16string> attributes;  // by id
  // A failing value is returned by get_Fields before it makes a list. It can be set after the
  // subtype has been initialised, because the fields are only asked for when a call first needs
  // them.
  HRESULT fieldsResult = S_OK;

  HRESULT get_ID(BSTR* pVal) override { return TextOut(CBstr(id), pVal); }
  HRESULT get_Name(BSTR* pVal) override { return TextOut(CBstr(name), pVal); }
  // Builds a new list from columns on each call. A column's name sits two steps down: the list
  // item answers Field, and that object answers ColumnName.
  HRESULT get_Fields(IList** pVal) override {
    if (FAILED(fieldsResult)) return fieldsResult;
    HRESULT hr = CVariantList::CreateList(pVal);
    for (const std::u16string& column : columns) {
      CComPtr<ScriptedObject> field(new ScriptedObject());
      field->members[u"ColumnName"] = [column](const std::vector<VARIANT>&, VARIANT* result) {
        *result = Text(column.c_str());
        return S_OK;
      };
      CComPtr<ScriptedObject> typedField(new ScriptedObject());
      // The lambda copies the smart pointer, so the inner field object lives on with the typed
      // field after this loop pass ends.
      typedField->members[u"Field"] = [field](const std::vector<VARIANT>&, VARIANT* result) {
        *result = ObjectArg(field.get());
        return S_OK;
      };
      VARIANT item = ObjectArg(typedField.get());
      hr = (*pVal)->Add(item);
      VariantClear(&item);
    }
    return hr;
  }
  HRESULT GetField(BSTR, IDispatch**) override { return E_NOTIMPL; }
  HRESULT GetEntitySubtype(IDispatch**) override { return E_NOTIMPL; }
  HRESULT GetAttributeValue(BSTR attribute, VARIANT* pVal) override {
    const auto found = attributes.find(CBstr(attribute).Str());
    // An unknown id is no failure: S_FALSE is a success code, and pVal stays as the caller passed
    // it.
    if (found == attributes.end()) return S_FALSE;
    *pVal = Text(found->second.c_str());
    return S_OK;
  }
  HRESULT GetAttributeValueByName(BSTR, VARIANT*) override { return E_NOTIMPL; }

  ~FakeCustomizationSubtype() {
    // What the real subtype owes the object it made.
    if (made) made->DetachSubtype();
  }
  // Null until Subtype() fills it. It is a counted reference, and members are destroyed only after
  // the destructor's body, so the subtype is still alive when DetachSubtype is called on it.
  CComPtr<_IEntitySubtypeInternal> made;
};

// The test factory: its fields are the metadata's field list of TEST.
class FieldsFactory final : public qv::testing::FactoryObject {
 public:
  explicit FieldsFactory(ValuesSession& session) : session_(session) {}
  HRESULT get_Fields(IList** list) override {
    // The hook runs before the failure check, so it also sees the attempts that are about to fail.
    if (onFields) onFields();
    if (fieldsFailures > 0) {
      --fieldsFailures;
      return E_ACCESSDENIED;
    }
    return session_.Metadata()->CreateFieldsList(CBstr(u"TEST"), list, session_.link);
  }
  HRESULT InitializeFactoryEx(VARIANT) override { return S_OK; }

  // How many of the next calls fail; each failure counts it down by one. It is static because the
  // registered creator makes the factories, so a test has no instance to set it on.
  static inline int fieldsFailures = 0;
  // Called as the factory is asked for its fields.
  static inline std::function<void()> onFields;

 private:
  ValuesSession& session_;
};

class EntitySubtypeTest : public ::testing::Test {
 protected:
  EntitySubtypeTest() {
    InstallFieldObjectCreator();
    // The order of the rows is the order the tests expect in a subtype's field list. TS_NAME and
    // TS_STATUS belong to every subtype, and the lower-case y of TS_STATUS counts the same as Y.
    session.customization->rows = {
        Field(u"TS_NAME", u"TEST", {{u"SF_IS_CROSS_SUBTYPE", u"Y"}}),
        Field(u"TS_STEPS", u"TEST"),
        Field(u"TS_OWNER", u"TEST"),
        Field(u"TS_STATUS", u"TEST", {{u"SF_IS_CROSS_SUBTYPE", u"y"}}),
    };
    FieldsFactory::fieldsFailures = 0;
    RegisterFactoryCreator(u"CTestFactory", [this](const EntityTypeInfo*, IUnknown** out) {
      *out = static_cast<IBaseFactory3*>(new FieldsFactory(session));
      (*out)->AddRef();
      return S_OK;
    });
  }

  // A subtype object bound to a customization subtype listing the columns.
  CComPtr<IDispatch> Subtype(std::vector<std::u16string> columns, const char16_t* id = u"ks.nb.test.MANUAL") {
    CComObject<FakeCustomizationSubtype>* described = nullptr;
    EXPECT_EQ(CComObject<FakeCustomizationSubtype>::CreateInstance(&described), S_OK);
    // CreateInstance gives an object that nobody has counted yet, so this pointer takes the first
    // reference before the object is used further.
    CComPtr<ICustomizationSubtype> held(described);
    described->id = id;
    described->name = u"Manual";
    described->columns = std::move(columns);
    described->attributes[u"7"] = u"seven";
    customizationSubtypes.push_back(held);

    CComPtr<IEntitySubtype> subtype;
    EXPECT_EQ(CEntitySubtype::Create(&subtype), S_OK);
    subtype->QueryInterface(_IEntitySubtypeInternal::kIid, reinterpret_cast<void**>(&described->made));
    VARIANT link;
    VariantInit(&link);
    // The variant is only a carrier for an address: byref points at the session's link object, not
    // at a character, and Initialize checks that the value is a reference.
    link.vt = VT_BYREF | VT_I1;
    link.byref = &session.link;
    EXPECT_EQ(described->made->Initialize(link, CBstr(u"TEST"), held.get()), S_OK);
    CComPtr<IDispatch> dispatch;
    subtype->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    return dispatch;
  }

  // Walks the collection the way a script would, by name through IDispatch. If Fields does not
  // answer an object, the result is an empty list.
  static std::vector<std::u16string> FieldNames(IDispatch* subtype) {
    std::vector<std::u16string> names;
    VARIANT fields;
    VariantInit(&fields);
    EXPECT_EQ(qv::com::GetProperty(subtype, u"Fields", &fields), S_OK);
    if (fields.vt != VT_DISPATCH) return names;
    VARIANT count;
    VariantInit(&count);
    qv::com::GetProperty(fields.pdispVal, u"Count", &count);
    // Item counts from 1, so the last valid index is Count itself.
    for (LONG i = 1; i <= count.lVal; ++i) {
      VARIANT item;
      VariantInit(&item);
      const VARIANT index = qv::testing::Long(i);
      qv::com::GetProperty(fields.pdispVal, u"Item", &item, std::span<const VARIANT>(&index, 1));
      VARIANT name;
      VariantInit(&name);
      qv::com::GetProperty(item.pdispVal, u"Name", &name);
      names.push_back(CBstr(name).Str());
      VariantClear(&name);
      VariantClear(&item);
    }
    VariantClear(&fields);
    return names;
  }

  // Calls a method that takes one text. The argument is released here, while the result is the
  // caller's to clear; error, if given, receives the scode and description of a raised exception.
  static HRESULT Call(IDispatch* subtype, const char16_t* member, const char16_t* argument, VARIANT* result,
                      qv::com::DispatchError* error = nullptr) {
    VARIANT text = Text(argument);
    const HRESULT hr = qv::com::CallMethod(subtype, member, std::span<const VARIANT>(&text, 1), result, {}, error);
    VariantClear(&text);
    return hr;
  }

  // Members go in reverse order, so the customization subtypes are destroyed, and detach their
  // objects, while the session and its link still exist.
  ValuesSession session;
  std::vector<CComPtr<ICustomizationSubtype>> customizationSubtypes;
};

TEST_F(EntitySubtypeTest, TheFieldsAreTheListedAndTheCrossSubtypeOnesInTheTablesOrder) {
  // TS_GHOST is listed but the table has no such field.
  const CComPtr<IDispatch> manual = Subtype({u"TS_OWNER", u"TS_GHOST"});
  // Of the table's NAME, STEPS, OWNER and STATUS, OWNER is in because it is listed, NAME and
  // STATUS because they are cross-subtype. STEPS is neither, and GHOST adds nothing and causes no
  // error.
  EXPECT_EQ(FieldNames(manual.get()), (std::vector<std::u16string>{u"TS_NAME", u"TS_OWNER", u"TS_STATUS"}));
  const CComPtr<IDispatch> flow = Subtype({u"TS_STEPS"}, u"ks.nb.test.FLOW");
  EXPECT_EQ(FieldNames(flow.get()), (std::vector<std::u16string>{u"TS_NAME", u"TS_STEPS", u"TS_STATUS"}));

  // A field of the subtype is a field object of its own with the table's
  // name and type.
  VARIANT field;
  VariantInit(&field);
  ASSERT_EQ(Call(manual.get(), u"GetField", u"TS_OWNER", &field), S_OK);
  ASSERT_EQ(field.vt, VT_DISPATCH);
  VARIANT name;
  VariantInit(&name);
  ASSERT_EQ(qv::com::GetProperty(field.pdispVal, u"Name", &name), S_OK);
  EXPECT_EQ(CBstr(name).Str(), u"TS_OWNER");
  VariantClear(&name);
  VariantClear(&field);
}

TEST_F(EntitySubtypeTest, FieldNamesAreComparedExactly) {
  const CComPtr<IDispatch> manual = Subtype({u"TS_OWNER"});
  // TS_NAME is relevant without being listed. TS_STEPS is in the table but neither listed nor
  // cross-subtype, so it is treated like a name that does not exist.
  const struct {
    const char16_t* name;
    bool relevant;
  } cases[] = {{u"TS_OWNER", true}, {u"TS_NAME", true}, {u"ts_owner", false}, {u"TS_STEPS", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(CBstr(c.name).Str().size());
    VARIANT answer;
    VariantInit(&answer);
    // Asking about a field that is not relevant succeeds with a false answer; only GetField turns
    // the same name into an error.
    ASSERT_EQ(Call(manual.get(), u"IsFieldRelevantToSubtype", c.name, &answer), S_OK);
    EXPECT_EQ(answer.boolVal != VARIANT_FALSE, c.relevant);
    VARIANT field;
    VariantInit(&field);
    qv::com::DispatchError error;
    const HRESULT hr = Call(manual.get(), u"GetField", c.name, &field, &error);
    if (c.relevant) {
      EXPECT_EQ(hr, S_OK);
    } else {
      EXPECT_EQ(hr, DISP_E_EXCEPTION);
      EXPECT_EQ(error.scode, kNoSuchField);
      EXPECT_EQ(error.description, u"The specified field does not exist.");
    }
    VariantClear(&field);
  }
}

TEST_F(EntitySubtypeTest, IdNameAndAttributesAreTheCustomizations) {
  const CComPtr<IDispatch> manual = Subtype({});
  const struct {
    const char16_t* member;
    const char16_t* argument;
    HRESULT hr;
    const char16_t* expected;
  } cases[] = {
      {u"ID", nullptr, S_OK, u"ks.nb.test.MANUAL"},
      {u"Name", nullptr, S_OK, u"Manual"},
      {u"GetAttributeValue", u"7", S_OK, u"seven"},
      {u"GetAttributeValue", u"8", S_FALSE, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CBstr(c.member).Str().size());
    VARIANT value;
    VariantInit(&value);
    // A null argument in the table means the member is read as a property; otherwise it is called
    // as a method with that text.
    const HRESULT hr = c.argument ? Call(manual.get(), c.member, c.argument, &value)
                                  : qv::com::GetProperty(manual.get(), c.member, &value);
    EXPECT_EQ(hr, c.hr);
    EXPECT_EQ(CBstr(value).Str(), c.expected);
    VariantClear(&value);
  }
}

TEST_F(EntitySubtypeTest, WithoutACustomizationSubtypeItsAnswersFail) {
  CComPtr<IEntitySubtype> never;
  ASSERT_EQ(CEntitySubtype::Create(&never), S_OK);
  BSTR id = nullptr;
  // This object was never initialised, so it has nothing to ask; the out pointer is still null
  // afterwards.
  EXPECT_EQ(never->get_ID(&id), E_FAIL);
  EXPECT_EQ(id, nullptr);

  // Once the customization subtype that made it is gone, the object it
  // handed out answers as an unbound one instead of reaching for it.
  CComPtr<IDispatch> orphan = Subtype({});
  // Drops the last reference to the customization subtype, whose destructor detaches the object.
  // The orphan itself survives through the reference held here.
  customizationSubtypes.clear();
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(qv::com::GetProperty(orphan.get(), u"Name", &value), E_FAIL);
  EXPECT_EQ(Call(orphan.get(), u"GetAttributeValue", u"7", &value), E_FAIL);
}

TEST_F(EntitySubtypeTest, InitializeNeedsALinkReferenceAndACustomizationSubtype) {
  CComPtr<IEntitySubtype> subtype;
  ASSERT_EQ(CEntitySubtype::Create(&subtype), S_OK);
  CComPtr<_IEntitySubtypeInternal> internal;
  ASSERT_EQ(subtype->QueryInterface(_IEntitySubtypeInternal::kIid, reinterpret_cast<void**>(&internal)), S_OK);
  VARIANT byValue;
  VariantInit(&byValue);
  byValue.vt = VT_I4;
  VARIANT byReference;
  VariantInit(&byReference);
  byReference.vt = VT_BYREF | VT_I1;
  byReference.byref = &session.link;
  CComPtr<ScriptedObject> notASubtype(new ScriptedObject());
  // Both arguments are wrong here, and E_POINTER rather than E_NOINTERFACE shows that the link is
  // checked before the customization subtype is queried.
  EXPECT_EQ(internal->Initialize(byValue, CBstr(u"TEST"), notASubtype.get()), E_POINTER);
  EXPECT_EQ(internal->Initialize(byReference, CBstr(u"TEST"), nullptr), E_POINTER);
  EXPECT_EQ(internal->Initialize(byReference, CBstr(u"TEST"), notASubtype.get()), E_NOINTERFACE);
  BSTR id = nullptr;
  // The refused calls have left the object unbound.
  EXPECT_EQ(subtype->get_ID(&id), E_FAIL);
}

// The factory's lock comes after the subtype's only while the subtype does
// not wait for it: the subtype lets its lock go while it asks the factory,
// so a thread holding an entity's lock may still ask the subtype while
// another one builds it.
TEST_F(EntitySubtypeTest, TheFactoryIsAskedWithTheSubtypesLockLetGo) {
  const CComPtr<IDispatch> manual = Subtype({u"TS_OWNER"});
  CComPtr<IEntitySubtype> face;
  ASSERT_EQ(manual->QueryInterface(IEntitySubtype::kIid, reinterpret_cast<void**>(&face)), S_OK);
  // The lock query is a member of the class, not of the interface, hence the cast down to the
  // implementation.
  const auto* object = static_cast<CEntitySubtype*>(face.get());
  int asked = 0;
  int underLock = 0;
  // Runs inside the factory's get_Fields, on the thread that asked the subtype, so a lock still
  // held by the subtype would show up here as this thread's.
  FieldsFactory::onFields = [&] {
    ++asked;
    if (object->LockHeldByThisThread()) ++underLock;
  };
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(Call(manual.get(), u"IsFieldRelevantToSubtype", u"TS_OWNER", &value), S_OK);
  EXPECT_EQ(value.vt, VT_BOOL);
  EXPECT_EQ(value.boolVal, VARIANT_TRUE);
  EXPECT_EQ(FieldNames(manual.get()), (std::vector<std::u16string>{u"TS_NAME", u"TS_OWNER", u"TS_STATUS"}));
  // The hook refers to this test's locals and is static, so it must go before they do. The checks
  // above are EXPECT, which do not return early and skip this.
  FieldsFactory::onFields = nullptr;
  // Two calls needed the fields but the factory was asked once: the first call built them and the
  // second used the result.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(underLock, 0);
}

TEST_F(EntitySubtypeTest, AFailedBuildIsTriedAgainByTheNextCall) {
  const CComPtr<IDispatch> manual = Subtype({u"TS_OWNER"});
  // The first call uses up the single failure and passes its code on; the second finds the count
  // at 0 and builds the fields, so a failure is not remembered.
  FieldsFactory::fieldsFailures = 1;
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(Call(manual.get(), u"IsFieldRelevantToSubtype", u"TS_OWNER", &value), E_ACCESSDENIED);
  EXPECT_EQ(FieldNames(manual.get()), (std::vector<std::u16string>{u"TS_NAME", u"TS_OWNER", u"TS_STATUS"}));

  // The customization's failure to list its fields is the answer too.
  const CComPtr<IDispatch> other = Subtype({u"TS_STEPS"});
  // The last entry is the one Subtype() just added, the one behind other. TS_NAME is cross-subtype
  // and would be found without the list, yet the call fails because the whole build does.
  static_cast<FakeCustomizationSubtype*>(customizationSubtypes.back().get())->fieldsResult = E_OUTOFMEMORY;
  EXPECT_EQ(Call(other.get(), u"GetField", u"TS_NAME", &value), E_OUTOFMEMORY);
}

}  // namespace
