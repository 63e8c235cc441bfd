// The classes of business components and of a release's figures, each
// reached from the connection through the members a program calls for it:
// a component folder of the sample project, components made in it with
// their parameters, facets and steps, a runtime parameter of the flow test,
// and the figures of a new release. Each road that makes a component names
// its own, so that no road meets another's row.
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/client/construction/owner_road_chain.h"
#include "tests/client/construction/owner_roads.h"
#include "tests/client/support/variant_args.h"
#include "tests/gateway/lib/answer.h"

// The helpers in a namespace of their own: the area files are compiled as
// one unit, and each keeps its own small helpers.
namespace qv::construction_test::component_roads {
namespace {

using qv::testing::DateArg;
using qv::testing::NullArg;
using qv::testing::NumberArg;
using qv::testing::TextArg;

// The sample project's components folder "Login flows", below the root.
CComPtr<IDispatch> LoginFlowsFolder(Chain& chain, OwnerRoadStart& start) {
  return chain.Get(chain.Get(start.connection, u"ComponentFolderFactory"), u"Item", {NumberArg(4)});
}

// A component posted by its name in folder "Login flows".
CComPtr<IDispatch> NewComponent(Chain& chain, OwnerRoadStart& start, const char16_t* name) {
  return chain.Method(chain.Get(LoginFlowsFolder(chain, start), u"ComponentFactory"), u"AddItem", {TextArg(name)});
}

// A step added to a component: the first posts the component's manual facet.
CComPtr<IDispatch> NewStep(Chain& chain, Chain::On component) {
  return chain.Method(chain.Get(component, u"ComponentStepFactory"), u"AddItem", {TextArg(u"Open the login page")});
}

}  // namespace
}  // namespace qv::construction_test::component_roads

namespace qv::construction_test {

std::span<const OwnerRoad> ComponentsOwnerRoads() {
  using namespace component_roads;
  static const std::vector<OwnerRoad> roads = {
      {u"ComponentFolder",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         Chain chain(why);
         return Made(LoginFlowsFolder(chain, start));
       }},
      {u"Component",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         Chain chain(why);
         return Made(NewComponent(chain, start, u"Road component"));
       }},
      {u"ComponentParam",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         Chain chain(why);
         return Made(chain.Method(
             chain.Get(NewComponent(chain, start, u"Road component with a parameter"), u"ComponentParamFactory"),
             u"AddItem", {NullArg()}));
       }},
      {u"ComponentStep",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         Chain chain(why);
         return Made(NewStep(chain, NewComponent(chain, start, u"Road component with a step")));
       }},
      {u"Facet",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         Chain chain(why);
         // The manual facet its first step posted, as the component lists it.
         CComPtr<IDispatch> component = NewComponent(chain, start, u"Road component with a facet");
         if (!NewStep(chain, component)) return {};
         return Made(chain.Get(chain.Method(chain.Get(component, u"FacetFactory"), u"NewList", {TextArg(u"")}), u"Item",
                               {NumberArg(1)}));
       }},
      {u"RTParam",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         Chain chain(why);
         // Test Search is a flow; its business-process face is handed out
         // as IUnknown.
         CComPtr<IDispatch> test = chain.Get(chain.Get(start.connection, u"TestFactory"), u"Item", {NumberArg(3)});
         CComPtr<IDispatch> flow = ObjectByName(test, u"QueryBusinessProcessInterface", why);
         if (!flow || !chain.Run(flow, u"Load")) return {};
         return Made(chain.Method(flow, u"AddRTParam"));
       }},
      {u"ReleaseManagementInfo",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         Chain chain(why);
         // The server's figures of the release's test instances.
         start.gateway.Handle(u"GetReleaseMetaData", [](const gateway::GatewayRequest&) -> gateway::Reply {
           CFrec answer;
           answer.Add(u"TOTAL_INST", u"4");
           answer.Add(u"TOTAL_UNEXECUTED", u"1");
           return gateway::Answer().Text(answer.WriteText().View());
         });
         CComPtr<IDispatch> release = chain.Method(
             chain.Get(chain.Get(chain.Get(start.connection, u"ReleaseFolderFactory"), u"Root"), u"ReleaseFactory"),
             u"AddItem", {NullArg()});
         if (!chain.Put(release, u"Name", TextArg(u"Road release figures")) ||
             !chain.Put(release, u"StartDate", DateArg(46000)) || !chain.Put(release, u"EndDate", DateArg(46030)) ||
             !chain.Run(release, u"Post")) {
           return {};
         }
         return Made(chain.Get(release, u"ReleaseManagementInfo"));
       }},
  };
  return roads;
}

}  // namespace qv::construction_test
