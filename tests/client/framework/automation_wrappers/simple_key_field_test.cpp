// The automation object of an entity built on the wrapper template, over
// the real entity object and fake services: what late-bound clients reach
// in which face, the members handed to the entity, attaching the entity,
// and out values cleared before the entity runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/framework/automation_wrappers/attach_entity.h"
#include "client/framework/automation_wrappers/entity_faces.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "platform/com/dispatch_driver.h"
#include "tests/client/framework/automation_wrappers/faces.h"
#include "tests/client/framework/automation_wrappers/wrapper_fixture.h"
#include "tests/client/support/traced_methods.h"

namespace qv::testing {
namespace {

// Tests two small COM automation classes, each a wrapper over an entity, through IDispatch by name
// and through their typed interfaces. The fixture makes one entity, creates a CTestDefect and
// attaches the entity to it, which must happen before a call can reach the entity. Reads and puts
// then pass from wrapper to entity to the fake services, and tests steer the outcome by setting
// members of `services` such as serverResult, vetoGet or locked. Column values and pending changes
// live in the entity, so two wrappers attached to it see each other's changes.
constexpr CLSID kTestDefectClsid = GuidFrom("7C3B2E0A-61D4-4F8B-9A25-3E1D6C0B7F11");
constexpr CLSID kTestBugClsid = GuidFrom("7C3B2E0A-61D4-4F8B-9A25-3E1D6C0B7F12");

// A defect-like class: its own face with one text column, then the mail,
// subtype and text faces; its summary names it.
class CTestDefect : public CQvSimpleKeyField<CTestDefect, CQvBaseField, ITestEntity, &kTestDefectClsid>,
                    public CMailableEntityFace<CTestDefect>,
                    public CSubtypedEntityFace<CTestDefect>,
                    public CStringRepresentationFace<CTestDefect> {
  using Base = CQvSimpleKeyField<CTestDefect, CQvBaseField, ITestEntity, &kTestDefectClsid>;

 public:
  // The map serves QueryInterface, while the constructor's registrations serve lookup by name, so
  // a new dual face needs an entry in both.
  QV_INTERFACE_MAP_BEGIN(CTestDefect)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE(IMailableEntity)
    QV_INTERFACE(ISubtypedEntity)
    QV_INTERFACE(IStringRepresentation)
  QV_INTERFACE_MAP_END()

  CTestDefect() {
    // The base constructor has already taken places 0 to 3, so mail gets 4, subtype 5 and text 6.
    // The place is the high half of a late-bound id: EntitySubtype is (5 << 16) + 1 = 327681, and
    // reordering these calls would change such ids.
    RegisterDualFace(static_cast<CMailableEntityFace<CTestDefect>*>(this));
    RegisterDualFace(static_cast<CSubtypedEntityFace<CTestDefect>*>(this));
    RegisterDualFace(static_cast<CStringRepresentationFace<CTestDefect>*>(this));
  }
  // ToString answers with this column's value. The function-local static gives the returned
  // reference a string that outlives the call.
  static const CBstr& NameColumn() {
    static const CBstr column(u"BG_SUMMARY");
    return column;
  }
  // Status is a named way to the same column that Field reads with the index BG_STATUS, so both
  // give the same text.
  HRESULT get_Status(BSTR* pVal) override { return GetTextProperty("get_Status", u"BG_STATUS", pVal); }
  HRESULT put_Status(BSTR newVal) override { return PutTextProperty("put_Status", u"BG_STATUS", newVal); }
};

// A class whose entities are of a class of their own.
class CBugEntity : public CQvBaseField {
 public:
  using CQvBaseField::CQvBaseField;
};
// Naming CBugEntity as the entity class makes attaching stricter: a plain CQvBaseField is refused
// with E_INVALIDARG.
class CTestBug : public CQvSimpleKeyField<CTestBug, CBugEntity, ITestEntity, &kTestBugClsid> {
 public:
  HRESULT get_Status(BSTR* pVal) override { return GetTextProperty("get_Status", u"BG_STATUS", pVal); }
  HRESULT put_Status(BSTR newVal) override { return PutTextProperty("put_Status", u"BG_STATUS", newVal); }
};

class WrapperTest : public WrapperFixture {
 protected:
  WrapperTest() {
    type.typeName = u"defect";
    // Held as a shared_ptr to the base class, the form in which the entity is handed over when
    // attaching.
    entity = std::shared_ptr<CQvBaseField>(Make().release());
    object = New<CTestDefect>();
    // EXPECT rather than ASSERT, since a fatal assertion returns from its function and cannot be
    // used in a constructor. The same holds for the helpers below that return a value.
    EXPECT_EQ(AttachEntityToWrapper(object.get(), link, entity), S_OK);
  }

  // The object comes back without an entity; until one is attached its members answer
  // E_UNEXPECTED.
  template <class W>
  static CComPtr<IDispatch> New() {
    CComPtr<IDispatch> made;
    EXPECT_EQ(W::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&made)), S_OK);
    return made;
  }
  // VARIANT has no destructor, so the caller owns the string in the result and must call
  // VariantClear on it.
  static VARIANT Text(const char16_t* text) {
    VARIANT value;
    VariantInit(&value);
    CBstr(text).CopyToVariant(&value);
    return value;
  }
  static DISPID IdOf(IDispatch* of, const char16_t* name) {
    // GetIDsOfNames takes an array of non-const strings, hence the cast and the array of one.
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 0;
    EXPECT_EQ(of->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    return id;
  }
  // A property read by name, as text; "error <code>: <text>" when it fails.
  std::u16string Get(const char16_t* name, const char16_t* field = nullptr, IDispatch* of = nullptr) {
    // Without a field the index is zeroed, which is VT_EMPTY, so the VariantClear below is
    // harmless in both cases.
    VARIANT index = field ? Text(field) : VARIANT{};
    VARIANT value;
    VariantInit(&value);
    com::DispatchError error;
    const HRESULT hr = com::GetProperty(of ? of : object.get(), name, &value,
                                        field ? std::span<const VARIANT>(&index, 1) : std::span<const VARIANT>(),
                                        &error);
    VariantClear(&index);
    if (FAILED(hr)) {
      // HRESULT_CODE keeps the low 16 bits, so an scode ending in 0x051C is shown as 1308. The
      // digits are plain ASCII and can be widened one by one.
      const std::string code = std::to_string(HRESULT_CODE(error.scode));
      return u"error " + std::u16string(code.begin(), code.end()) + u": " + error.description;
    }
    std::u16string text = CBstr::FromVariant(value);
    VariantClear(&value);
    return text;
  }
  HRESULT PutField(const char16_t* field, const char16_t* text, IDispatch* of = nullptr) {
    VARIANT index = Text(field);
    VARIANT value = Text(text);
    const HRESULT hr = com::PutProperty(of ? of : object.get(), u"Field", value, {&index, 1});
    VariantClear(&index);
    VariantClear(&value);
    return hr;
  }

  // The attached wrapper holds a share too, so resetting this member alone does not end the
  // entity.
  std::shared_ptr<CQvBaseField> entity;
};

TEST_F(WrapperTest, LateBoundNamesFollowTheRegistrationOrderOfTheFaces) {
  // The entity's own face, IBaseField2, IBaseField3, IBaseField4, then the
  // class's mail and subtype faces.
  struct Case {
    const char16_t* name;
    DISPID id;
  };
  // Post also exists on IBaseField3, yet its id is 6 with no face part: where two faces share a
  // name, the earlier one wins. The lower-case "mail" checks that case does not matter.
  const Case cases[] = {
      {u"Field", 0},           {u"Status", 20},               {u"IsLocked", 1},  // the own face first
      {u"Post", 6},            {u"AutoUnlock", FaceTag(1, 11)},   {u"TypeName", FaceTag(3, 5)},
      {u"GetLockParams", FaceTag(3, 4)}, {u"mail", FaceTag(4, 1)},    {u"MailEx", FaceTag(4, 2)},
      {u"EntitySubtype", FaceTag(5, 1)}, {u"ToString", FaceTag(6, 1)},
  };
  for (const Case& c : cases) {
    // Splits the id back into its parts for the failure message: 196613 is face 3, member 5.
    SCOPED_TRACE(::testing::Message() << "face " << (c.id >> 16) << ", member " << (c.id & 0xFFFF));
    EXPECT_EQ(IdOf(object.get(), c.name), c.id);
  }

  EXPECT_EQ(Get(u"Field", u"BG_STATUS"), u"New");
  EXPECT_EQ(Get(u"Status"), u"New");
  EXPECT_EQ(Get(u"TypeName"), u"defect");
  VARIANT named;
  VariantInit(&named);
  ASSERT_EQ(com::CallMethod(object.get(), u"ToString", {}, &named), S_OK);
  EXPECT_EQ(CBstr::FromVariant(named), u"Crash");
  VariantClear(&named);
  // VARIANT_TRUE is -1, and a boolean read as text shows that number.
  EXPECT_EQ(Get(u"AutoUnlock"), u"-1");
  EXPECT_EQ(Get(u"ID"), u"7");
  // Invoking the object itself with a field name reads that field.
  VARIANT name = Text(u"BG_SUMMARY");
  // One positional argument and no named ones. DISPID_VALUE is 0, the id of Field, so the default
  // member takes the field name as its index.
  DISPPARAMS params{&name, nullptr, 1, 0};
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(object->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &params, &value,
                           nullptr, nullptr),
            S_OK);
  EXPECT_EQ(CBstr::FromVariant(value), u"Crash");
  VariantClear(&value);
  VariantClear(&name);
  // The entity's failures reach the late-bound client with their text.
  EXPECT_EQ(Get(u"Field", u"BG_NONE"), u"error 1308: Invalid field name < BG_NONE >.");
}

TEST_F(WrapperTest, PutsGoThroughTheEntityAndTwoWrappersShareIt) {
  CComPtr<IDispatch> other = New<CTestDefect>();
  ASSERT_EQ(AttachEntityToWrapper(other.get(), link, entity), S_OK);
  VARIANT open = Text(u"Open");
  // The put goes in through one wrapper and is read through the other, which works only if neither
  // keeps a value of its own.
  ASSERT_EQ(com::PutProperty(object.get(), u"Status", open), S_OK);
  VariantClear(&open);
  EXPECT_EQ(Get(u"Field", u"BG_STATUS", other.get()), u"Open");
  EXPECT_EQ(Get(u"Modified", nullptr, other.get()), u"-1");
  // The item of the put's events is the wrapper's own face.
  services.vetoGet = true;
  EXPECT_EQ(Get(u"Field", u"BG_SUMMARY"), u"error 1800: This method is disabled by event handler.");
  ASSERT_FALSE(services.items.empty());
  // The object has several IDispatch bases at different addresses, so this checks which face was
  // passed, not just which object.
  EXPECT_EQ(services.items.back(), static_cast<IDispatch*>(Face<ITestEntity>().get()));
  // The veto has to be lifted here, or the last read of this test would return the error text
  // instead of the status.
  services.vetoGet = false;
  // Undo through the second wrapper drops the change made through the first.
  ASSERT_EQ(com::CallMethod(other.get(), u"Undo", {}, nullptr), S_OK);
  EXPECT_EQ(Get(u"Status"), u"New");
}

TEST_F(WrapperTest, ThePostOfIBaseField3MayKeepRefusedChanges) {
  struct Case {
    bool viaBaseField3;
    VARIANT_BOOL undoOnFailure;
    const char16_t* statusAfter;
  };
  // IBaseField's post undoes what the server refused, as the entity's
  // own post does; IBaseField3's does so only when asked.
  const Case cases[] = {{false, VARIANT_FALSE, u"New"}, {true, VARIANT_TRUE, u"New"}, {true, VARIANT_FALSE, u"Open"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.viaBaseField3 << " " << c.undoOnFailure);
    // The server accepts while the put runs and refuses only afterwards, so the post is the one
    // step meant to fail.
    services.serverResult = S_OK;
    ASSERT_EQ(PutField(u"BG_STATUS", u"Open"), S_OK);
    services.serverResult = E_ACCESSDENIED;
    // Post on the class's own face takes no argument, so undoOnFailure plays no part in the first
    // case.
    const HRESULT hr = c.viaBaseField3 ? Face<IBaseField3>()->Post(c.undoOnFailure) : Face<ITestEntity>()->Post();
    EXPECT_TRUE(FAILED(hr));
    services.serverResult = S_OK;
    EXPECT_EQ(Get(u"Field", u"BG_STATUS"), c.statusAfter);
    // The last case leaves "Open" pending; undoing after each case lets the cases run in any
    // order.
    ASSERT_EQ(Face<ITestEntity>()->Undo(), S_OK);
  }
}

TEST_F(WrapperTest, TheLocksHolderComesFromTheServices) {
  CComPtr<IObjectLockingSupport2> locking = Face<IObjectLockingSupport2>();
  BSTR user = SysAllocString(u"stale");
  BSTR machine = SysAllocString(u"stale");
  // Out parameters are overwritten without being freed, so the old strings are kept here to be
  // released after the call.
  BSTR staleUser = user, staleMachine = machine;
  ASSERT_EQ(locking->GetLockParams(&user, &machine), S_OK);
  EXPECT_EQ(user, nullptr);  // free: two empty texts
  EXPECT_EQ(machine, nullptr);
  SysFreeString(staleUser);
  SysFreeString(staleMachine);

  services.locked = true;
  services.lockUser = u"alice";
  services.lockMachine = u"pc-7";
  ASSERT_EQ(locking->GetLockParams(&user, &machine), S_OK);
  EXPECT_EQ(std::u16string(user), u"alice");
  EXPECT_EQ(std::u16string(machine), u"pc-7");
  SysFreeString(user);
  SysFreeString(machine);
  EXPECT_EQ(locking->GetLockParams(nullptr, &machine), E_POINTER);
  EXPECT_EQ(Get(u"IsLocked"), u"-1");
}

TEST_F(WrapperTest, KeyTypeAndSubtypeOfTheEntity) {
  CComPtr<_IBaseFieldInternal2> internal = Face<_IBaseFieldInternal2>();
  BSTR key = nullptr;
  ASSERT_EQ(internal->get_KeyString(&key), S_OK);
  EXPECT_EQ(std::u16string(key), u"7");
  SysFreeString(key);
  LONG code = 0;
  ASSERT_EQ(internal->get_ObjectType(&code), S_OK);
  EXPECT_EQ(code, 1);
  // The type has no subtype column.
  IDispatch* subtype = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(Face<ISubtypedEntity>()->get_EntitySubtype(&subtype), E_NOTIMPL);
  EXPECT_EQ(subtype, nullptr);
}

TEST_F(WrapperTest, MailTracesAsMailAndReachesTheEntity) {
  std::vector<VARIANT> args{Text(u"bob")};
  // Starts as a failure, so the check below cannot pass if the lambda is not run.
  HRESULT hr = E_FAIL;
  const std::vector<std::u16string> methods =
      TracedMethods([&] { hr = com::CallMethod(object.get(), u"Mail", args, nullptr); });
  VariantClear(&args[0]);
  ASSERT_EQ(hr, S_OK);
  ASSERT_EQ(services.sentMails.size(), 1u);
  // The wrapper's record, beside the entity's own.
  EXPECT_EQ(std::count(methods.begin(), methods.end(), u"Mail"), 1) << methods.size();
}

TEST_F(WrapperTest, AttachingTakesOneEntityOfTheClassByReference) {
  CComPtr<IDispatch> fresh = New<CTestBug>();
  CComPtr<_IBaseFieldInternal> internal = Face<_IBaseFieldInternal>(fresh.get());
  std::shared_ptr<CQvBaseField> none;
  auto bug = std::make_shared<CBugEntity>(type, services);
  VARIANT byValue;
  VariantInit(&byValue);
  byValue.vt = VT_I4;
  // Has the right variant type but points nowhere, so it tests the null check apart from the type
  // check.
  VARIANT nowhere = LinkArgument(link);
  nowhere.byref = nullptr;
  struct Case {
    VARIANT vLink, vEntity;
    HRESULT result;
  };
  const Case cases[] = {
      {byValue, EntityArgument(entity), E_POINTER},
      {LinkArgument(link), byValue, E_POINTER},
      {nowhere, EntityArgument(entity), E_POINTER},
      {LinkArgument(link), EntityArgument(none), E_POINTER},
      {LinkArgument(link), EntityArgument(entity), E_INVALIDARG},  // a plain entity is no bug entity
  };
  for (const Case& c : cases) EXPECT_EQ(internal->AttachEntity(c.vLink, c.vEntity), c.result);
  VARIANT status;
  VariantInit(&status);
  // None of the refused calls attached anything: the wrapper still answers as one without an
  // entity.
  EXPECT_EQ(com::GetProperty(fresh.get(), u"Status", &status), E_UNEXPECTED);

  std::shared_ptr<CQvBaseField> asBase = bug;
  ASSERT_EQ(internal->AttachEntity(LinkArgument(link), EntityArgument(asBase)), S_OK);
  // One entity for life.
  EXPECT_EQ(internal->AttachEntity(LinkArgument(link), EntityArgument(asBase)), E_UNEXPECTED);
  // The three owners are `bug`, `asBase` and the wrapper; the refused second attach added no
  // share.
  EXPECT_EQ(bug.use_count(), 3);
}

TEST_F(WrapperTest, OutValuesAreClearedBeforeTheEntityRuns) {
  // Before its entity is attached a wrapper answers every member with
  // E_UNEXPECTED, its out values cleared.
  CComPtr<IDispatch> unattached = New<CTestDefect>();
  CComPtr<ITestEntity> own = Face<ITestEntity>(unattached.get());
  CComPtr<IBaseField4> fourth = Face<IBaseField4>(unattached.get());
  CComPtr<_IBaseField> framework = Face<_IBaseField>(unattached.get());
  VARIANT value;
  // An integer owns no memory, so it can be overwritten without a VariantClear and still shows
  // whether the out value was reset.
  value.vt = VT_I4;
  value.lVal = 99;
  EXPECT_EQ(own->get_Field(CBstr(u"BG_STATUS"), &value), E_UNEXPECTED);
  EXPECT_EQ(value.vt, VT_EMPTY);
  value.vt = VT_I4;
  EXPECT_EQ(own->get_ID(&value), E_UNEXPECTED);
  EXPECT_EQ(value.vt, VT_EMPTY);
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(own->get_Modified(&flag), E_UNEXPECTED);
  EXPECT_EQ(flag, VARIANT_FALSE);
  BSTR text = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(fourth->get_TypeName(&text), E_UNEXPECTED);
  EXPECT_EQ(text, nullptr);
  text = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(own->get_Status(&text), E_UNEXPECTED);
  EXPECT_EQ(text, nullptr);
  IDispatch* root = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(framework->_GetRoot_(CBstr(u"BG_STATUS"), &root), E_UNEXPECTED);
  EXPECT_EQ(root, nullptr);
  text = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(framework->_GetEntityOwner(Face<IBaseField>(unattached.get()).get(), &text), E_UNEXPECTED);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(own->Post(), E_UNEXPECTED);
  // This wrapper has no entity either, yet the answer is E_POINTER: the out pointer is checked
  // before the entity.
  EXPECT_EQ(own->get_Field(CBstr(u"BG_STATUS"), nullptr), E_POINTER);

  // A failing entity leaves nothing in them either.
  services.serverResult = E_ACCESSDENIED;
  flag = VARIANT_TRUE;
  // From here on the calls go to the attached `object`, so the failures come from behind the
  // wrapper and not from a missing entity.
  EXPECT_TRUE(FAILED(Face<ITestEntity>()->get_IsLocked(&flag)));
  EXPECT_EQ(flag, VARIANT_FALSE);
  flag = VARIANT_TRUE;
  EXPECT_TRUE(FAILED(Face<ITestEntity>()->LockObject(&flag)));
  EXPECT_EQ(flag, VARIANT_FALSE);
  LONG ok = 1;
  VARIANT open = Text(u"Open");
  // Marking the column as managed makes the check of this put fail, and `ok` must drop from 1 to
  // 0.
  services.managed.insert(u"BG_SUMMARY");
  EXPECT_TRUE(FAILED(Face<_IBaseField>()->_VerifyPutFieldWithErrorOnFail(CBstr(u"BG_SUMMARY"), open, &ok)));
  EXPECT_EQ(ok, 0);
  VariantClear(&open);
  text = reinterpret_cast<BSTR>(1);
  // The same call gave E_UNEXPECTED on the unattached wrapper; E_INVALIDARG shows that it now gets
  // past that check, and the text is cleared all the same.
  EXPECT_EQ(Face<_IBaseField>()->_GetEntityOwner(Face<IBaseField>().get(), &text), E_INVALIDARG);
  EXPECT_EQ(text, nullptr);
}

}  // namespace
}  // namespace qv::testing
