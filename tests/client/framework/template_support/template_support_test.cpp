// The look-up of a subtype among the subtypes a factory has loaded, and the
// column prefix a stub entity asks its extension for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/values/variant_list.h"
#include "client/framework/template_support/stub_column_prefix.h"
#include "client/framework/template_support/subtype_lookup.h"
#include "client/idl/entity_subtypes.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "tests/client/framework/template_support/fake_subtype.h"
#include "tests/client/support/scripted_object.h"

namespace qv::testing {
namespace {

// A list of the objects, in order.
CComPtr<IList> ListOf(const std::vector<IDispatch*>& objects) {
  // The calls are checked with EXPECT because a function that returns a value cannot use ASSERT,
  // so a failure is reported here and the test goes on with whatever list there is.
  CComPtr<IList> list;
  EXPECT_EQ(CVariantList::CreateList(&list), S_OK);
  for (IDispatch* object : objects) {
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    // The variant only borrows the pointer. It must not be cleared afterwards, as VariantClear
    // would release a reference this function did not take.
    item.pdispVal = object;
    EXPECT_EQ(list->Add(item), S_OK);
  }
  return list;
}

// The order of the list is part of the test. The broken and the foreign object stand before the
// first match, so a search that gave up on either would find nothing, and "SUB-a" stands after
// "Sub-A", so comparing pointers shows that the earlier of two equal IDs wins.
TEST(FindCachedSubtype, TheFirstLoadedSubtypeWithTheIdInAnyCaseIsFound) {
  CComPtr<IDispatch> broken(static_cast<IDispatch*>(new FakeSubtype(nullptr)));
  CComPtr<IDispatch> other(new ScriptedObject());
  CComPtr<IDispatch> first(static_cast<IDispatch*>(new FakeSubtype(u"Sub-A")));
  CComPtr<IDispatch> second(static_cast<IDispatch*>(new FakeSubtype(u"SUB-a")));
  CComPtr<IDispatch> plain(static_cast<IDispatch*>(new FakeSubtype(u"sub-b")));
  // Objects that are no subtypes, or cannot say their ID, are passed over.
  const CComPtr<IList> list = ListOf({broken.get(), other.get(), first.get(), second.get(), plain.get()});
  struct Case {
    const char16_t* id;
    IDispatch* found;  // null: the result left untouched
  };
  // The empty ID must match nothing: the subtype whose ID cannot be read does not count as one
  // with an empty ID.
  const Case cases[] = {
      {u"Sub-A", first.get()}, {u"sub-a", first.get()}, {u"SUB-A", first.get()},
      {u"SUB-B", plain.get()}, {u"sub-c", nullptr},     {u"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id, c.id + std::char_traits<char16_t>::length(c.id)));
    // Starting from null lets one comparison serve both outcomes, since an untouched result then
    // equals the null in the table.
    IDispatch* result = nullptr;
    FindCachedSubtype(list.get(), CBstr(c.id), &result);
    EXPECT_EQ(result, c.found);
    // A subtype that is found comes with a reference for the caller, which is given back here.
    if (result) result->Release();
  }
}

TEST(FindCachedSubtype, WithoutALoadedListOrAMatchTheResultIsLeftAlone) {
  // An address that is not null and is only compared, not dereferenced. With null as the start, a
  // look-up that wrongly cleared the result would go unnoticed.
  IDispatch* sentinel = reinterpret_cast<IDispatch*>(0x1);
  IDispatch* result = sentinel;
  FindCachedSubtype(nullptr, CBstr(u"x"), &result);
  EXPECT_EQ(result, sentinel);
  const CComPtr<IList> empty = ListOf({});
  FindCachedSubtype(empty.get(), CBstr(u"x"), &result);
  EXPECT_EQ(result, sentinel);
}

// An entity's face that its extension answers with a prefix, or fails.
class PrefixExtension final : public CountedObject<IStubColumnPrefix> {
 public:
  PrefixExtension(HRESULT code, const char16_t* prefix) : code_(code), prefix_(prefix) {}
  // The slot is read before it is written, so a caller has to hand in a null BSTR. The text is set
  // whatever the code is, which lets a case pair a failure with a text.
  HRESULT GetColumnPrefix(BSTR* prefix) override {
    ++calls;
    if (*prefix != nullptr) return E_UNEXPECTED;  // handed an empty text
    *prefix = prefix_ ? SysAllocString(prefix_) : nullptr;
    return code_;
  }
  int calls = 0;

 private:
  HRESULT code_;
  const char16_t* prefix_;
};

TEST(StubColumnPrefix, TheExtensionsAnswerBecomesThePrefixOnlyWhenItGaveOne) {
  struct Case {
    const char* what;
    HRESULT code;
    const char16_t* answer;
    HRESULT result;
    const char16_t* prefix;  // from "kept"
  };
  // In each case the extension's code comes back unchanged, S_FALSE included. The prefix is
  // replaced only by a success with a text in it: S_FALSE with "XR" gives "XR", while S_OK with an
  // empty text leaves "kept".
  const Case cases[] = {
      {"a prefix", S_OK, u"BPT", S_OK, u"BPT"},
      {"a prefix and S_FALSE", S_FALSE, u"XR", S_FALSE, u"XR"},
      {"an empty answer", S_OK, u"", S_OK, u"kept"},
      {"no answer", S_OK, nullptr, S_OK, u"kept"},
      {"a failure with a text", E_ACCESSDENIED, u"TS", E_ACCESSDENIED, u"kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CComPtr<IUnknown> entity(static_cast<IUnknown*>(new PrefixExtension(c.code, c.answer)));
    CBstr prefix(u"kept");
    EXPECT_EQ(GetStubColumnPrefix(entity.get(), prefix), c.result);
    EXPECT_EQ(prefix.Str(), c.prefix);
  }
}

TEST(StubColumnPrefix, WithoutAnEntityOrAnExtensionThatKnowsThePrefixVersioningIsNotAvailable) {
  CComPtr<IUnknown> plain(static_cast<IUnknown*>(static_cast<IDispatch*>(new ScriptedObject())));
  for (IUnknown* entity : {static_cast<IUnknown*>(nullptr), plain.get()}) {
    CBstr prefix(u"kept");
    EXPECT_EQ(GetStubColumnPrefix(entity, prefix), E_NOTIMPL);
    EXPECT_EQ(prefix.Str(), u"kept");
    int ran = 0;
    // The callback would answer S_OK, so both the result and the counter would show it if the
    // member ran without a prefix.
    EXPECT_EQ(StubVersionMember("get_VersionData", nullptr, entity,
                                [&](const CBstr&) {
                                  ++ran;
                                  return S_OK;
                                }),
              E_NOTIMPL);
    EXPECT_EQ(ran, 0);
  }
}

TEST(StubColumnPrefix, AVersionMemberHandsTheEntityExactlyThePrefixTheExtensionAnswered) {
  CComPtr<IUnknown> entity(static_cast<IUnknown*>(new PrefixExtension(S_OK, u"ACME_")));
  std::u16string handed;
  EXPECT_EQ(StubVersionMember("get_VC", nullptr, entity.get(),
                              [&](const CBstr& prefix) {
                                handed = prefix.Str();
                                // S_FALSE rather than S_OK, to show that the callback's own code
                                // is what the caller gets.
                                return S_FALSE;
                              }),
            S_FALSE);
  EXPECT_EQ(handed, u"ACME_");

  CComPtr<IUnknown> refusing(static_cast<IUnknown*>(new PrefixExtension(E_ACCESSDENIED, nullptr)));
  bool ran = false;
  // The extension's refusal is returned as it is, not turned into the E_NOTIMPL that stands for a
  // missing extension.
  EXPECT_EQ(StubVersionMember("get_VersionNumber", nullptr, refusing.get(),
                              [&](const CBstr&) {
                                ran = true;
                                return S_OK;
                              }),
            E_ACCESSDENIED);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace qv::testing
