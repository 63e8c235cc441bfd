// Programs bound early to any version of the component's or the component
// factory's face find them on the objects the connection hands out: every
// version is one face of one object, and a member of each answers.
#include "tests/client/entities/business_components/components/components_fixture.h"

namespace qv::testing {
namespace {

template <class Face>
CComPtr<Face> FaceOf(IUnknown* object) {
  CComPtr<Face> face;
  if (object) object->QueryInterface(Face::kIid, reinterpret_cast<void**>(&face));
  return face;
}

TEST_F(ComponentsAtTheGateway, EachVersionOfTheComponentsFaceIsTheOneFaceAndAnswersItsMembers) {
  CComPtr<IDispatch> item;
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 7;
  ASSERT_EQ(Components()->get_Item(key, &item), S_OK);

  CComPtr<IComponent> first = FaceOf<IComponent>(item.get());
  CComPtr<IComponent2> second = FaceOf<IComponent2>(item.get());
  CComPtr<IComponent3> third = FaceOf<IComponent3>(item.get());
  CComPtr<IComponent4> fourth = FaceOf<IComponent4>(item.get());
  CComPtr<IComponent5> fifth = FaceOf<IComponent5>(item.get());
  ASSERT_TRUE(first && second && third && fourth && fifth);
  // One object: every version leads to the same identity, and the later
  // versions extend the earlier one's slots rather than standing apart.
  EXPECT_EQ(FaceOf<IUnknown>(fifth.get()).get(), FaceOf<IUnknown>(item.get()).get());
  EXPECT_EQ(static_cast<IComponent*>(fifth.get()), first.get());
  EXPECT_EQ(static_cast<IComponent2*>(fifth.get()), second.get());

  BSTR name = nullptr;
  ASSERT_EQ(first->get_Name(&name), S_OK);
  EXPECT_EQ(Taken(name), u"Login");
  LONG area = -1;
  EXPECT_EQ(second->get_ApplicationAreaID(&area), S_OK);
  EXPECT_EQ(area, 0);
  VARIANT_BOOL dynamic = VARIANT_TRUE;
  EXPECT_EQ(third->get_HasDynamicDateParameterValue(&dynamic), E_NOTIMPL);
  CComPtr<IDispatch> facets;
  EXPECT_EQ(fourth->get_FacetFactory(&facets), S_OK);
  EXPECT_TRUE(facets);
  VARIANT_BOOL lockedElsewhere = VARIANT_TRUE;
  EXPECT_EQ(fifth->get_IsLockedByOtherSession(&lockedElsewhere), S_OK);
  EXPECT_EQ(lockedElsewhere, VARIANT_FALSE);
}

TEST_F(ComponentsAtTheGateway, EachVersionOfTheFactorysFaceIsTheOneFaceAndAnswersItsMembers) {
  gateway_.Handle(u"MailEntity", [](const gateway::GatewayRequest&) -> gateway::Reply {
    return gateway::Answer().Text(u"");
  });
  CComPtr<IBaseFactory> components = Components();
  CComPtr<IComponentFactory> first = FaceOf<IComponentFactory>(components.get());
  CComPtr<IComponentFactory2> second = FaceOf<IComponentFactory2>(components.get());
  CComPtr<IComponentFactory3> third = FaceOf<IComponentFactory3>(components.get());
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(static_cast<IComponentFactory*>(third.get()), first.get());
  EXPECT_EQ(static_cast<IComponentFactory2*>(third.get()), second.get());
  EXPECT_EQ(FaceOf<IUnknown>(third.get()).get(), FaceOf<IUnknown>(components.get()).get());

  BSTR why = nullptr;
  VARIANT_BOOL valid = VARIANT_FALSE;
  ASSERT_EQ(first->IsComponentNameValid(Arg(u"Checkout"), &why, &valid), S_OK);
  Taken(why);
  EXPECT_EQ(valid, VARIANT_TRUE);

  // The second version's mail sends the factory's request.
  ForgetSent();
  VARIANT none;
  VariantInit(&none);
  ASSERT_EQ(second->Mail(none, Arg(u"bob"), Arg(u""), 0, Arg(u"Look"), Arg(u"")), S_OK);
  const std::vector<Entries> mailed = Sent(u"MailEntity");
  ASSERT_EQ(mailed.size(), 1u);
  EXPECT_EQ(Nested(mailed[0], u"SendTo"), u"bob");

  // The third version's own members, the graphs over projects, are called
  // through it where the graphs are tested.
}

}  // namespace
}  // namespace qv::testing
