// The host factory at the loopback gateway: a host made from a name, from
// an array of texts and from an array of such arrays; names with a comma or
// an apostrophe refused in every form; names standing for keys (the
// server's number, a placeholder for a name it does not know, the server's
// number once the host exists); lists and removal through the simple-key
// requests; the host object's ID, name and key.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "tests/client/entities/test_lab/hosts/hosts_fixture.h"
#include "tests/client/support/traced_methods.h"

namespace qv::testing {
namespace {

using qv::core::ProductHResult;
using Entries = std::vector<std::pair<std::u16string, std::u16string>>;

class HostFactory : public HostsAtTheGateway {
 protected:
  // The key text a name stands for, and how many name look-ups the server
  // was sent for it.
  std::u16string KeyOf(IUnknown* factory, const char16_t* name, std::size_t* asked = nullptr) {
    // Requests pile up over the whole test, so the look-ups caused by this one name are the
    // difference between the counts before and after.
    const std::size_t before = Sent(u"GetSimpleKeyEntity").size();
    VARIANT key = TextArg(name);
    CBstr text;
    EXPECT_EQ(CoreOf(factory).KeyToText(key, text), S_OK) << text::Utf16ToUtf8(name);
    VariantClear(&key);
    if (asked) *asked = Sent(u"GetSimpleKeyEntity").size() - before;
    return text.Str();
  }
  // The key text of a number, as the factory makes it.
  static std::u16string KeyOfNumber(IUnknown* factory, LONG number) {
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = number;
    CBstr text;
    EXPECT_EQ(CoreOf(factory).KeyToText(key, text), S_OK);
    return text.Str();
  }
  // Turns a key text back into its number, so that tests can compare keys by value and check the
  // distance between two placeholders.
  static LONG IdOfKey(const std::u16string& key) { return CExtensibleID::GetIdFromText(CBstr(key)); }
};

// A plain text is enough to create the host on the server during AddItem, with no Post by the
// caller. The request carries no ID, so the 9 read back afterwards is the number the server gave.
TEST_F(HostFactory, ANameMakesTheHostAtOnceAndTellsTheSinksOnce) {
  CComPtr<IBaseFactory> hosts = Hosts();
  ASSERT_TRUE(hosts);
  VARIANT name = TextArg(u"lab-01");
  CComPtr<IDispatch> item;
  // The streamed text is evaluated when the assertion fails and not otherwise, so a passing call
  // does not take the thread's error description.
  ASSERT_EQ(hosts->AddItem(name, &item), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  VariantClear(&name);
  const std::vector<std::u16string> sent = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(sent.size(), 1u);
  // The comparison covers the order of the fields as well as their values: the table comes first,
  // then the name.
  EXPECT_EQ(Records(sent[0]), (std::vector<Entries>{{{u"TABLE_NAME", u"HOSTS"}, {u"HO_NAME", u"lab-01"}}}));
  EXPECT_EQ(FieldText(item.get(), u"HO_NAME"), u"lab-01");
  EXPECT_EQ(FieldText(item.get(), u"HO_ID"), u"9");
  EXPECT_EQ(EventCount(kAddingItem), 1u);
  EXPECT_EQ(EventCount(kAddItem), 1u);
}

// The last text of the array is the duplicate rule and the second is the description. With three
// texts these are different elements; with two, "N" serves as both; with one, neither field is
// sent.
TEST_F(HostFactory, AnArrayOfTextsGivesTheNameDescriptionAndDuplicateRule) {
  struct Case {
    const char* what;
    std::vector<const char16_t*> texts;
    bool asVariants;
    Entries sent;
  };
  const Case cases[] = {
      {"name, description, rule", {u"lab-02", u"build box", u"Y"}, false,
       {{u"TABLE_NAME", u"HOSTS"}, {u"HO_NAME", u"lab-02"}, {u"HO_DESCRIPTION", u"build box"},
        {u"EXITONDUPLICATE", u"Y"}}},
      {"two texts: the second is the description and the rule", {u"lab-03", u"N"}, true,
       {{u"TABLE_NAME", u"HOSTS"}, {u"HO_NAME", u"lab-03"}, {u"HO_DESCRIPTION", u"N"}, {u"EXITONDUPLICATE", u"N"}}},
      {"a name alone", {u"lab-04"}, false, {{u"TABLE_NAME", u"HOSTS"}, {u"HO_NAME", u"lab-04"}}},
  };
  CComPtr<IBaseFactory> hosts = Hosts();
  ASSERT_TRUE(hosts);
  for (const Case& c : cases) {
    // The same server serves every case, so each one checks that exactly one request was added and
    // looks at the last.
    const std::size_t before = Sent(u"PostSimpleKeyEntity").size();
    VARIANT data = Texts(c.texts, c.asVariants);
    CComPtr<IDispatch> item;
    EXPECT_EQ(hosts->AddItem(data, &item), S_OK) << c.what;
    VariantClear(&data);
    const std::vector<std::u16string> sent = Sent(u"PostSimpleKeyEntity");
    ASSERT_EQ(sent.size(), before + 1) << c.what;
    EXPECT_EQ(Records(sent.back()), std::vector<Entries>{c.sent}) << c.what;
    EXPECT_EQ(FieldText(item.get(), u"HO_NAME"), c.texts.front()) << c.what;
  }
}

// The table name stands in the first record and is not repeated in the second. Each host carries
// its own duplicate rule, and with "Y" the existing lab-07 is returned in the list next to the new
// lab-05.
TEST_F(HostFactory, SeveralHostsGoInOneRequestAndComeBackAsAList) {
  CComPtr<IBaseFactory> hosts = Hosts();
  ASSERT_TRUE(hosts);
  VARIANT data = ArrayOfArrays({{u"lab-05", u"one", u"Y"}, {u"lab-07", u"again", u"Y"}});
  CComPtr<IDispatch> made;
  ASSERT_EQ(hosts->AddItem(data, &made), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  VariantClear(&data);
  const std::vector<std::u16string> sent = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Records(sent[0]),
            (std::vector<Entries>{{{u"TABLE_NAME", u"HOSTS"}, {u"HO_NAME", u"lab-05"}, {u"HO_DESCRIPTION", u"one"},
                                   {u"EXITONDUPLICATE", u"Y"}},
                                  {{u"HO_NAME", u"lab-07"}, {u"HO_DESCRIPTION", u"again"},
                                   {u"EXITONDUPLICATE", u"Y"}}}));
  // The existing lab-07 is answered as it is, not made again.
  EXPECT_EQ(NamesOf(made.get()), (std::vector<std::u16string>{u"lab-05", u"lab-07"}));
  // The sinks hear of the call once, not once per host.
  EXPECT_EQ(EventCount(kAddItem), 1u);
}

// One bad name refuses the whole call: in the array of arrays lab-02 is fine, but lab'03 beside it
// keeps both from being sent. Hosts and groups give the same error number and text.
TEST_F(HostFactory, ANameWithACommaOrAnApostropheIsRefusedInEveryFormAndNothingIsSent) {
  struct Case {
    const char* what;
    bool group;
    // Owned by the case; the loop clears it after its checks, so each value can be used for one
    // pass.
    VARIANT data;
  };
  Case cases[] = {
      {"a host's name", false, TextArg(u"lab,02")},
      {"a host's name in an array of texts", false, Texts({u"lab,02", u"build box", u"Y"})},
      {"a host's name in an array of arrays", false, ArrayOfArrays({{u"lab-02", u"x", u"Y"}, {u"lab'03", u"y", u"Y"}})},
      {"a group's name", true, TextArg(u"lab,02")},
      {"a group's name with an apostrophe", true, TextArg(u"night's")},
  };
  CComPtr<IBaseFactory> hosts = Hosts();
  CComPtr<IHostGroupFactory> groups = Groups();
  ASSERT_TRUE(hosts && groups);
  for (Case& c : cases) {
    CComPtr<IDispatch> item;
    const HRESULT hr = c.group ? groups->AddItem(c.data, &item) : hosts->AddItem(c.data, &item);
    EXPECT_EQ(hr, ProductHResult(5100)) << c.what;
    EXPECT_EQ(ProductErrorOf(hr), (std::pair<unsigned, std::u16string>{5100, u"The characters ,' are not allowed."}))
        << c.what;
    // On refusal the caller gets no object, not even a half-made one.
    EXPECT_EQ(item.get(), nullptr) << c.what;
    VariantClear(&c.data);
  }
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());
}

// The host factory asks its sinks first and looks at the value afterwards, so both refused values,
// an empty one and the number 4, raise the adding event. The order matters to a sink, which may
// see values that are then refused.
TEST_F(HostFactory, OtherValuesAreRefusedAfterTheSinksWereAsked) {
  CComPtr<IBaseFactory> hosts = Hosts();
  ASSERT_TRUE(hosts);
  VARIANT empty;
  VariantInit(&empty);
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 4;
  // The list holds bitwise copies of the two VARIANTs. Neither owns memory, so nothing has to be
  // cleared.
  for (const VARIANT& refused : {empty, number}) {
    CComPtr<IDispatch> item;
    EXPECT_EQ(hosts->AddItem(refused, &item), E_INVALIDARG);
    EXPECT_EQ(item.get(), nullptr);
  }
  EXPECT_EQ(EventCount(kAddingItem), 2u);
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());
  // A sink that refuses: nothing is made.
  sink.Veto(kAddingItem);
  VARIANT name = TextArg(u"lab-09");
  CComPtr<IDispatch> item;
  const HRESULT hr = hosts->AddItem(name, &item);
  VariantClear(&name);
  // A veto turns into the product's own error, and although lab-09 is a valid name, no request
  // leaves.
  EXPECT_EQ(ProductErrorOf(hr), (std::pair<unsigned, std::u16string>{1800, u"This method is disabled by event handler."}));
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());
}

// Follows names through their three states: known to the server, unknown with a placeholder key,
// and created, when the placeholder gives way to the real number. Code that keeps a key text from
// before the creation holds an outdated one.
TEST_F(HostFactory, ANameStandsForItsKeyAnUnknownOneForAPlaceholderUntilTheHostExists) {
  CComPtr<IBaseFactory> hosts = Hosts();
  ASSERT_TRUE(hosts);
  std::size_t asked = 0;
  // A known name, in any case, is the server's number; asked once.
  EXPECT_EQ(KeyOf(hosts.get(), u"LAB-07", &asked), KeyOfNumber(hosts.get(), 7));
  EXPECT_EQ(asked, 1u);
  // The answer for LAB-07 is remembered without regard to case, so lab-07 yields the same key with
  // no further request.
  EXPECT_EQ(KeyOf(hosts.get(), u"lab-07", &asked), KeyOfNumber(hosts.get(), 7));
  EXPECT_EQ(asked, 0u);
  const std::vector<std::u16string> sent = Sent(u"GetSimpleKeyEntity");
  ASSERT_FALSE(sent.empty());
  // The name travels as the caller wrote it, in capitals; matching it to lab-07 is left to the
  // server.
  EXPECT_EQ(Records(sent[0]), (std::vector<Entries>{{{u"IDS", u"LAB-07"}, {u"TABLE_NAME", u"HOSTS"}}}));

  // Names the server does not know: the counter's value, then one less;
  // a name given again keeps its placeholder without asking.
  const std::u16string first = KeyOf(hosts.get(), u"ghost-a");
  const std::u16string second = KeyOf(hosts.get(), u"ghost-b");
  const LONG firstNumber = IdOfKey(first);
  // Placeholders start at -1000000 or below and count downwards, far from the positive numbers of
  // real rows. If ghost-a got -1000000, ghost-b gets -1000001.
  EXPECT_LE(firstNumber, -1000000);
  EXPECT_EQ(IdOfKey(second), firstNumber - 1);
  EXPECT_EQ(KeyOf(hosts.get(), u"ghost-a", &asked), first);
  EXPECT_EQ(asked, 0u);

  // A number never reaches the server.
  VARIANT five;
  VariantInit(&five);
  five.vt = VT_I4;
  five.lVal = 5;
  CBstr text;
  const std::size_t before = Sent(u"GetSimpleKeyEntity").size();
  EXPECT_EQ(CoreOf(hosts.get()).KeyToText(five, text), S_OK);
  EXPECT_EQ(IdOfKey(text.Str()), 5);
  EXPECT_EQ(Sent(u"GetSimpleKeyEntity").size(), before);

  // Made by AddItem, the name stands for the server's number.
  VARIANT name = TextArg(u"ghost-a");
  CComPtr<IDispatch> made;
  ASSERT_EQ(hosts->AddItem(name, &made), S_OK);
  VariantClear(&name);
  // AddItem replaced the placeholder: the key now leads to the number that the new item shows in
  // HO_ID.
  EXPECT_EQ(std::to_string(IdOfKey(KeyOf(hosts.get(), u"ghost-a"))), text::Utf16ToUtf8(FieldText(made.get(), u"HO_ID")));

  // Made by a post of a new host: the same.
  VARIANT none;
  VariantInit(&none);
  // VT_NULL asks for a new, unposted item. The host reaches the server with Post, so its name can
  // be set in between.
  none.vt = VT_NULL;
  CComPtr<IDispatch> fresh;
  ASSERT_EQ(hosts->AddItem(none, &fresh), S_OK);
  CComPtr<IBaseField> field = As<IBaseField>(fresh.get());
  VARIANT ghost = TextArg(u"ghost-b");
  BSTR column = SysAllocString(u"HO_NAME");
  EXPECT_EQ(field->put_Field(column, ghost), S_OK);
  SysFreeString(column);
  VariantClear(&ghost);
  ASSERT_EQ(field->Post(), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  // The key is used to find the row, which proves more than that it changed: it must be the number
  // under which ghost-b was stored.
  EXPECT_EQ(requests_->Stored(u"HOSTS", IdOfKey(KeyOf(hosts.get(), u"ghost-b")), u"HO_NAME"), u"ghost-b");
  EXPECT_NE(KeyOf(hosts.get(), u"ghost-b"), second);
}

// Checks the record a Post builds from fields set one by one, where the single-text AddItem would
// have sent the name alone.
TEST_F(HostFactory, ANewHostsPostCarriesItsTableDescriptionAndName) {
  CComPtr<IBaseFactory> hosts = Hosts();
  ASSERT_TRUE(hosts);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  CComPtr<IDispatch> fresh;
  ASSERT_EQ(hosts->AddItem(none, &fresh), S_OK);
  CComPtr<IHost> host = As<IHost>(fresh.get());
  ASSERT_TRUE(host);
  BSTR description = SysAllocString(u"spare");
  EXPECT_EQ(host->put_Description(description), S_OK);
  SysFreeString(description);
  VARIANT name = TextArg(u"lab-10");
  BSTR column = SysAllocString(u"HO_NAME");
  EXPECT_EQ(host->put_Field(column, name), S_OK);
  VariantClear(&name);
  ASSERT_EQ(host->Post(), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  const std::vector<std::u16string> sent = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(sent.size(), 1u);
  // The text has to be read with ReadRecord before fields can be looked up by name. Doing that
  // inside the lambda lets the finished record stay const.
  const CFrec record = [&] {
    CFrec read{CBstr(sent[0])};
    read.ReadRecord();
    return read;
  }();
  EXPECT_EQ(record.GetNameAt(0).Str(), u"TABLE_NAME");
  EXPECT_EQ(record.Get(u"TABLE_NAME").Str(), u"HOSTS");
  // Compares positions, not values: the description has to come before the name in the record.
  EXPECT_LT(record.IndexOf(u"HO_DESCRIPTION"), record.IndexOf(u"HO_NAME"));
  EXPECT_EQ(record.Get(u"HO_DESCRIPTION").Str(), u"spare");
  EXPECT_EQ(record.Get(u"HO_NAME").Str(), u"lab-10");
  SysFreeString(column);
}

// Lists, look-ups by name and removals share one set of remembered names. The list fills it, so a
// name then costs no request, and a removal takes the name out again.
TEST_F(HostFactory, ListsAreAskedByTheSimpleKeyRequestAndRemovalsByNumber) {
  CComPtr<IBaseFactory> hosts = Hosts();
  ASSERT_TRUE(hosts);
  CComPtr<IList> list;
  BSTR all = SysAllocString(u"");
  ASSERT_EQ(hosts->NewList(all, &list), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  SysFreeString(all);
  EXPECT_EQ(NamesOf(list.get()), (std::vector<std::u16string>{u"lab-07", u"Lab-08"}));
  EXPECT_TRUE(Sent(u"GetHostValue").empty());
  const std::vector<std::u16string> sent = Sent(u"GetSimpleKeyEntity");
  ASSERT_FALSE(sent.empty());
  const CFrec request = [&] {
    CFrec read{CBstr(sent[0])};
    read.ReadRecord();
    return read;
  }();
  // The field must be present and empty. Exists is checked first because an empty value alone
  // would not show that the field was sent.
  EXPECT_TRUE(request.Exists(u"IDS"));
  EXPECT_EQ(request.Get(u"IDS").Str(), u"");
  EXPECT_EQ(request.Get(u"TABLE_NAME").Str(), u"HOSTS");

  // The list's names are known: a name asks the server nothing.
  const std::size_t listed = Sent(u"GetSimpleKeyEntity").size();
  // Written in lower case while the server's name is Lab-08; the remembered names are matched
  // without regard to case.
  VARIANT byName = TextArg(u"lab-08");
  CComPtr<IDispatch> item;
  ASSERT_EQ(hosts->get_Item(byName, &item), S_OK);
  VariantClear(&byName);
  EXPECT_EQ(Sent(u"GetSimpleKeyEntity").size(), listed);
  EXPECT_EQ(FieldText(item.get(), u"HO_ID"), u"8");

  // The factory reads an item's key from its key column, not its ID.
  VARIANT key;
  VariantInit(&key);
  // A host's ID is its name, so a removal that used it would send "Lab-08" where the request needs
  // the number 8.
  ASSERT_EQ(CoreOf(hosts.get()).GetItemId(item.get(), &key), S_OK);
  EXPECT_EQ(CBstr::FromVariant(key), u"8");
  VariantClear(&key);
  VARIANT object;
  VariantInit(&object);
  object.vt = VT_DISPATCH;
  // Borrows the pointer without adding a reference, so this VARIANT must not be cleared; item
  // stays the owner.
  object.pdispVal = item.get();
  ASSERT_EQ(hosts->RemoveItem(object), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  const std::vector<std::u16string> removed = Sent(u"DeleteSimpleKeyEntity");
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(Records(removed[0]), (std::vector<Entries>{{{u"TABLE_NAME", u"HOSTS"}, {u"IDS", u"8"}}}));
  EXPECT_EQ(requests_->Stored(u"HOSTS", 8, u"HO_NAME"), u"(no row)");

  // Removed by its name, the name is asked of the server again.
  VARIANT name = TextArg(u"lab-07");
  // The request needs a number, so the name is turned into its key first.
  ASSERT_EQ(hosts->RemoveItem(name), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  VariantClear(&name);
  std::size_t asked = 0;
  // The key itself does not matter here, only the count. The list had made lab-07 known, which
  // would give 0 look-ups; the 1 shows that the removal forgot it.
  KeyOf(hosts.get(), u"lab-07", &asked);
  EXPECT_EQ(asked, 1u);
}

TEST_F(HostFactory, AHostsIdIsItsNameReadAsItsNameField) {
  CComPtr<IBaseFactory> hosts = Hosts();
  ASSERT_TRUE(hosts);
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 7;
  CComPtr<IDispatch> item;
  ASSERT_EQ(hosts->get_Item(key, &item), S_OK);
  CComPtr<IHost> host = As<IHost>(item.get());
  ASSERT_TRUE(host);
  VARIANT id;
  VariantInit(&id);
  // Tracing shows how the ID is obtained: one get_Field call, and no get_ID entry. Routing get_ID
  // through another traced method, or tracing it itself, would break these counts.
  const std::vector<std::u16string> traced = TracedMethods([&] { EXPECT_EQ(host->get_ID(&id), S_OK); });
  EXPECT_EQ(std::count(traced.begin(), traced.end(), u"get_Field"), 1);
  EXPECT_EQ(std::count(traced.begin(), traced.end(), u"get_ID"), 0);
  ASSERT_EQ(id.vt, VT_BSTR);
  EXPECT_EQ(CBstr::FromVariant(id), FieldText(item.get(), u"HO_NAME"));
  VariantClear(&id);
  BSTR name = nullptr, rex = nullptr, description = nullptr;
  EXPECT_EQ(host->get_Name(&name), S_OK);
  // The short getters and the field access read the same row, so the values are those stored for
  // host 7.
  EXPECT_EQ(host->get_RexServer(&rex), S_OK);
  EXPECT_EQ(host->get_Description(&description), S_OK);
  EXPECT_EQ(std::u16string(name), u"lab-07");
  EXPECT_EQ(std::u16string(rex), u"rex7");
  EXPECT_EQ(std::u16string(description), u"old box");
  SysFreeString(name);
  SysFreeString(rex);
  SysFreeString(description);
  // A host has no history of its own; a group has.
  CComPtr<IBaseFieldEx> ex = As<IBaseFieldEx>(item.get());
  EXPECT_FALSE(ex);
}

}  // namespace
}  // namespace qv::testing
