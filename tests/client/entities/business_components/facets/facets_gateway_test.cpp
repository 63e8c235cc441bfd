// Facets at the loopback gateway: what AddItem sends and refuses on a
// component's factory and on the connection's, the step factory a facet
// keeps, and the facet's component.
#include <string>
#include <vector>

#include "tests/client/entities/business_components/facets/facets_fixture.h"

namespace qv::testing {
namespace {

using Entry = std::pair<std::u16string, std::u16string>;

TEST_F(FacetsAtTheGateway, AddingASubtypePostsItUnderTheComponent) {
  // Component 8 starts without a facet, so the single id listed at the end can only be the one
  // added here.
  CComPtr<IBaseFactory> facets = FacetsOf(8);
  ASSERT_TRUE(facets);
  ForgetSent();
  VARIANT subtype = Text(u"ks.nb.facet.MANUAL");
  CComPtr<IDispatch> made;
  ASSERT_EQ(facets->AddItem(subtype, &made), S_OK);
  VariantClear(&subtype);
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  // Three entries and no more: unlike a step, a facet is posted without an ORDER entry.
  ASSERT_EQ(posts[0].size(), 3u);
  EXPECT_EQ(posts[0][0], (Entry{u"TABLE_NAME", u"FACETS"}));
  EXPECT_EQ(posts[0][1], (Entry{u"OWNER_ID", u"8"}));
  EXPECT_EQ(posts[0][2].first, u"NEW_VALUES");
  // The new values travel as a record in text form, which must be read before the subtype can be
  // compared.
  CFrec values(CBstr(posts[0][2].second));
  values.ReadRecord();
  EXPECT_EQ(values.Get(u"FCT_SUBTYPE_ID").Str(), u"ks.nb.facet.MANUAL");
  CComPtr<IFacet> facet = As<IFacet>(made.get());
  ASSERT_TRUE(facet);
  EXPECT_EQ(FieldText(facet.get(), u"FCT_COMPONENT_ID"), u"8");
  EXPECT_EQ(ListIds(FacetsOf(8).get()).size(), 1u);
}

TEST_F(FacetsAtTheGateway, AddItemRefusesWhatItCannotPost) {
  CComPtr<IBaseFactory> owned = FacetsOf(8);
  CComPtr<IBaseFactory> connection = ConnectionFactory(&IQvConnection13::get_FacetFactory);
  ASSERT_TRUE(owned && connection);
  struct Case {
    const char* what;
    bool onComponent;
    // ArrayOf frees the texts of these elements when it builds the array, so each case may be
    // turned into an array only once.
    std::vector<VARIANT> elements;  // empty: the text below
    const char16_t* text;
    unsigned code;
  };
  // A component's factory knows its owner and takes the subtype alone; the connection's needs
  // subtype and owner together. An empty subtype gets the same code and text as a wrong element
  // count.
  const Case cases[] = {
      {"an empty subtype", true, {}, u"", 24008},
      {"an owner given to a component's factory", true, {Text(u"ks.nb.facet.MANUAL"), Number(8)}, nullptr, 24008},
      {"no owner given to the connection's", false, {Text(u"ks.nb.facet.MANUAL")}, nullptr, 24008},
      {"three elements", false, {Text(u"ks.nb.facet.MANUAL"), Number(8), Number(1)}, nullptr, 24008},
  };
  ForgetSent();
  for (const Case& c : cases) {
    // Either way the variant owns its content, so the one VariantClear after the call frees it for
    // both shapes.
    VARIANT data = c.elements.empty() ? Text(c.text) : ArrayOf(c.elements);
    CComPtr<IDispatch> made;
    const HRESULT hr = (c.onComponent ? owned : connection)->AddItem(data, &made);
    VariantClear(&data);
    const auto [code, text] = ProductErrorOf(hr);
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(text, u"Wrong number of array elements.") << c.what;
    EXPECT_FALSE(made) << c.what;
  }
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());

  VARIANT empty;
  VariantInit(&empty);
  CComPtr<IDispatch> made;
  EXPECT_EQ(owned->AddItem(empty, &made), E_INVALIDARG);
  // The data is empty too, so the missing result pointer must be noticed before the data is looked
  // at.
  EXPECT_EQ(owned->AddItem(empty, nullptr), E_POINTER);

  // The connection's factory takes the component with the subtype.
  VARIANT pair = ArrayOf({Text(u"ks.nb.facet.BR-KW"), Number(8)});
  ASSERT_EQ(connection->AddItem(pair, &made), S_OK);
  VariantClear(&pair);
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  // The sent requests were last cleared before the refusals, so a count of one also confirms that
  // none of them posted.
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0][1], (Entry{u"OWNER_ID", u"8"}));
}

TEST_F(FacetsAtTheGateway, AFacetKeepsItsStepFactoryAndKnowsItsComponent) {
  CComPtr<IFacet> facet = ItemOf<IFacet>(FacetsOf(7).get(), 50);
  ASSERT_TRUE(facet);
  CComPtr<IDispatch> first, second;
  ASSERT_EQ(facet->get_StepsFactory(&first), S_OK);
  ASSERT_EQ(facet->get_StepsFactory(&second), S_OK);
  ASSERT_TRUE(first);
  // Comparing the raw pointers proves that the second call hands out the kept factory and not an
  // equal new one.
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(ListIds(As<IBaseFactory>(first.get()).get()), (std::vector<LONG>{61, 62, 63}));
  EXPECT_EQ(facet->get_StepsFactory(nullptr), E_POINTER);

  CComPtr<IDispatch> parent;
  ASSERT_EQ(facet->get_Parent(&parent), S_OK);
  CComPtr<IComponent5> component = As<IComponent5>(parent.get());
  ASSERT_TRUE(component);
  EXPECT_EQ(FieldText(component.get(), u"CO_NAME"), u"Login");
}

TEST_F(FacetsAtTheGateway, AFacetMadeBeforeItsComponentWasPostedFindsIt) {
  // A component made unposted, its facet made through it, then the
  // component posted: the facet learns the new id.
  CComPtr<IComponent5> component;
  VARIANT null = NullValue();
  // Null data makes the component without posting it, so the facet made below has no posted
  // component to refer to yet.
  ASSERT_EQ(Add(FolderComponents(4).get(), null, component), S_OK);
  VARIANT name = Text(u"Checkout");
  ASSERT_EQ(component->put_Field(Arg(u"CO_NAME"), name), S_OK);
  VariantClear(&name);
  CComPtr<IDispatch> made;
  ASSERT_EQ(component->get_FacetFactory(&made), S_OK);
  CComPtr<IDispatch> facetObject;
  // The facet is made from null data as well and is never posted by this test, so its component id
  // can change only through the component's Post.
  ASSERT_EQ(As<IBaseFactory>(made.get())->AddItem(null, &facetObject), S_OK);
  CComPtr<IFacet> facet = As<IFacet>(facetObject.get());
  ASSERT_TRUE(facet);
  ASSERT_EQ(component->Post(), S_OK);
  // Read after Post, because the id to compare with is the one the component has once it is
  // posted.
  const std::u16string id = FieldText(component.get(), u"CO_ID");
  EXPECT_EQ(FieldText(facet.get(), u"FCT_COMPONENT_ID"), id);
  CComPtr<IDispatch> parent;
  ASSERT_EQ(facet->get_Parent(&parent), S_OK);
  // The parent must be found by the new id, and its name shows that it is the component just
  // posted and not 7 or 8.
  EXPECT_EQ(FieldText(As<IComponent5>(parent.get()).get(), u"CO_NAME"), u"Checkout");
}

}  // namespace
}  // namespace qv::testing
