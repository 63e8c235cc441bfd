// Business components at the loopback gateway: the name rule on every
// road a name takes, the forms of AddItem and the requests they send, a
// new component's post, the field rules of script types, timestamps and
// application areas, lists and removals of a folder's factory, and the
// server operations on one component.
#include "tests/client/entities/business_components/components/components_fixture.h"

namespace qv::testing {
namespace {

// Exercises components and their factories against the fixture's gateway, checking both what the
// caller gets back (HRESULT, product error, field values) and which requests were sent. The stored
// components 7 and 8 in folder 4 are the common starting data, and folder 1 is the root that takes
// no components. Sent returns the recorded requests of one name and ForgetSent clears the record,
// so it has to run before the action whose requests are counted. Where a test needs its own server
// answer, it installs it with gateway_.Handle before making the call that triggers the request.
TEST_F(ComponentsAtTheGateway, TheNameRuleHoldsOnEveryRoad) {
  CComPtr<IBaseFactory> components = Components();
  CComPtr<IComponentFactory3> typed = Typed(components.get());
  ASSERT_TRUE(typed);
  CComPtr<IComponent5> existing = ItemOf<IComponent5>(components.get(), 7);
  ASSERT_TRUE(existing);
  // 255 is the last length accepted and 256 the first refused, so the pair pins both sides of the
  // limit.
  const std::u16string longest(255, u'n');
  const std::u16string tooLong(256, u'n');
  const std::u16string tooLongText =
      u"Invalid component name.\r\nComponent name cannot be longer than 255 characters";
  // The text is compared exactly, so the two spaces after "Invalid" matter.
  const std::u16string emptyText = u"Invalid  name. Empty name is not allowed.";
  struct Case {
    std::u16string name;
    std::u16string stored;  // empty: refused with message
    std::u16string message;
  };
  // Outer blanks are trimmed before the rule applies: "Pay now " is stored as "Pay now", while
  // three blanks shrink to nothing and get the empty-name text, not the bad-character one.
  const Case cases[] = {
      {u" Checkout", u"Checkout", u""},    {u"50%off", u"", kBadNameText},  {u"a*b", u"", kBadNameText},
      {u"{x}", u"", kBadNameText},         {longest, longest, u""},         {tooLong, u"", tooLongText},
      {u"   ", u"", emptyText},            {u"Pay now ", u"Pay now", u""},
  };
  for (const Case& c : cases) {
    // Narrowing char by char loses nothing here because the names are plain ASCII. The cut at 12
    // characters keeps the 255 and 256 character names from flooding the trace.
    SCOPED_TRACE(std::string(c.name.begin(), c.name.begin() + std::min<std::size_t>(c.name.size(), 12)));
    // An empty stored value doubles as the mark of a refusal, so the table cannot describe a name
    // that is accepted and stored empty.
    const bool valid = !c.stored.empty();
    // The factory's check: S_OK either way, the rule's text when refused.
    BSTR error = nullptr;
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(typed->IsComponentNameValid(Arg(c.name), &error, &ok), S_OK);
    EXPECT_EQ(ok, valid ? VARIANT_TRUE : VARIANT_FALSE);
    // Accepted names have an empty message in the table, so this also checks that no complaint
    // accompanies a valid name.
    EXPECT_EQ(Taken(error), c.message);
    // A new component: 7004.
    VARIANT data = Text(c.name.c_str());
    CComPtr<IComponent5> added;
    const HRESULT hr = Add(components.get(), data, added);
    // Cleared before the checks, because a failing ASSERT returns from the test at once and would
    // leave the string allocated.
    VariantClear(&data);
    if (valid) {
      ASSERT_EQ(hr, S_OK);
      EXPECT_EQ(FieldText(added.get(), u"CO_NAME"), c.stored);
    } else {
      EXPECT_EQ(ProductErrorOf(hr), std::make_pair(7004u, c.message));
    }
    // An existing one: 1305, and its name stays.
    const HRESULT put = existing->put_Name(Arg(c.name));
    if (valid) {
      EXPECT_EQ(put, S_OK);
      EXPECT_EQ(FieldText(existing.get(), u"CO_NAME"), c.stored);
    } else {
      EXPECT_EQ(ProductErrorOf(put), std::make_pair(1305u, c.message));
    }
  }
}

TEST_F(ComponentsAtTheGateway, AddItemSendsTheCreateOfItsForm) {
  CComPtr<IBaseFactory> components = Components();
  ASSERT_TRUE(components);
  // The pair form carries the folder and the name. The blanks around x are there to show that the
  // request below gets the trimmed name.
  VARIANT pair = Pair(4, u" x ");
  CComPtr<IComponent5> added;
  ASSERT_EQ(Add(components.get(), pair, added), S_OK);
  VariantClear(&pair);
  ASSERT_TRUE(added);
  std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  // The entries are then checked by index, so their order counts as well as their content.
  ASSERT_EQ(posts[0].size(), 4u);
  EXPECT_EQ(posts[0][0], (std::pair<std::u16string, std::u16string>{u"TABLE_NAME", u"COMPONENT"}));
  EXPECT_EQ(posts[0][1], (std::pair<std::u16string, std::u16string>{u"OWNER_ID", u"4"}));
  EXPECT_EQ(posts[0][2], (std::pair<std::u16string, std::u16string>{u"CO_NAME", u"x"}));
  // NEW_VALUES is a record nested inside the request, so it has to be parsed by itself before its
  // fields can be read. Status and script type were not given by the caller; they are defaults
  // filled in on creation.
  CFrec values{CBstr(Nested(posts[0], u"NEW_VALUES"))};
  values.ReadRecord();
  EXPECT_EQ(values.Get(u"CO_STATUS").Str(), u"Under Development");
  EXPECT_EQ(values.Get(u"CO_SCRIPT_TYPE").Str(), u"MANUAL");
  EXPECT_EQ(FieldText(added.get(), u"CO_FOLDER_ID"), u"4");

  // A plain name on the connection's factory names no folder.
  ForgetSent();
  VARIANT name = Text(u"Search");
  // Drops the component of the previous form so the pointer is free to receive the next one.
  added.Release();
  ASSERT_EQ(Add(components.get(), name, added), S_OK);
  VariantClear(&name);
  posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  // With no folder given, the owner is sent as -1 and not left out.
  EXPECT_EQ(Nested(posts[0], u"OWNER_ID"), u"-1");

  // Refusals, each before anything is sent.
  ForgetSent();
  VARIANT three = Pair(4, u"y", 3);
  added.Release();
  EXPECT_EQ(ProductErrorOf(Add(components.get(), three, added)).first, 5103u);
  VariantClear(&three);
  // VariantInit leaves VT_EMPTY, which is an invalid argument. VT_NULL below is a different case:
  // it asks for a new unnamed component, which folder 4 grants in the next test and the root
  // folder refuses with 5100.
  VARIANT empty;
  VariantInit(&empty);
  EXPECT_EQ(Add(components.get(), empty, added), E_INVALIDARG);
  CComPtr<IBaseFactory> root = FolderComponents(1);
  ASSERT_TRUE(root);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  EXPECT_EQ(ProductErrorOf(Add(root.get(), none, added)),
            std::make_pair(5100u, std::u16string(u"Components cannot be added directly under COMPONENTS folder.")));
  // Nothing has been forgotten since the first refusal, so this one check covers all three.
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());

  // A server's refusal keeps its code and text; the factory names itself
  // and the member in the error.
  gateway_.Handle(u"PostSimpleKeyEntity", [](const gateway::GatewayRequest&) {
    // The cast through int makes the code negative before it is widened: 0x80040000 + 1421 is
    // 0x8004058D, sent as -2147220083. Widened directly from unsigned it would go out as the
    // positive 2147747213.
    return gateway::Answer::Error(static_cast<long long>(static_cast<int>(0x80040000u + 1421)), u"Refused.");
  });
  VARIANT refused = Text(u"Refused one");
  const HRESULT hr = Add(components.get(), refused, added);
  VariantClear(&refused);
  CComPtr<IErrorInfo> info;
  // GetErrorInfo hands over the thread's error object and clears it, so a second call would not
  // find it again. Source and description are therefore both read from this one object.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR source = nullptr;
  BSTR description = nullptr;
  info->GetSource(&source);
  info->GetDescription(&description);
  EXPECT_EQ(hr, static_cast<HRESULT>(0x80040000u + 1421));
  EXPECT_EQ(Taken(source), u"CComponentFactory");
  EXPECT_EQ(Taken(description), u"Refused.");
}

TEST_F(ComponentsAtTheGateway, ANewComponentPostsWithItsFolderCreatorAndDefaultStatus) {
  CComPtr<IBaseFactory> folder = FolderComponents(4);
  ASSERT_TRUE(folder);
  VARIANT none;
  VariantInit(&none);
  // VT_NULL asks for a component without a name; the name follows through put_Name before Post.
  none.vt = VT_NULL;
  CComPtr<IComponent5> added;
  ASSERT_EQ(Add(folder.get(), none, added), S_OK);
  ASSERT_TRUE(added);
  EXPECT_EQ(FieldText(added.get(), u"CO_FOLDER_ID"), u"4");
  EXPECT_EQ(FieldText(added.get(), u"CO_CREATED_BY"), u"alice");
  EXPECT_EQ(FieldText(added.get(), u"CO_SCRIPT_TYPE"), u"MANUAL");
  ASSERT_EQ(added->put_Name(Arg(u"Checkout")), S_OK);
  // Limits the count below to what Post itself sends.
  ForgetSent();
  ASSERT_EQ(added->Post(), S_OK);
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(Nested(posts[0], u"OWNER_ID"), u"4");
  EXPECT_EQ(Nested(posts[0], u"CO_NAME"), u"Checkout");
  VARIANT id;
  VariantInit(&id);
  ASSERT_EQ(added->get_ID(&id), S_OK);
  // Looked up by its new id through the connection's factory, so the checks do not depend on the
  // values held by the object that was posted.
  CComPtr<IComponent5> stored = ItemOf<IComponent5>(Components().get(), id.lVal);
  ASSERT_TRUE(stored);
  EXPECT_EQ(FieldText(stored.get(), u"CO_STATUS"), u"Under Development");
  EXPECT_EQ(FieldText(stored.get(), u"CO_FOLDER_ID"), u"4");

  // Moved into the root folder, a new component is refused before any
  // request.
  added.Release();
  ASSERT_EQ(Add(folder.get(), none, added), S_OK);
  // The component was created under folder 4, so the check in AddItem has already passed. Changing
  // the folder field afterwards shows that Post applies the root folder rule again, with the same
  // code 5100.
  ASSERT_EQ(PutFieldText(added.get(), u"CO_FOLDER_ID", u"1"), S_OK);
  ASSERT_EQ(added->put_Name(Arg(u"Stray")), S_OK);
  ForgetSent();
  EXPECT_EQ(ProductErrorOf(added->Post()).first, 5100u);
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());
}

TEST_F(ComponentsAtTheGateway, PutsFollowTheComponentsFieldRules) {
  CComPtr<IComponent5> login = ItemOf<IComponent5>(Components().get(), 7);
  ASSERT_TRUE(login);
  // Starts as true so that the expected false must have been written by the call.
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(login->get_HasScript(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);

  struct Case {
    VARIANT value;
    HRESULT code;  // product code, 0: stored
    std::u16string stored;
  };
  VARIANT march;
  VariantInit(&march);
  march.vt = VT_DATE;
  SYSTEMTIME parts{};
  parts.wYear = 2024;
  parts.wMonth = 3;
  parts.wDay = 5;
  parts.wHour = 7;
  parts.wMinute = 4;
  parts.wSecond = 9;
  SystemTimeToVariantTime(&parts, &march.date);
  // Only the year differs from the first date: 2200 lies outside 1900 to 2100, while the rest
  // stays valid.
  VARIANT far = march;
  parts.wYear = 2200;
  SystemTimeToVariantTime(&parts, &far.date);
  // Dates are stored without leading zeros, so 5 March 2024, 07:04:09 becomes "2024-3-5 7:4:9".
  // Text that is no date is refused, but empty text is accepted and leaves the field empty.
  const Case cases[] = {{march, 0, u"2024-3-5 7:4:9"},
                        {far, 5100, u""},
                        {Text(u"no date"), 1305, u""},
                        {Text(u""), 0, u""}};
  for (const Case& c : cases) {
    CComPtr<IBaseField> field;
    ASSERT_EQ(login->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)), S_OK);
    const HRESULT hr = field->put_Field(Arg(u"CO_FLCA_CHANGE_TIMESTAMP"), c.value);
    if (c.code == 0) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(FieldText(login.get(), u"CO_FLCA_CHANGE_TIMESTAMP"), c.stored);
    } else {
      const auto [code, text] = ProductErrorOf(hr);
      EXPECT_EQ(code, static_cast<unsigned>(c.code));
      // 5100 is also the code of the root folder refusal, so the text is needed to tell that the
      // year range was the reason.
      if (c.code == 5100) {
        EXPECT_EQ(text, u"The year must be in the range : 1900 - 2100 .");
      }
    }
    // The case is const, so a shallow copy is cleared in its place. It shares the string pointer
    // with the case, which means each case may be cleared only once and its value not used
    // afterwards.
    VARIANT copy = c.value;
    VariantClear(&copy);
  }

  // Leaving MANUAL gives a stored component the automated subtype.
  ASSERT_EQ(login->put_ScriptType(Arg(u"BR-KW")), S_OK);
  EXPECT_EQ(FieldText(login.get(), u"CO_SUBTYPE_ID"), u"ks.nb.component.automated");
  EXPECT_EQ(login->get_HasScript(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  // Takes back the edits so that the flag checks below do not run on the changed script type.
  ASSERT_EQ(login->Undo(), S_OK);

  // Flags: an empty iteratable flag reads as true.
  CComPtr<IComponent5> logout = ItemOf<IComponent5>(Components().get(), 8);
  ASSERT_TRUE(logout);
  EXPECT_EQ(logout->get_IsIteratable(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(login->get_HasPicture(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(login->get_IsIteratable(nullptr), E_POINTER);
  EXPECT_EQ(login->get_HasDynamicDateParameterValue(&flag), E_NOTIMPL);
}

TEST_F(ComponentsAtTheGateway, AFoldersFactoryListsAndRemovesItsComponents) {
  CComPtr<IBaseFactory> folder = FolderComponents(4);
  ASSERT_TRUE(folder);
  EXPECT_EQ(ListIds(folder.get()), (std::vector<LONG>{7, 8}));
  std::vector<Entries> lists = Sent(u"GetSimpleKeyEntity");
  // Only the last request is examined, since others of the same name may have come before it.
  ASSERT_FALSE(lists.empty());
  EXPECT_EQ(Nested(lists.back(), u"TABLE_NAME"), u"COMPONENT");
  EXPECT_EQ(Nested(lists.back(), u"OWNER_ID"), u"4");

  ForgetSent();
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 8;
  ASSERT_EQ(folder->RemoveItem(key), S_OK);
  const std::vector<Entries> deletes = Sent(u"DeleteSimpleKeyEntity");
  ASSERT_EQ(deletes.size(), 1u);
  // A folder's factory names its folder as the owner when it deletes. The connection's factory
  // sends no OWNER_ID, as the application area test shows.
  EXPECT_EQ(deletes[0], (Entries{{u"OWNER_ID", u"4"}, {u"TABLE_NAME", u"COMPONENT"}, {u"IDS", u"8"}}));
  // Listed through the other factory, so the removal is seen beyond the folder it was made in.
  EXPECT_EQ(ListIds(Components().get()), (std::vector<LONG>{7}));
}

TEST_F(ComponentsAtTheGateway, OperationsOnOneComponentSendTheirRequests) {
  std::u16string lockAnswer;
  // The answer is captured by reference and read at call time, so the loop below changes the
  // server's reply without installing a new handler.
  gateway_.Handle(u"IsObjectLocked", [&](const gateway::GatewayRequest&) { return gateway::Answer().Text(lockAnswer); });
  gateway_.Handle(u"GetComponentParametersNames", [](const gateway::GatewayRequest&) {
    return gateway::Answer().Text(u"{\r\nCOMP_PARAM_NAMES:user;password\r\n}\r\n");
  });
  gateway_.Handle(u"DeleteComponentPicture", [](const gateway::GatewayRequest&) { return gateway::Answer().Text(u""); });
  gateway_.Handle(u"ConvertManualTestToComponent",
                  [](const gateway::GatewayRequest&) { return gateway::Answer().Text(u"converted"); });
  CComPtr<IBaseFactory> components = Components();
  CComPtr<IComponent5> login = ItemOf<IComponent5>(components.get(), 7);
  ASSERT_TRUE(login);

  // Locked by another session only when the server says it is not ours;
  // true is VARIANT_TRUE, as scripts compare it with True.
  const std::pair<const char16_t*, VARIANT_BOOL> locks[] = {
      {u"{\r\nLOCKED:Y,\r\nLOCKEDBYME:N\r\n}\r\n", VARIANT_TRUE},
      {u"{\r\nLOCKED:Y,\r\nLOCKEDBYME:Y\r\n}\r\n", VARIANT_FALSE},
      {u"{\r\nLOCKED:N,\r\nLOCKEDBYME:N\r\n}\r\n", VARIANT_FALSE}};
  // The component's own face and its locking face answer alike.
  CComPtr<IObjectLockingSupport3> locking;
  ASSERT_EQ(login->QueryInterface(IObjectLockingSupport3::kIid, reinterpret_cast<void**>(&locking)), S_OK);
  for (const auto& [answer, expected] : locks) {
    lockAnswer = answer;
    VARIANT_BOOL locked = VARIANT_TRUE;
    EXPECT_EQ(login->get_IsLockedByOtherSession(&locked), S_OK);
    EXPECT_EQ(locked, expected);
    // Preset to the opposite of the expected value, so the second interface passes only if it
    // writes its own result.
    locked = expected == VARIANT_TRUE ? VARIANT_FALSE : VARIANT_TRUE;
    EXPECT_EQ(locking->get_IsLockedByOtherSession(&locked), S_OK);
    EXPECT_EQ(locked, expected);
  }
  // Six requests are three answers times two interfaces: the lock state is asked for on each read
  // and not remembered.
  EXPECT_EQ(Sent(u"IsObjectLocked"), std::vector<Entries>(6, Entries{{u"TYPE", u"COMPONENT"}, {u"KEY", u"7"}}));
  // Its lock members are the component's: a lock taken through it is the
  // one the component reports.
  VARIANT_BOOL changed = VARIANT_FALSE, held = VARIANT_FALSE;
  ASSERT_EQ(locking->LockObject(&changed), S_OK);
  EXPECT_EQ(login->get_IsLocked(&held), S_OK);
  EXPECT_EQ(held, VARIANT_TRUE);
  ASSERT_EQ(locking->UnLockObject(), S_OK);
  EXPECT_EQ(login->get_IsLocked(&held), S_OK);
  EXPECT_EQ(held, VARIANT_FALSE);

  BSTR names = nullptr;
  EXPECT_EQ(login->GetComponentParametersNames(&names), S_OK);
  // The caller gets only the value of COMP_PARAM_NAMES, without the record around it.
  EXPECT_EQ(Taken(names), u"user;password");
  EXPECT_EQ(Sent(u"GetComponentParametersNames"), (std::vector<Entries>{{{u"ID", u"7"}}}));

  EXPECT_EQ(login->DeletePicture(Arg(u"")), S_OK);
  EXPECT_EQ(Sent(u"DeleteComponentPicture"), (std::vector<Entries>{{{u"ID", u"7"}}}));
  // Component 7 starts with a picture, so false here is the effect of the deletion.
  VARIANT_BOOL picture = VARIANT_TRUE;
  EXPECT_EQ(login->get_HasPicture(&picture), S_OK);
  EXPECT_EQ(picture, VARIANT_FALSE);

  // Converting two tests names no new component; one test does, trimmed.
  CComPtr<IComponentFactory3> typed = Typed(components.get());
  ASSERT_TRUE(typed);
  BSTR answer = nullptr;
  EXPECT_EQ(typed->convertManualTestToComponent(4, Arg(u" Pay "), Arg(u"1,2"), 2, &answer), S_OK);
  EXPECT_EQ(Taken(answer), u"converted");
  EXPECT_EQ(typed->convertManualTestToComponent(4, Arg(u" Pay "), Arg(u"1"), 1, &answer), S_OK);
  // The second text is not compared; the string is only taken over from the call.
  Taken(answer);
  const std::vector<Entries> converted = Sent(u"ConvertManualTestToComponent");
  ASSERT_EQ(converted.size(), 2u);
  // The first entry of each request holds a nested record. Copying it out in order lets one
  // comparison check names, values, order and the absence of extra fields, such as NEWNAME when
  // two tests are converted.
  const auto inner = [](const Entries& entries) {
    CFrec record{CBstr(entries.at(0).second)};
    record.ReadRecord();
    Entries read;
    for (int k = 0; k < record.GetCount(); ++k) read.emplace_back(record.GetNameAt(k).Str(), record.GetValueAt(k).Str());
    return read;
  };
  EXPECT_EQ(inner(converted[0]),
            (Entries{{u"TESTKEYS", u"1,2"}, {u"DESTINATIONFOLDER", u"4"}, {u"NUMBEROFTESTS", u"2"}}));
  EXPECT_EQ(inner(converted[1]), (Entries{{u"TESTKEYS", u"1"},
                                          {u"DESTINATIONFOLDER", u"4"},
                                          {u"NUMBEROFTESTS", u"1"},
                                          {u"NEWNAME", u"Pay"}}));
  // A bad name goes nowhere.
  EXPECT_EQ(ProductErrorOf(typed->convertManualTestToComponent(4, Arg(u"a|b"), Arg(u"1"), 1, &answer)).first, 1305u);
  EXPECT_EQ(Sent(u"ConvertManualTestToComponent").size(), 2u);
}

TEST_F(ComponentsAtTheGateway, ApplicationAreasGoToTheResourcesTable) {
  SetApplicationAreaService(std::make_shared<FakeApplicationAreas>());
  // The service outlives the test unless it is reset. A destructor does so even when an ASSERT
  // returns early.
  struct Restore {
    ~Restore() { SetApplicationAreaService(nullptr); }
  } restore;
  CComPtr<IComponent5> login = ItemOf<IComponent5>(Components().get(), 7);
  ASSERT_TRUE(login);
  // The application area's id is shown with the offset, stored without.
  ASSERT_EQ(login->put_ApplicationAreaID(1007), S_OK);
  EXPECT_EQ(FieldText(login.get(), u"CO_APP_AREA_ID"), u"1007");
  LONG area = 0;
  EXPECT_EQ(login->get_ApplicationAreaID(&area), S_OK);
  EXPECT_EQ(area, 1007);
  // Zero stands for no area and gets no offset: it reads back as 0, not 1000.
  ASSERT_EQ(login->put_ApplicationAreaID(0), S_OK);
  EXPECT_EQ(login->get_ApplicationAreaID(&area), S_OK);
  EXPECT_EQ(area, 0);
  ASSERT_EQ(login->Undo(), S_OK);

  // Removing application areas only removes resources; a mix removes
  // components as given.
  gateway_.Handle(u"DeleteSimpleKeyEntity", [](const gateway::GatewayRequest&) {
    return gateway::Answer().Text(u"{\r\nIDS:\r\n}\r\n");
  });
  CComPtr<IBaseFactory> components = Components();
  // Packs the ids into a zero-based array of VARIANTs, the form RemoveItem takes for several keys.
  // SafeArrayPutElement copies each element, and VariantClear frees the array with its contents,
  // so the result is saved first.
  const auto remove = [&](std::vector<LONG> ids) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(ids.size()), 0};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
    for (LONG i = 0; i < static_cast<LONG>(ids.size()); ++i) {
      VARIANT id;
      VariantInit(&id);
      id.vt = VT_I4;
      id.lVal = ids[i];
      SafeArrayPutElement(array, &i, &id);
    }
    VARIANT keys;
    VariantInit(&keys);
    keys.vt = VT_ARRAY | VT_VARIANT;
    keys.parray = array;
    const HRESULT hr = components->RemoveItem(keys);
    VariantClear(&keys);
    return hr;
  };
  ForgetSent();
  // Both ids lie above the offset of 1000, so they go to RESOURCES as 1 and 2. In the next call 5
  // is no application area, so the whole list goes to COMPONENT and 1001 keeps its offset.
  EXPECT_EQ(remove({1001, 1002}), S_OK);
  EXPECT_EQ(remove({5, 1001}), S_OK);
  const std::vector<Entries> deletes = Sent(u"DeleteSimpleKeyEntity");
  // One request per call, however many ids it carries.
  ASSERT_EQ(deletes.size(), 2u);
  EXPECT_EQ(deletes[0], (Entries{{u"TABLE_NAME", u"RESOURCES"}, {u"IDS", u"1,2"}}));
  EXPECT_EQ(deletes[1], (Entries{{u"TABLE_NAME", u"COMPONENT"}, {u"IDS", u"5,1001"}}));
}

}  // namespace
}  // namespace qv::testing
