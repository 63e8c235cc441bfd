// A component's own steps over its real facets and steps: the step
// factory of its manual facet, a step posted before that facet was, and
// the step table the component keeps of them.
#include <string>
#include <vector>

#include "tests/client/entities/business_components/facets/facets_fixture.h"

namespace qv::testing {
namespace {

constexpr char16_t kHeader[] =
    u"<html><body><table border=\"1\" width=\"100%\" height=\"10\"><td valign=\"top\" width=\"7%\" height=\"19\">"
    u"<h5><b><i><font face=\"Arial\" color=\"#000000\" size=\"2\">Step</font></i></b></h5></td>    "
    u"<td valign=\"top\" width=\"93%\" height=\"19\"><b><i><font face=\"Arial\" color=\"#000000\" "
    u"size=\"2\">Description</font></i></b></td>\r\n";

std::u16string Row(int number, const std::u16string& text) {
  return u"<tr><td width=\"7%\" height=\"19\">" + CBstr(number).Str() + u"</td>    <td width=\"93%\" height=\"19\">" +
         text + u"</td></tr>\r\n";
}

TEST_F(FacetsAtTheGateway, AComponentWithoutAFacetPostsItWithItsFirstStep) {
  CComPtr<IBaseFactory> steps = StepsOfComponent(8);
  ASSERT_TRUE(steps);
  EXPECT_TRUE(ListIds(steps.get()).empty());
  VARIANT null = NullValue();
  CComPtr<IDispatch> stepObject;
  ASSERT_EQ(steps->AddItem(null, &stepObject), S_OK);
  CComPtr<IComponentStep> step = As<IComponentStep>(stepObject.get());
  ASSERT_TRUE(step);
  ASSERT_EQ(step->put_StepDescription(Arg(u"Sign out")), S_OK);
  ForgetSent();
  ASSERT_EQ(step->Post(), S_OK);
  // The facet went first, then the step under the facet's new id.
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].at(0).second, u"FACETS");
  const std::vector<LONG> facets = ListIds(FacetsOf(8).get());
  ASSERT_EQ(facets.size(), 1u);
  EXPECT_EQ(FieldText(step.get(), u"CS_FACET_ID"), CBstr(facets[0]).Str());
  EXPECT_EQ(FieldText(step.get(), u"CS_COMPONENT_ID"), u"8");
  CComPtr<IFacet> facet = ItemOf<IFacet>(FacetsOf(8).get(), facets[0]);
  ASSERT_TRUE(facet);
  EXPECT_EQ(FieldText(facet.get(), u"FCT_SUBTYPE_ID"), u"ks.nb.facet.MANUAL");
}

// Steps added with their texts are sent at once: the unsaved facet is
// posted before the first of them, so that they are kept under it rather
// than under the facet's temporary id.
TEST_F(FacetsAtTheGateway, StepsAddedWithTextsPostTheirFacetFirst) {
  CComPtr<IBaseFactory> steps = StepsOfComponent(8);
  ASSERT_TRUE(steps);
  ForgetSent();
  for (const char16_t* text : {u"Open the menu", u"Sign out"}) {
    VARIANT description = Text(text);
    CComPtr<IDispatch> step;
    EXPECT_EQ(steps->AddItem(description, &step), S_OK);
    VariantClear(&description);
  }
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[0].at(0).second, u"FACETS");
  const std::vector<LONG> facets = ListIds(FacetsOf(8).get());
  ASSERT_EQ(facets.size(), 1u);
  for (std::size_t i = 1; i < posts.size(); ++i) {
    EXPECT_EQ(posts[i].at(0).second, u"COMPONENT_STEP");
    EXPECT_EQ(posts[i].at(1), (std::pair<std::u16string, std::u16string>{u"OWNER_ID", CBstr(facets[0]).Str()}));
  }
  EXPECT_EQ(ListIds(StepsOfComponent(8).get()).size(), 2u);
}

TEST_F(FacetsAtTheGateway, TheStepTableListsTheManualFacetsSteps) {
  CComPtr<IComponent> login = ItemOf<IComponent>(Components().get(), 7);
  ASSERT_TRUE(login);
  store_.Update(u"COMPONENT_STEP", 62, u"CS_DESCRIPTION", u"<html><body>Type <b>x</b></body></html>");
  ASSERT_EQ(login->SetStepsData(), S_OK);
  EXPECT_EQ(FieldText(login.get(), u"CO_STEPS_DATA"),
            kHeader + Row(1, u"Open") + Row(2, u"Type <b>x</b>") + Row(3, u"Submit") + u"</table></body></html>");

  // A component without steps keeps the header alone.
  CComPtr<IComponent> logout = ItemOf<IComponent>(Components().get(), 8);
  ASSERT_TRUE(logout);
  ASSERT_EQ(logout->SetStepsData(), S_OK);
  EXPECT_EQ(FieldText(logout.get(), u"CO_STEPS_DATA"), std::u16string(kHeader) + u"</table></body></html>");
}

}  // namespace
}  // namespace qv::testing
