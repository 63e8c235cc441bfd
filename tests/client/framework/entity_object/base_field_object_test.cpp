// The entity as a late-bound client sees it: fields read and put by name,
// the flags, undo, and the members that the entity's services carry out.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/errors/global_errors.h"
#include "client/framework/entity_object/base_field_object.h"
#include "client/framework/entity_object/neighborhood_argument.h"
#include "platform/com/dispatch_driver.h"
#include "platform/text/utf.h"
#include "tests/client/framework/entity_object/entity_fixture.h"

namespace qv::testing {
namespace {

class BaseFieldObjectTest : public EntityTest {
 protected:
  BaseFieldObjectTest() {
    entity = std::shared_ptr<CQvBaseField>(Make().release());
    EXPECT_EQ(CBaseFieldObject::Create(entity, &object), S_OK);
  }

  static VARIANT Text(const char16_t* text) {
    VARIANT value;
    VariantInit(&value);
    CBstr(text).CopyToVariant(&value);
    return value;
  }
  // A property's value as text (flags -1 and 0); "error" and the failure
  // when it fails.
  std::u16string Get(const char16_t* name, const char16_t* field = nullptr) {
    VARIANT index = field ? Text(field) : VARIANT{};
    VARIANT value;
    VariantInit(&value);
    com::DispatchError error;
    const HRESULT hr = com::GetProperty(object.get(), name, &value,
                                        field ? std::span<const VARIANT>(&index, 1) : std::span<const VARIANT>(),
                                        &error);
    if (field) VariantClear(&index);
    if (FAILED(hr)) {
      const std::string code = std::to_string(HRESULT_CODE(error.scode));
      return u"error " + std::u16string(code.begin(), code.end()) + u": " + error.description;
    }
    std::u16string text = CBstr::FromVariant(value);
    VariantClear(&value);
    return text;
  }
  HRESULT PutField(const char16_t* field, const char16_t* text, com::DispatchError* error = nullptr) {
    VARIANT index = Text(field);
    VARIANT value = Text(text);
    const HRESULT hr = com::PutProperty(object.get(), u"Field", value, {&index, 1}, error);
    VariantClear(&index);
    VariantClear(&value);
    return hr;
  }
  HRESULT PutFlag(const char16_t* name, bool on) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BOOL;
    value.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    return com::PutProperty(object.get(), name, value);
  }
  HRESULT Call(const char16_t* name, VARIANT* result = nullptr) {
    return com::CallMethod(object.get(), name, {}, result);
  }

  std::shared_ptr<CQvBaseField> entity;
  CComPtr<IDispatch> object;
};

TEST_F(BaseFieldObjectTest, ALateBoundClientReadsPutsAndUndoesFieldsByName) {
  EXPECT_EQ(Get(u"Field", u"bg_status"), u"New");
  EXPECT_EQ(Get(u"ID"), u"7");
  EXPECT_EQ(Get(u"Virtual"), u"0");
  ASSERT_EQ(PutField(u"BG_STATUS", u"Open"), S_OK);
  EXPECT_EQ(Get(u"Field", u"BG_STATUS"), u"Open");
  EXPECT_EQ(Get(u"Modified"), u"-1");
  // The first change of an entity on the server locks it.
  EXPECT_EQ(services.locks, 1);

  ASSERT_EQ(Call(u"Undo"), S_OK);
  EXPECT_EQ(Get(u"Field", u"BG_STATUS"), u"New");
  EXPECT_EQ(Get(u"Modified"), u"0");
}

TEST_F(BaseFieldObjectTest, FailuresReachTheClientWithTheirCodeAndText) {
  EXPECT_EQ(Get(u"Field", u"BG_NONE"), u"error 1308: Invalid field name < BG_NONE >.");
  services.vetoSet = true;
  com::DispatchError error;
  EXPECT_EQ(PutField(u"BG_STATUS", u"Open", &error), DISP_E_EXCEPTION);
  EXPECT_EQ(HRESULT_CODE(error.scode), 1800);
  EXPECT_EQ(error.description, u"This method is disabled by event handler.");
  EXPECT_EQ(Get(u"Field", u"BG_STATUS"), u"New");
}

TEST_F(BaseFieldObjectTest, ItemEventsNameTheAutomationObject) {
  services.vetoGet = true;
  VARIANT value;
  // The inner entity read without an item fires nothing.
  EXPECT_EQ(entity->get_Field(u"BG_STATUS", &value, nullptr), S_OK);
  VariantClear(&value);
  EXPECT_TRUE(services.events.empty());
  EXPECT_EQ(Get(u"Field", u"BG_STATUS"), u"error 1800: This method is disabled by event handler.");
  EXPECT_EQ(services.events, std::vector<std::u16string>{u"getting BG_STATUS"});
  EXPECT_EQ(services.items, std::vector<IDispatch*>{object.get()});
}

TEST_F(BaseFieldObjectTest, AutoPostPostsEachPutAndAutoUnlockIsKept) {
  EXPECT_EQ(Get(u"AutoPost"), u"0");
  EXPECT_EQ(Get(u"AutoUnlock"), u"-1");
  ASSERT_EQ(PutFlag(u"AutoPost", true), S_OK);
  ASSERT_EQ(PutFlag(u"AutoUnlock", false), S_OK);
  EXPECT_EQ(Get(u"AutoPost"), u"-1");
  EXPECT_EQ(Get(u"AutoUnlock"), u"0");
  ASSERT_EQ(PutField(u"BG_STATUS", u"Open"), S_OK);
  EXPECT_EQ(services.posts, 1);
  // Putting the value held is no change and posts nothing.
  ASSERT_EQ(PutField(u"BG_STATUS", u"Open"), S_OK);
  EXPECT_EQ(services.posts, 1);
}

TEST_F(BaseFieldObjectTest, LockingRefreshAndPostAreTheServicesWork) {
  struct Case {
    const char16_t* member;
    std::vector<std::u16string> calls;
    HRESULT result;
  };
  // An unchanged item has nothing to post.
  const Case cases[] = {{u"Post", {}, S_FALSE},
                        {u"Refresh", {u"refresh"}, S_OK},
                        {u"UnLockObject", {u"unlock"}, S_OK},
                        {u"LockObject", {u"lock"}, S_OK}};
  for (const Case& c : cases) {
    services.serverCalls.clear();
    EXPECT_EQ(Call(c.member), c.result);
    EXPECT_EQ(services.serverCalls, c.calls);
  }
  services.changedOnServer = true;
  VARIANT changed;
  VariantInit(&changed);
  ASSERT_EQ(Call(u"LockObject", &changed), S_OK);
  EXPECT_EQ(changed.vt, VT_BOOL);
  EXPECT_EQ(changed.boolVal, VARIANT_TRUE);
  EXPECT_EQ(Get(u"IsLocked"), u"-1");

  services.serverResult = E_ACCESSDENIED;
  EXPECT_TRUE(FAILED(Call(u"Refresh")));
  EXPECT_EQ(Get(u"IsLocked").substr(0, 5), u"error");
}

TEST_F(BaseFieldObjectTest, TheFrameworksFaceVerifiesAPutAndUndoesOneField) {
  CComPtr<_IBaseField> face;
  ASSERT_EQ(object->QueryInterface(_IBaseField::kIid, reinterpret_cast<void**>(&face)), S_OK);
  services.managed.insert(u"BG_SUMMARY");
  VARIANT value = Text(u"Hang");
  LONG ok = 1;
  EXPECT_EQ(HRESULT_CODE(face->_VerifyPutFieldWithErrorOnFail(CBstr(u"BG_SUMMARY"), value, &ok)), 1304);
  EXPECT_EQ(ok, 0);
  // The plain verification hides the failure from its caller.
  EXPECT_EQ(face->_VerifyPutField(CBstr(u"BG_SUMMARY"), value), S_OK);
  EXPECT_EQ(face->_VerifyPutFieldWithErrorOnFail(CBstr(u"BG_STATUS"), value, &ok), S_OK);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(Get(u"Modified"), u"0");

  ASSERT_EQ(PutField(u"BG_STATUS", u"Open"), S_OK);
  ASSERT_EQ(PutField(u"BG_SMALL", u"43"), S_OK);
  VARIANT_BOOL modified = VARIANT_FALSE;
  VARIANT original;
  VariantInit(&original);
  ASSERT_EQ(face->_IsFieldModified(CBstr(u"BG_STATUS"), &modified, &original), S_OK);
  EXPECT_EQ(modified, VARIANT_TRUE);
  EXPECT_EQ(CBstr::FromVariant(original), u"New");
  VariantClear(&original);
  ASSERT_EQ(face->_UndoField(CBstr(u"BG_STATUS")), S_OK);
  EXPECT_EQ(Get(u"Field", u"BG_STATUS"), u"New");
  EXPECT_EQ(Get(u"Field", u"BG_SMALL"), u"43");
  VariantClear(&value);
}

// A list hands an item its place among its ids; the item keeps the page
// it is on, as text.
TEST_F(BaseFieldObjectTest, TheFrameworksFaceTakesTheItemsPlaceInItsList) {
  CComPtr<_IBaseField> face;
  ASSERT_EQ(object->QueryInterface(_IBaseField::kIid, reinterpret_cast<void**>(&face)), S_OK);
  type.fetchChunkSize = 2;
  std::vector<VARIANT> ids(5);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    VariantInit(&ids[i]);
    ids[i].vt = VT_I4;
    ids[i].lVal = static_cast<LONG>(10 + i);
  }
  CBstr(u"key text").CopyToVariant(&ids[3]);
  const struct {
    LONG index;
    std::vector<CBstr> page;
  } cases[] = {
      {0, {u"10", u"11"}},
      {3, {u"12", u"key text"}},
      {4, {u"14"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    ASSERT_EQ(face->_SetNeighborhood_(NeighborhoodArgument(ids), c.index), S_OK);
    EXPECT_EQ(entity->Neighborhood(), c.page);
  }
  VARIANT none;
  VariantInit(&none);
  EXPECT_EQ(face->_SetNeighborhood_(none, 0), E_POINTER);
  EXPECT_EQ(face->_SetNeighborhood_(NeighborhoodArgument(ids), -1), E_INVALIDARG);
  EXPECT_EQ(entity->Neighborhood(), (std::vector<CBstr>{u"14"}));
  for (VARIANT& id : ids) VariantClear(&id);
}

// The owner of an item and whether it may be removed are the
// customization's answers, through the entity's services.
TEST_F(BaseFieldObjectTest, TheFrameworksFaceAsksThePermissionsAboutAnItem) {
  CComPtr<_IBaseField> face;
  ASSERT_EQ(object->QueryInterface(_IBaseField::kIid, reinterpret_cast<void**>(&face)), S_OK);
  CComPtr<IBaseField> item;
  ASSERT_EQ(object->QueryInterface(IID_IBaseField, reinterpret_cast<void**>(&item)), S_OK);
  services.owners[item.get()] = u"anne";
  BSTR owner = nullptr;
  ASSERT_EQ(face->_GetEntityOwner(item.get(), &owner), S_OK);
  EXPECT_EQ(CBstr(owner).Str(), u"anne");
  SysFreeString(owner);
  // An out text is cleared first (the caller still owns what it held).
  BSTR stale = SysAllocString(u"stale");
  owner = stale;
  EXPECT_EQ(face->_GetEntityOwner(nullptr, &owner), E_POINTER);
  EXPECT_EQ(owner, nullptr);
  SysFreeString(stale);
  EXPECT_EQ(face->_GetEntityOwner(item.get(), nullptr), E_POINTER);

  EXPECT_EQ(face->_VerifyRemoveItem(item.get(), CBstr(u"BUG")), S_OK);
  services.removalRefusal = Global::MakeQvError(1422, u"You do not have the required permissions to execute this action.",
                                                GUID_NULL, GUID_NULL);
  EXPECT_EQ(HRESULT_CODE(face->_VerifyRemoveItem(nullptr, CBstr(u"BUG"))), 1422u);
  EXPECT_EQ(services.removalsAsked, (std::vector<std::u16string>{u"BUG", u"BUG"}));
}

// The mail face answers by name and by its dispatch ids, and a refusal
// reaches the client with its code and text.
TEST_F(BaseFieldObjectTest, TheMailFaceMailsTheItem) {
  CComPtr<IDispatch> mail;
  ASSERT_EQ(object->QueryInterface(IID_IMailableEntity, reinterpret_cast<void**>(&mail)), S_OK);
  DISPID id = 0;
  ASSERT_EQ(com::GetDispId(mail.get(), u"Mail", &id), S_OK);
  EXPECT_EQ(id, 1);
  ASSERT_EQ(com::GetDispId(mail.get(), u"MailEx", &id), S_OK);
  EXPECT_EQ(id, 2);

  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 0x8001;
  VARIANT priority = number;
  priority.lVal = 2;
  std::vector<VARIANT> args = {Text(u"bob"), Text(u"ann"), Text(u"carol"), number, Text(u"Look"), priority,
                               Text(u"see")};
  ASSERT_EQ(com::CallMethod(mail.get(), u"MailEx", args, nullptr), S_OK);
  ASSERT_EQ(services.sentMails.size(), 1u);
  CFrec request{CBstr(services.sentMails[0])};
  request.ReadRecord();
  EXPECT_EQ(request.Get(u"SendTo"), u"bob");
  EXPECT_EQ(request.Get(u"SendBcc"), u"carol");
  EXPECT_EQ(request.Get(u"Attachment_Des_Step"), u"Y");
  EXPECT_EQ(request.Get(u"priority"), u"2");

  // Items of a table the server does not mail are refused.
  type.tableName = u"CYCLE";
  com::DispatchError error;
  // Mail takes neither the blind copies nor the priority.
  VariantClear(&args[2]);
  args.erase(args.begin() + 5);
  args.erase(args.begin() + 2);
  EXPECT_EQ(com::CallMethod(mail.get(), u"Mail", args, nullptr, {}, &error), DISP_E_EXCEPTION);
  EXPECT_EQ(HRESULT_CODE(error.scode), 1081);
  EXPECT_NE(error.description.find(u"CYCLE"), std::u16string::npos);
  EXPECT_EQ(services.sentMails.size(), 1u);
  for (VARIANT& arg : args) VariantClear(&arg);
}

// A script holding only the object's default IDispatch reaches the mail
// by name; the ids IBaseField2 always handed out stay as they were.
TEST_F(BaseFieldObjectTest, TheDefaultDispatchMailsTheItemByName) {
  const std::pair<const char16_t*, DISPID> ids[] = {
      {u"Field", 0},    {u"IsLocked", 1}, {u"LockObject", 2}, {u"UnLockObject", 3},
      {u"ID", 4},       {u"AutoPost", 5}, {u"Post", 6},       {u"Refresh", 7},
      {u"Undo", 8},     {u"Modified", 9}, {u"Virtual", 10},   {u"AutoUnlock", 11},
      {u"Mail", 0x10001}, {u"mailex", 0x10002}};
  for (const auto& [name, expected] : ids) {
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(com::GetDispId(object.get(), name, &id), S_OK) << text::Utf16ToUtf8(name);
    EXPECT_EQ(id, expected) << text::Utf16ToUtf8(name);
  }
  DISPID id = 0;
  EXPECT_EQ(com::GetDispId(object.get(), u"Mailing", &id), DISP_E_UNKNOWNNAME);

  // Named arguments keep the mail face's parameter positions.
  std::vector<VARIANT> args = {Text(u"bob")};
  com::NamedArgument subject{u"Subject", Text(u"Look")};
  ASSERT_EQ(com::CallMethod(object.get(), u"Mail", args, nullptr, {&subject, 1}), S_OK);
  ASSERT_EQ(services.sentMails.size(), 1u);
  CFrec request{CBstr(services.sentMails[0])};
  request.ReadRecord();
  EXPECT_EQ(request.Get(u"SendTo"), u"bob");
  EXPECT_EQ(request.Get(u"Subject"), u"Look");
  // IsLocked answered, not the mail, for the id Mail has on its own face.
  VARIANT locked;
  VariantInit(&locked);
  EXPECT_EQ(com::InvokeById(object.get(), 1, DISPATCH_PROPERTYGET, {}, &locked), S_OK);
  EXPECT_EQ(locked.vt, VT_BOOL);
  EXPECT_EQ(services.sentMails.size(), 1u);

  // A refusal reaches the script with its code and text.
  type.tableName = u"CYCLE";
  com::DispatchError error;
  EXPECT_EQ(com::CallMethod(object.get(), u"Mail", args, nullptr, {}, &error), DISP_E_EXCEPTION);
  EXPECT_EQ(HRESULT_CODE(error.scode), 1081);
  EXPECT_EQ(services.sentMails.size(), 1u);
  VariantClear(&subject.value);
  for (VARIANT& arg : args) VariantClear(&arg);
}

}  // namespace
}  // namespace qv::testing
