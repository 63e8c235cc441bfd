// Component steps at the loopback gateway: adding steps with a text, a
// position or nothing, the parameter names in their texts, removals, and
// the lock and parent they share with their facet and component.
#include <string>
#include <algorithm>
#include <vector>

#include "platform/text/utf.h"

#include "tests/client/entities/business_components/facets/facets_fixture.h"

namespace qv::testing {
namespace {

using Entry = std::pair<std::u16string, std::u16string>;

// Gives the whole refusal text for one parameter name. The name goes in exactly as passed, so a
// caller comparing against an HTML step text must pass the name still escaped, as that refusal
// quotes it. The doubled ampersand belongs to the expected text.
std::u16string BadNameMessage(const std::u16string& name) {
  std::u16string text =
      u"The parameter name <%s> is not valid.\r\nParameter names must begin with a letter, and cannot include "
      u"non-English characters, spaces, or any of the following characters:\r\n! @ # $ % ^ && * () + = [ ] \\ { } | ; "
      u"' : \" , . / <> ? - ~";
  // The 2 is the length of the placeholder. Only the first match is replaced, and the percent sign
  // in the character list is no match because a space follows it.
  text.replace(text.find(u"%s"), 2, name);
  return text;
}

TEST_F(FacetsAtTheGateway, AStepAddedWithATextIsMadeOnTheServer) {
  CComPtr<IBaseFactory> steps = StepsOfManualFacet();
  ASSERT_TRUE(steps);
  // Cleared after the factory has been fetched, so that the posts counted below come from AddItem
  // alone.
  ForgetSent();
  VARIANT one = ArrayOf({Text(u"Log in")});
  CComPtr<IDispatch> made;
  ASSERT_EQ(steps->AddItem(one, &made), S_OK);
  VariantClear(&one);
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  // The entries are compared by index, so both their number and their order are fixed here: table,
  // owner, order, then the record with the new values.
  ASSERT_EQ(posts[0].size(), 4u);
  EXPECT_EQ(posts[0][0], (Entry{u"TABLE_NAME", u"COMPONENT_STEP"}));
  EXPECT_EQ(posts[0][1], (Entry{u"OWNER_ID", u"50"}));
  // The facet holds steps at positions 1 to 3, so the next one is 4. Without a position given, it
  // goes out negated as -4, and the made step must answer 4 once it is posted.
  EXPECT_EQ(posts[0][2], (Entry{u"ORDER", u"-4"}));
  // The fourth entry's value is itself a record in text form; it has to be read before its fields
  // can be asked for.
  CFrec values(CBstr(posts[0][3].second));
  values.ReadRecord();
  EXPECT_EQ(values.Get(u"CS_DESCRIPTION").Str(), u"Log in");
  CComPtr<IComponentStep> step = As<IComponentStep>(made.get());
  ASSERT_TRUE(step);
  LONG order = 0;
  ASSERT_EQ(step->get_Order(&order), S_OK);
  EXPECT_EQ(order, 4);
  // The owner sent is facet 50, yet the step must also know component 7, which stands above that
  // facet.
  EXPECT_EQ(FieldText(step.get(), u"CS_COMPONENT_ID"), u"7");

  // A position given is sent as it is.
  ForgetSent();
  VARIANT placed = ArrayOf({Text(u"Look"), Number(2)});
  // The pointer still holds the first step, so it is emptied before its address is handed out
  // again.
  made.Release();
  ASSERT_EQ(steps->AddItem(placed, &made), S_OK);
  VariantClear(&placed);
  // The position stays positive here, unlike the -4 of a step added without one. If nothing was
  // posted, at() throws and the test fails instead of reading past the end.
  EXPECT_EQ(Sent(u"PostSimpleKeyEntity").at(0).at(2), (Entry{u"ORDER", u"2"}));
}

TEST_F(FacetsAtTheGateway, AddingAStepRefusesBadData) {
  CComPtr<IBaseFactory> steps = StepsOfManualFacet();
  ASSERT_TRUE(steps);
  ForgetSent();
  // A text and a position are the most that AddItem takes; a third element is refused with a
  // product error, while the blank and empty data below get plain E_INVALIDARG.
  VARIANT three = ArrayOf({Text(u"a"), Number(1), Number(2)});
  CComPtr<IDispatch> made;
  EXPECT_EQ(ProductErrorOf(steps->AddItem(three, &made)),
            (std::pair<unsigned, std::u16string>{7008, u"Wrong number of array elements."}));
  VariantClear(&three);
  for (const char16_t* blank : {u"", u"   "}) {
    VARIANT text = Text(blank);
    EXPECT_EQ(steps->AddItem(text, &made), E_INVALIDARG);
    VariantClear(&text);
  }
  // VT_EMPTY is refused, whereas VT_NULL is accepted and makes a step that is not yet posted, as
  // ANewStepPostsLastUnderItsFacet shows.
  VARIANT empty;
  VariantInit(&empty);
  EXPECT_EQ(steps->AddItem(empty, &made), E_INVALIDARG);
  // The data is bad here as well, so E_POINTER shows that the result pointer is tested before the
  // data.
  EXPECT_EQ(steps->AddItem(empty, nullptr), E_POINTER);
  EXPECT_FALSE(made);
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());

  // The add grant of the step table is the first check.
  customization_->failing = "CheckCanAddItem";
  customization_->failOn = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 1421);
  // The text is valid, so only the failing grant can be what refuses this call.
  VARIANT text = Text(u"x");
  EXPECT_EQ(HRESULT_CODE(steps->AddItem(text, &made)), 1421);
  VariantClear(&text);
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());
}

TEST_F(FacetsAtTheGateway, ParameterNamesInStepTextsFollowTheRule) {
  CComPtr<IBaseFactory> steps = StepsOfManualFacet();
  CComPtr<IComponentStep> step = ItemOf<IComponentStep>(steps.get(), 61);
  ASSERT_TRUE(step);
  // An unchanged text passes whatever it holds.
  EXPECT_EQ(step->Validate(), S_OK);
  struct Case {
    const char16_t* description;
    const char16_t* expected;
    const char16_t* refused;  // null: passes
  };
  // Both texts are checked: the third case has its bad name in the expected result. A name may
  // hold digits and an underscore after its first letter, so user_2 passes and 1st does not. In
  // HTML texts the angle brackets are found in escaped form.
  const Case cases[] = {
      {u"Type <<<user>>>", u"", nullptr},
      {u"Type <<<a-b>>>", u"", u"a-b"},
      {u"Type", u"Shows <<<1st>>>", u"1st"},
      {u"<html><body>Type &lt;&lt;&lt;a&amp;b&gt;&gt;&gt;</body></html>", u"", u"a&amp;b"},
      {u"<html><body>Type &lt;&lt;&lt;user_2&gt;&gt;&gt;</body></html>", u"", nullptr},
  };
  for (const Case& c : cases) {
    // Both texts are set in each round; otherwise a bad name left by an earlier case could refuse
    // a later one.
    ASSERT_EQ(step->put_StepDescription(Arg(c.description)), S_OK);
    ASSERT_EQ(step->put_StepExpectedResult(Arg(c.expected)), S_OK);
    const HRESULT hr = step->Validate();
    if (!c.refused) {
      EXPECT_EQ(hr, S_OK) << qv::text::Utf16ToUtf8(c.description);
      continue;
    }
    EXPECT_EQ(ProductErrorOf(hr), (std::pair<unsigned, std::u16string>{7006, BadNameMessage(c.refused)}))
        << qv::text::Utf16ToUtf8(c.description);
    // The post checks the same before it sends anything.
    ForgetSent();
    EXPECT_EQ(HRESULT_CODE(step->Post()), 7006);
    // Only the code was compared for the post, so its description is taken here and does not
    // linger into the next case.
    TakeThreadErrorDescription();
    EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());
  }
}

TEST_F(FacetsAtTheGateway, RemovingStepsSendsTheirIds) {
  CComPtr<IBaseFactory> steps = StepsOfManualFacet();
  ASSERT_TRUE(steps);
  ForgetSent();
  VARIANT keys = ArrayOf({Number(61), Number(62), Number(63)});
  ASSERT_EQ(steps->RemoveItem(keys), S_OK);
  VariantClear(&keys);
  // The whole list of requests is compared, so the three steps must go in a single request, with
  // their ids joined by commas in the order given.
  EXPECT_EQ(Sent(u"DeleteSimpleKeyEntity"),
            (std::vector<Entries>{{{u"TABLE_NAME", u"COMPONENT_STEP"}, {u"IDS", u"61,62,63"}}}));
  // Listed through a newly fetched factory, so the check does not rest on the one that did the
  // removing.
  EXPECT_TRUE(ListIds(StepsOfManualFacet().get()).empty());
}

TEST_F(FacetsAtTheGateway, AStepsLockAndParentAreItsFacetsAndComponents) {
  CComPtr<IComponentStep> step = ItemOf<IComponentStep>(StepsOfManualFacet().get(), 62);
  ASSERT_TRUE(step);
  CComPtr<IDispatch> parent;
  ASSERT_EQ(step->get_Parent(&parent), S_OK);
  CComPtr<IFacet> facet = As<IFacet>(parent.get());
  ASSERT_TRUE(facet);
  EXPECT_EQ(FieldText(facet.get(), u"FCT_ID"), u"50");

  // Reached through the component, the step answers the component.
  CComPtr<IComponentStep> direct = ItemOf<IComponentStep>(StepsOfManualFacet(true).get(), 62);
  ASSERT_TRUE(direct);
  parent.Release();
  ASSERT_EQ(direct->get_Parent(&parent), S_OK);
  CComPtr<IComponent> component = As<IComponent>(parent.get());
  ASSERT_TRUE(component);
  EXPECT_EQ(FieldText(component.get(), u"CO_NAME"), u"Login");

  // Locking a step locks its component, through the facet.
  VARIANT_BOOL changed = VARIANT_TRUE;
  ASSERT_EQ(direct->LockObject(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
  VARIANT_BOOL locked = VARIANT_FALSE;
  ASSERT_EQ(component->get_IsLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_TRUE);
  // Reset so that the answer of the component cannot pass for the answer of the step.
  locked = VARIANT_FALSE;
  ASSERT_EQ(direct->get_IsLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_TRUE);
}

TEST_F(FacetsAtTheGateway, ANewStepPostsLastUnderItsFacet) {
  CComPtr<IBaseFactory> steps = StepsOfManualFacet();
  VARIANT null = NullValue();
  CComPtr<IDispatch> made;
  // VT_NULL makes the step without posting it. Until Post it holds the negated next position, -4
  // after three steps; the post sends that value and the step then reads 4.
  ASSERT_EQ(steps->AddItem(null, &made), S_OK);
  CComPtr<IComponentStep> step = As<IComponentStep>(made.get());
  ASSERT_TRUE(step);
  LONG order = 0;
  ASSERT_EQ(step->get_Order(&order), S_OK);
  EXPECT_EQ(order, -4);
  EXPECT_EQ(FieldText(step.get(), u"CS_FACET_ID"), u"50");
  ASSERT_EQ(step->put_StepDescription(Arg(u"Close")), S_OK);
  ForgetSent();
  ASSERT_EQ(step->Post(), S_OK);
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  // Looks for an entry anywhere in the post, since this test does not depend on the order of the
  // entries.
  auto has = [&](const Entry& entry) {
    return std::find(posts[0].begin(), posts[0].end(), entry) != posts[0].end();
  };
  EXPECT_TRUE(has({u"TABLE_NAME", u"COMPONENT_STEP"}));
  EXPECT_TRUE(has({u"OWNER_ID", u"50"}));
  EXPECT_TRUE(has({u"ORDER", u"-4"}));
  ASSERT_EQ(step->get_Order(&order), S_OK);
  EXPECT_EQ(order, 4);
  EXPECT_EQ(FieldText(step.get(), u"CS_COMPONENT_ID"), u"7");
}

TEST_F(FacetsAtTheGateway, CopiedStepsNameTheirFacetAndPasteAtAPosition) {
  // The gateway answers the paste with a fixed record, so this test covers what is sent and not
  // what a paste stores.
  gateway_.Handle(u"PasteData",
                  [](const gateway::GatewayRequest&) { return gateway::Answer().Text(u"{\r\nCOUNT:2\r\n}\r\n"); });
  CComPtr<ISupportCopyPaste3> steps = As<ISupportCopyPaste3>(StepsOfManualFacet().get());
  ASSERT_TRUE(steps);
  BSTR copied = nullptr;
  ASSERT_EQ(steps->CopyToClipBoard(Arg(u"61,62"), 0, Arg(u""), &copied), S_OK);
  const std::u16string text = Taken(copied);
  CFrec record{CBstr(text)};
  record.ReadRecord();
  EXPECT_EQ(record.Get(u"CS_FACET_ID").Str(), u"50");
  // The facet id must be the last field of the record, behind the step's own fields.
  EXPECT_EQ(record.GetNameAt(record.GetCount() - 1).Str(), u"CS_FACET_ID");

  ForgetSent();
  // The steps were copied from facet 50 and go back to facet 50 at position 2; this is the case in
  // which ISSAME is expected to be Y.
  ASSERT_EQ(steps->PasteFromClipBoard(Arg(text), Arg(u"50"), 0, 2), S_OK);
  const std::vector<Entries> pastes = Sent(u"PasteData");
  ASSERT_EQ(pastes.size(), 1u);
  auto has = [&](const Entry& entry) {
    return std::find(pastes[0].begin(), pastes[0].end(), entry) != pastes[0].end();
  };
  EXPECT_TRUE(has({u"TARGET", u"50"}));
  EXPECT_TRUE(has({u"ORDER", u"2"}));
  EXPECT_TRUE(has({u"ISSAME", u"Y"}));
  // No clipboard text: nothing to paste.
  EXPECT_EQ(steps->PasteFromClipBoard(Arg(u""), Arg(u"50"), 0, 1), S_FALSE);
}

}  // namespace
}  // namespace qv::testing
