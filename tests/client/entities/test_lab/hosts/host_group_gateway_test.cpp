// The host-group factory and its groups at the loopback gateway: a group
// made from a name or made new and posted, the hosts a group gets and
// loses (by object, name or array of names, one request for all), its list
// of hosts, the factory's removal of a host from every group, and the
// right to modify host groups asked before any of these is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "tests/client/entities/test_lab/hosts/hosts_fixture.h"
#include "tests/client/support/traced_methods.h"

namespace qv::testing {
namespace {

using qv::core::ProductHResult;
using Entries = std::vector<std::pair<std::u16string, std::u16string>>;

class HostGroup : public HostsAtTheGateway {
 protected:
  // Fetches a group by its number. Each call goes through get_Item, so tests that need the same
  // group again can call it anew instead of keeping the pointer.
  CComPtr<IHostGroup> Group(IHostGroupFactory* groups, LONG id) {
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = id;
    CComPtr<IDispatch> item;
    EXPECT_EQ(groups->get_Item(key, &item), S_OK);
    return As<IHostGroup>(item.get());
  }
  // The host comes from a factory that is local to this call and released on return; the host
  // stays usable without it. If there is no factory, item is null and so is the result.
  CComPtr<IHost> Host(LONG id) {
    CComPtr<IBaseFactory> hosts = Hosts();
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = id;
    CComPtr<IDispatch> item;
    if (hosts) {
      EXPECT_EQ(hosts->get_Item(key, &item), S_OK);
    }
    return As<IHost>(item.get());
  }
};

// Walks one group from empty to two hosts and back to one, checking after each change both the
// request sent and the list the server then gives.
TEST_F(HostGroup, HostsAreAddedInOneRequestAndListedByName) {
  CComPtr<IHostGroupFactory> groups = Groups();
  ASSERT_TRUE(groups);
  CComPtr<IHostGroup> group = Group(groups.get(), 3);
  ASSERT_TRUE(group);
  // An empty group lists no host.
  CComPtr<IList> none;
  ASSERT_EQ(group->NewList(&none), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_TRUE(NamesOf(none.get()).empty());

  VARIANT both = Texts({u"lab-07", u"Lab-08"}, true);
  ASSERT_EQ(group->AddHost(both), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  VariantClear(&both);
  const std::vector<std::u16string> added = Sent(u"AddHostToGroup");
  ASSERT_EQ(added.size(), 1u);
  // One request with a record per host, and each record repeats the group's ID. This differs from
  // creating hosts, where the table name stands in the first record alone.
  EXPECT_EQ(Records(added[0]), (std::vector<Entries>{{{u"ID", u"3"}, {u"HOSTS", u"lab-07"}},
                                                     {{u"ID", u"3"}, {u"HOSTS", u"Lab-08"}}}));
  CComPtr<IList> listed;
  ASSERT_EQ(group->NewList(&listed), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_EQ(NamesOf(listed.get()), (std::vector<std::u16string>{u"lab-07", u"Lab-08"}));
  // The group was already listed once while empty, so the last request is the one that belongs to
  // this list.
  EXPECT_EQ(Records(Sent(u"GetHostsInGroup").back()), (std::vector<Entries>{{{u"ID", u"3"}}}));

  // Removed as an object, the host leaves this group only.
  CComPtr<IHost> host = Host(7);
  ASSERT_TRUE(host);
  VARIANT object;
  VariantInit(&object);
  object.vt = VT_DISPATCH;
  // A borrowed pointer with no reference added; host keeps ownership and the VARIANT is not
  // cleared.
  object.pdispVal = host.get();
  ASSERT_EQ(group->RemoveHost(object), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  // The object was fetched by number 7, but the request names it: membership is sent by host name.
  EXPECT_EQ(Records(Sent(u"DeleteHostFromGroup").back()), (std::vector<Entries>{{{u"ID", u"3"}, {u"HOSTS", u"lab-07"}}}));
  // Gives up the first list, so what is read next can only come from the second NewList.
  listed.Release();
  ASSERT_EQ(group->NewList(&listed), S_OK);
  EXPECT_EQ(NamesOf(listed.get()), (std::vector<std::u16string>{u"Lab-08"}));
}

// A host may be given as an object, a text or an array of texts. A number is refused even though
// host 7 exists, and so are a null object, an object that is no host, and an array holding such a
// value.
TEST_F(HostGroup, WhatIsNoHostIsRefusedBeforeAnythingIsSent) {
  CComPtr<IHostGroupFactory> groups = Groups();
  ASSERT_TRUE(groups);
  CComPtr<IHostGroup> group = Group(groups.get(), 3);
  ASSERT_TRUE(group);
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 7;
  VARIANT nullObject;
  VariantInit(&nullObject);
  nullObject.vt = VT_DISPATCH;
  VARIANT notAHost;
  VariantInit(&notAHost);
  notAHost.vt = VT_DISPATCH;
  notAHost.pdispVal = group.get();
  VARIANT mixed = Texts({u"lab-07"}, true);
  LONG at = 0;
  // Replaces the array's only element, so it now holds the number 7 in place of a name. The call
  // copies the value into the array.
  SafeArrayPutElement(mixed.parray, &at, &number);
  // These are bitwise copies, and the copy of mixed shares its array with the original. The array
  // is therefore freed once, through the original, after the loop.
  for (const VARIANT& refused : {number, nullObject, notAHost, mixed}) {
    EXPECT_EQ(group->AddHost(refused), E_INVALIDARG) << refused.vt;
    EXPECT_EQ(group->RemoveHost(refused), E_INVALIDARG) << refused.vt;
  }
  // The factory takes one host only.
  VARIANT names = Texts({u"lab-07"});
  // Refused for being an array, although its single element is a valid host name that a group
  // would accept.
  EXPECT_EQ(groups->RemoveHost(names), E_INVALIDARG);
  VariantClear(&names);
  VariantClear(&mixed);
  EXPECT_TRUE(Sent(u"AddHostToGroup").empty());
  EXPECT_TRUE(Sent(u"DeleteHostFromGroup").empty());
}

TEST_F(HostGroup, TheFactoryRemovesAHostFromEveryGroup) {
  // Puts a second group straight into the store, so that the removal has more than one group to
  // act on.
  store_.Insert(u"HOST_GROUP", 4, {{u"GH_NAME", u"weekly"}});
  CComPtr<IHostGroupFactory> groups = Groups();
  ASSERT_TRUE(groups);
  for (LONG id : {3, 4}) {
    VARIANT name = TextArg(u"lab-07");
    ASSERT_EQ(Group(groups.get(), id)->AddHost(name), S_OK);
    VariantClear(&name);
  }
  CComPtr<IHost> host = Host(7);
  VARIANT object;
  VariantInit(&object);
  object.vt = VT_DISPATCH;
  object.pdispVal = host.get();
  ASSERT_EQ(groups->RemoveHost(object), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  // One request covers every group: it carries no group ID, and the ALL field takes its place.
  EXPECT_EQ(Records(Sent(u"DeleteHostFromGroup").back()),
            (std::vector<Entries>{{{u"HOSTS", u"lab-07"}, {u"ALL", u"Y"}}}));
  // Asks both groups again, because the request alone would not show that the server dropped the
  // host from each.
  for (LONG id : {3, 4}) {
    CComPtr<IList> listed;
    ASSERT_EQ(Group(groups.get(), id)->NewList(&listed), S_OK);
    EXPECT_TRUE(NamesOf(listed.get()).empty()) << id;
  }
}

// The right is asked on HOST_GROUP in all three calls, even though the argument is a host, and a
// refusal comes back unchanged as the result.
TEST_F(HostGroup, AUserWhoMayNotModifyHostGroupsChangesNone) {
  CComPtr<IHostGroupFactory> groups = Groups();
  ASSERT_TRUE(groups);
  CComPtr<IHostGroup> group = Group(groups.get(), 3);
  ASSERT_TRUE(group);
  customization_->failing = "CheckCanModifyItem";
  customization_->failOn = ProductHResult(1300);
  // Fetching the group may already have noted tables here, so the list is emptied to leave just
  // those of the three calls below.
  customization_->grantTables.clear();
  VARIANT name = TextArg(u"lab-07");
  EXPECT_EQ(group->AddHost(name), ProductHResult(1300));
  EXPECT_EQ(group->RemoveHost(name), ProductHResult(1300));
  EXPECT_EQ(groups->RemoveHost(name), ProductHResult(1300));
  VariantClear(&name);
  EXPECT_EQ(customization_->grantTables,
            (std::vector<std::u16string>{u"HOST_GROUP", u"HOST_GROUP", u"HOST_GROUP"}));
  EXPECT_TRUE(Sent(u"AddHostToGroup").empty());
  EXPECT_TRUE(Sent(u"DeleteHostFromGroup").empty());
}

// Covers both ways to make a group: by name, which creates it at once, and by VT_NULL, which gives
// an unposted item that is created by Post.
TEST_F(HostGroup, AGroupIsMadeByNameOrNewAndItsIdIsItsName) {
  CComPtr<IHostGroupFactory> groups = Groups();
  ASSERT_TRUE(groups);
  // Empty, also by reference, is refused before the sinks are asked.
  VARIANT empty;
  VariantInit(&empty);
  VARIANT refToEmpty;
  VariantInit(&refToEmpty);
  // A reference to an empty VARIANT is followed and treated like the empty value itself. Testing
  // the outer type alone would miss it.
  refToEmpty.vt = VT_BYREF | VT_VARIANT;
  refToEmpty.pvarVal = &empty;
  for (const VARIANT& refused : {empty, refToEmpty}) {
    CComPtr<IDispatch> item;
    EXPECT_EQ(groups->AddItem(refused, &item), E_INVALIDARG);
  }
  // Unlike the host factory, which asks its sinks first, this one refuses an empty value before
  // they hear of it.
  EXPECT_EQ(EventCount(kAddingItem), 0u);

  VARIANT name = TextArg(u"weekly");
  CComPtr<IDispatch> made;
  ASSERT_EQ(groups->AddItem(name, &made), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  VariantClear(&name);
  EXPECT_EQ(Records(Sent(u"PostSimpleKeyEntity").back()),
            (std::vector<Entries>{{{u"TABLE_NAME", u"HOST_GROUP"}, {u"GH_NAME", u"weekly"}}}));
  CComPtr<IHostGroup> group = As<IHostGroup>(made.get());
  ASSERT_TRUE(group);
  VARIANT id;
  VariantInit(&id);
  // As with a host, the ID is the name, read through one get_Field call and not traced as get_ID.
  const std::vector<std::u16string> traced = TracedMethods([&] { EXPECT_EQ(group->get_ID(&id), S_OK); });
  EXPECT_EQ(std::count(traced.begin(), traced.end(), u"get_Field"), 1);
  EXPECT_EQ(std::count(traced.begin(), traced.end(), u"get_ID"), 0);
  EXPECT_EQ(CBstr::FromVariant(id), u"weekly");
  VariantClear(&id);
  VARIANT key;
  VariantInit(&key);
  ASSERT_EQ(CoreOf(groups.get()).GetItemId(made.get(), &key), S_OK);
  // The key, in contrast to the ID, is the number in GH_ID; mixing the two up would send a name
  // where a number is needed.
  EXPECT_EQ(CBstr::FromVariant(key), FieldText(made.get(), u"GH_ID"));
  VariantClear(&key);
  EXPECT_TRUE(As<IBaseFieldEx>(made.get()));

  // A new group is offered to the sinks itself; posted, it sends its
  // table, description and name, and a name with a comma is refused.
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  for (const char16_t* newName : {u"bad,name", u"monthly"}) {
    CComPtr<IDispatch> fresh;
    ASSERT_EQ(groups->AddItem(null, &fresh), S_OK);
    CComPtr<IBaseField> field = As<IBaseField>(fresh.get());
    VARIANT value = TextArg(newName);
    BSTR column = SysAllocString(u"GH_NAME");
    // Setting the name accepts even "bad,name". The characters are checked by Post, so an item can
    // hold a bad name until then.
    EXPECT_EQ(field->put_Field(column, value), S_OK);
    SysFreeString(column);
    VariantClear(&value);
    const std::size_t before = Sent(u"PostSimpleKeyEntity").size();
    const HRESULT posted = field->Post();
    if (std::u16string(newName) == u"bad,name") {
      EXPECT_EQ(ProductErrorOf(posted),
                (std::pair<unsigned, std::u16string>{5100, u"The characters ,' are not allowed."}));
      // The refusal comes before the request is sent, so the count is unchanged.
      EXPECT_EQ(Sent(u"PostSimpleKeyEntity").size(), before);
    } else {
      ASSERT_EQ(posted, S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
      CFrec record{CBstr(Sent(u"PostSimpleKeyEntity").back())};
      record.ReadRecord();
      EXPECT_EQ(record.Get(u"TABLE_NAME").Str(), u"HOST_GROUP");
      EXPECT_EQ(record.Get(u"GH_NAME").Str(), u"monthly");
      // The description was not set on this group, yet its field is still part of the record.
      EXPECT_TRUE(record.Exists(u"GH_DESCRIPTION"));
    }
  }
  // One event for "weekly" and one for each of the two new items. The two empty values raised
  // none, and neither did the posts.
  EXPECT_EQ(EventCount(kAddingItem), 3u);
}

}  // namespace
}  // namespace qv::testing
