// The groups of a mask as a list of the customization's group objects.
#include "client/core/permissions/group_list.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/values/variant_list.h"
#include "platform/com/com_ptr.h"
#include "tests/client/support/fake_project_services.h"

namespace {

// Knows some groups; each has an object of its own (any object will do).
class Lookup : public IUserGroupLookup {
 public:
  // Each known id gets a separate list object, so that comparing addresses tells the groups apart.
  explicit Lookup(std::vector<LONG> known, bool throws = false) : throws_(throws) {
    for (LONG id : known) {
      CComPtr<IList> object;
      EXPECT_EQ(CVariantList::CreateList(&object), S_OK);
      objects_[id] = object;
    }
  }
  // An unknown group is S_FALSE with the output untouched. That is a success code, so a caller
  // must not test with SUCCEEDED alone.
  HRESULT FindGroup(LONG groupId, IDispatch** group) override {
    if (throws_) throw std::runtime_error("customization gone");
    const auto found = objects_.find(groupId);
    if (found == objects_.end()) return S_FALSE;
    return found->second->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(group));
  }
  // The tests compare this address with the one QueryInterface gave out, so both must lead to the
  // same IDispatch. The id has to be a known one, as at throws otherwise.
  IDispatch* Object(LONG id) { return static_cast<IDispatch*>(objects_.at(id).get()); }

 private:
  bool throws_;
  std::map<LONG, CComPtr<IList>> objects_;
};

std::vector<IDispatch*> Items(IList* list) {
  LONG count = 0;
  EXPECT_EQ(list->get_Count(&count), S_OK);
  std::vector<IDispatch*> items;
  // Items of the list are counted from 1.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    EXPECT_EQ(list->get_Item(i, &item), S_OK);
    EXPECT_EQ(item.vt, VT_DISPATCH);
    items.push_back(item.pdispVal);
    VariantClear(&item);  // the lookup still holds the object
  }
  return items;
}

// Each hex digit covers four groups, highest bit first. In 94, the 9 is 1001, which gives groups 0
// and 3, and the 4 is 0100 in the second digit, which gives group 4 + 1 = 5. Known groups outside
// the mask, such as 16 beside 0001, are not listed.
TEST(GroupList, ObjectsOfTheKnownGroupsOfTheMaskInIdOrder) {
  struct Case {
    const char16_t* mask;
    std::vector<LONG> known;
    std::vector<LONG> listed;
  } cases[] = {
      {u"94", {0, 3, 5}, {0, 3, 5}},  // groups 0, 3 and 5
      {u"94", {5, 0}, {0, 5}},        // group 3 is unknown to the customization
      {u"0", {0, 1}, {}},
      {u"", {0}, {}},
      {u"0001", {15, 16}, {15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mask, c.mask + std::char_traits<char16_t>::length(c.mask)));
    Lookup lookup(c.known);
    CComPtr<IList> list;
    ASSERT_EQ(MakeGroupList(CBstr(c.mask), lookup, &list), S_OK);
    std::vector<IDispatch*> expected;
    for (LONG id : c.listed) expected.push_back(lookup.Object(id));
    EXPECT_EQ(Items(list.get()), expected);
  }
}

// Mask 8 contains group 0, so there is a group to look up and the exception is raised. It must
// come back as an HRESULT with no list handed out.
TEST(GroupList, ALookupThatThrowsIsTheUnexpectedError) {
  Lookup lookup({0}, true);
  IList* list = nullptr;
  EXPECT_EQ(MakeGroupList(CBstr(u"8"), lookup, &list), qv::core::ProductHResult(5000));
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(MakeGroupList(CBstr(u"8"), lookup, nullptr), E_POINTER);
}

// A group may be given by name, by object or by number, directly or by reference. The VARIANT is
// filled by hand and never cleared: its strings and objects are only borrowed, and VariantClear
// would free name or release testers too early.
TEST(GroupList, ResolvingAGroupArgument) {
  qv::testing::FakeCustomization customization;
  IDispatch* testers = customization.Group(6, u"Testers");
  customization.Group(0, u"TDAdmin");
  for (const LONG id : {3, 9, 12}) customization.Group(id);
  SHORT shortId = 9;
  LONG longId = 12;
  BSTR name = SysAllocString(u"Testers");
  VARIANT inner;
  VariantInit(&inner);
  inner.vt = VT_DISPATCH;
  inner.pdispVal = testers;
  auto run = [&](VARIANT v, HRESULT result, LONG id, int line) {
    // The odd start value shows that the id was really written, which matters because 0 is a valid
    // group. On failure the id is not checked.
    LONG got = -7;
    EXPECT_EQ(ResolveGroupArgument(v, customization, &got), result) << line;
    if (SUCCEEDED(result)) {
      EXPECT_EQ(got, id) << line;
    }
  };
  VARIANT v;
  VariantInit(&v);
  // The comma operator runs left to right: type, then value, then the check. The line number
  // passed along tells which form failed.
  v.vt = VT_BSTR, v.bstrVal = name, run(v, S_OK, 6, __LINE__);
  v.vt = VT_BSTR | VT_BYREF, v.pbstrVal = &name, run(v, S_OK, 6, __LINE__);
  v.vt = VT_DISPATCH, v.pdispVal = testers, run(v, S_OK, 6, __LINE__);
  // A reference to a whole VARIANT has to be followed to the object inside it.
  v.vt = VT_VARIANT | VT_BYREF, v.pvarVal = &inner, run(v, S_OK, 6, __LINE__);
  v.vt = VT_DISPATCH, v.pdispVal = nullptr, run(v, E_INVALIDARG, 0, __LINE__);
  v.vt = VT_I2, v.iVal = 3, run(v, S_OK, 3, __LINE__);
  v.vt = VT_I2 | VT_BYREF, v.piVal = &shortId, run(v, S_OK, 9, __LINE__);
  v.vt = VT_I4, v.lVal = 0, run(v, S_OK, 0, __LINE__);
  v.vt = VT_I4 | VT_BYREF, v.plVal = &longId, run(v, S_OK, 12, __LINE__);
  // A number names a group only when the customization has it.
  v.vt = VT_I2, v.iVal = 7, run(v, E_INVALIDARG, 0, __LINE__);
  v.vt = VT_I4, v.lVal = 40000000, run(v, E_INVALIDARG, 0, __LINE__);
  v.vt = VT_R8, v.dblVal = 1.0, run(v, E_INVALIDARG, 0, __LINE__);
  v.vt = VT_EMPTY, run(v, E_INVALIDARG, 0, __LINE__);
  BSTR unknown = SysAllocString(u"Nobody");
  v.vt = VT_BSTR, v.bstrVal = unknown, run(v, E_INVALIDARG, 0, __LINE__);
  // The fake now fails in the named call with the given result, so a name it knows can still
  // produce an error.
  customization.failing = "GroupByName";
  customization.failOn = E_ACCESSDENIED;
  v.vt = VT_BSTR, v.bstrVal = name, run(v, E_ACCESSDENIED, 0, __LINE__);  // the collection's own error
  customization.throwOn = true;
  // v still holds the known name from the line before; this time the fake throws instead of
  // returning its error.
  run(v, qv::core::ProductHResult(5000), 0, __LINE__);
  SysFreeString(unknown);
  SysFreeString(name);
}

// Groups 0 and 5 give 84: 8 is the first bit of the first digit, 4 the second bit of the second.
// Without a collection the mask is 0, but an error while reading a group's id comes back as the
// error code in text form, so the result is not a mask then.
TEST(GroupList, MaskOfTheWholeGroupCollection) {
  qv::testing::FakeCustomization customization;
  EXPECT_EQ(GroupCollectionMaskOf(customization), CBstr(u"0"));  // no groups at all
  customization.Group(0);
  customization.Group(5);
  EXPECT_EQ(GroupCollectionMaskOf(customization), CBstr(u"84"));
  customization.failing = "Groups";
  customization.failOn = E_FAIL;
  EXPECT_EQ(GroupCollectionMaskOf(customization), CBstr(u"0"));  // no collection
  customization.failing = "GroupId";
  customization.failOn = E_ACCESSDENIED;
  EXPECT_EQ(GroupCollectionMaskOf(customization), CBstr(static_cast<LONG>(E_ACCESSDENIED)));
}

}  // namespace
