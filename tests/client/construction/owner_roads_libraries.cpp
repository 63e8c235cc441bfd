// The classes of the libraries, comparisons, file repository and version
// control, each reached from the connection through the members a program
// calls to get it (but the repository's inner store, which no member hands
// out). Where the sample project holds nothing for a member to
// answer with, the road stands in for the server's answer; such an answer
// stays in place for the rest of the session.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "client/core/records/frec.h"
#include "client/entities/defects/repository/extended_storage_proxy.h"
#include "client/idl/comparisons.h"
#include "client/idl/libraries.h"
#include "platform/text/utf.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/client/construction/owner_road_chain.h"
#include "tests/client/construction/owner_roads.h"
#include "tests/client/support/variant_args.h"
#include "tests/gateway/lib/answer.h"

namespace qv::construction_test {
namespace {

using qv::testing::Bstr;
using qv::testing::DateArg;
using qv::testing::NullArg;
using qv::testing::NumberArg;
using qv::testing::TextArg;

template <class Face>
CComPtr<Face> As(IDispatch* object) {
  CComPtr<Face> face;
  if (object) object->QueryInterface(Face::kIid, reinterpret_cast<void**>(&face));
  return face;
}

IDispatch* ConnectionOf(OwnerRoadStart& start) { return start.connection; }

// The first test of the sample project, "Sign in".
CComPtr<IDispatch> FirstTest(Chain& chain, OwnerRoadStart& start) {
  return chain.Get(chain.Get(ConnectionOf(start), u"TestFactory"), u"Item", {NumberArg(1)});
}

// A library posted in the root folder of the project's library tree.
CComPtr<IDispatch> NewLibrary(Chain& chain, OwnerRoadStart& start) {
  CComPtr<IDispatch> root = chain.Get(chain.Get(ConnectionOf(start), u"LibraryFolderFactory"), u"Item", {NumberArg(1)});
  CComPtr<IDispatch> library = chain.Method(chain.Get(root, u"LibraryFactory"), u"AddItem", {NullArg()});
  if (!chain.Put(library, u"Name", TextArg(u"Road library")) || !chain.Run(library, u"Post")) return {};
  return library;
}

// A comparison posted to the project's comparisons.
CComPtr<IComparison> NewComparison(Chain& chain, OwnerRoadStart& start) {
  CComPtr<IDispatch> comparison =
      chain.Method(chain.Get(ConnectionOf(start), u"ComparisonFactory"), u"AddItem", {NullArg()});
  if (!chain.Put(comparison, u"Name", TextArg(u"Road comparison")) || !chain.Run(comparison, u"Post")) return {};
  return As<IComparison>(comparison.get());
}

// The first item of a list a member handed out.
CComPtr<IUnknown> FirstOf(Chain& chain, Chain::On list) {
  return CComPtr<IUnknown>(chain.Get(list, u"Item", {NumberArg(1)}).get());
}

}  // namespace

std::span<const OwnerRoad> LibrariesOwnerRoads() {
  static const std::vector<OwnerRoad> roads = {
      {u"ComparisonSettings",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         Chain chain(why);
         CComPtr<IComparison> comparison = NewComparison(chain, start);
         if (!comparison) return {};
         CComPtr<IComparisonSettings> settings;
         if (!chain.Check(comparison->GetComparisonSettings(Bstr(u"TEST"), nullptr, VARIANT_FALSE, VARIANT_FALSE,
                                                            &settings),
                          "GetComparisonSettings")) {
           return {};
         }
         return CComPtr<IUnknown>(settings.get());
       }},
      {u"ComparisonResult",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         Chain chain(why);
         CComPtr<IComparison> comparison = NewComparison(chain, start);
         if (!comparison) return {};
         // The server finds the test's first version the same as itself.
         start.gateway.Handle(u"CompareEntities", [](const gateway::GatewayRequest&) -> gateway::Reply {
           CFrec found;
           found.Add(u"TYPE", u"TEST");
           found.Add(u"KEY1", u"1");
           found.Add(u"KEY2", u"1");
           found.Add(u"MODIFIED_FIELDS", u"");
           CFrec answer;
           answer.Add(u"RESULTS_LIST", found.WriteText());
           return gateway::Answer().Text(answer.WriteText().View());
         });
         CComPtr<IList> results;
         if (!chain.Check(comparison->CompareVersionedEntities(1, 1, 1, nullptr, Bstr(u"TEST"), &results),
                          "CompareVersionedEntities")) {
           return {};
         }
         return FirstOf(chain, results.get());
       }},
      {u"ApplicationEntityFolder",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         Chain chain(why);
         return Made(chain.Get(chain.Get(ConnectionOf(start), u"ApplicationEntityTreeManager"), u"Root"));
       }},
      {u"ChangeEntityFolder",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         Chain chain(why);
         return Made(chain.Get(chain.Get(ConnectionOf(start), u"ChangeEntityTreeManager"), u"Root"));
       }},
      {u"BaselineItem",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         Chain chain(why);
         // The server holds the test in baseline 1.
         start.gateway.Handle(u"GetBaselineIds", [](const gateway::GatewayRequest&) -> gateway::Reply {
           CFrec answer;
           answer.Add(u"BASELINES_IDS", u"1");
           return gateway::Answer().Text(answer.WriteText().View());
         });
         CComPtr<IBaselineFactory> baselines =
             As<IBaselineFactory>(chain.Get(ConnectionOf(start), u"BaselineFactory").get());
         CComPtr<IBaseField> test = As<IBaseField>(FirstTest(chain, start).get());
         if (!baselines || !test) return {};
         CComPtr<IList> items;
         if (!chain.Check(baselines->BaselineItems(test.get(), &items), "BaselineItems")) return {};
         return FirstOf(chain, items.get());
       }},
      {u"LibraryInfo",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         Chain chain(why);
         return Made(chain.Get(NewLibrary(chain, start), u"LibraryInfo"));
       }},
      {u"LibraryOperationResult",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         Chain chain(why);
         return Made(chain.Method(NewLibrary(chain, start), u"CreateBaselineVerification"));
       }},
      {u"ContentRoot",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         Chain chain(why);
         // A scope item of a new release takes its content from the
         // libraries: a definition of it, then a new root of that.
         CComPtr<IDispatch> release = chain.Method(
             chain.Get(chain.Get(chain.Get(ConnectionOf(start), u"ReleaseFolderFactory"), u"Root"), u"ReleaseFactory"),
             u"AddItem", {NullArg()});
         if (!chain.Put(release, u"Name", TextArg(u"Road release")) || !chain.Put(release, u"StartDate", DateArg(46000)) ||
             !chain.Put(release, u"EndDate", DateArg(46030)) || !chain.Run(release, u"Post")) {
           return {};
         }
         CComPtr<IDispatch> scopeItem = chain.Method(chain.Get(release, u"ScopeItemFactory"), u"AddItem", {NullArg()});
         if (!chain.Put(scopeItem, u"Name", TextArg(u"Road scope")) || !chain.Run(scopeItem, u"Post")) return {};
         CComPtr<IDispatch> definition =
             chain.Method(chain.Get(scopeItem, u"ContentDefinitionFactory"), u"AddItem", {NullArg()});
         if (!chain.Put(definition, u"Name", TextArg(u"Road content")) || !chain.Run(definition, u"Post")) return {};
         return Made(chain.Method(chain.Get(definition, u"ContentRootFactory"), u"AddItem", {NullArg()}));
       }},
      {u"FileData",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         Chain chain(why);
         CComPtr<IDispatch> storage = chain.Get(ConnectionOf(start), u"ExtendedStorage");
         if (!chain.Put(storage, u"ServerPath", TextArg(u"\\\\sample\\repository"))) return {};
         return Made(chain.Get(storage, u"Root"));
       }},
      {u"ExtendedStorage",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         Chain chain(why);
         return Made(chain.Get(ConnectionOf(start), u"ExtendedStorage"));
       }},
      {u"ProjectRepository",
       [](OwnerRoadStart&, std::string&) -> CComPtr<IUnknown> {
         // No member hands it out: the extended storage makes it as the
         // store it forwards to. Made here as the storage makes it, in this
         // program's copy of the library.
         CComPtr<CComObject<CExtendedStorageProxy>> storage = CExtendedStorageProxy::Create(CRemApiLinkXPtr{}, true, u"");
         return CComPtr<IUnknown>(static_cast<IExtendedStorage*>(&storage->Inner()));
       }},
      {u"VersionControl",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         Chain chain(why);
         return Made(chain.Get(FirstTest(chain, start), u"VC"));
       }},
      {u"VersionData",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         Chain chain(why);
         return Made(chain.Get(FirstTest(chain, start), u"VersionData"));
       }},
      {u"VCS",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         Chain chain(why);
         return Made(chain.Get(FirstTest(chain, start), u"VCS"));
       }},
      {u"VersionItem",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         Chain chain(why);
         return FirstOf(chain, chain.Get(chain.Get(FirstTest(chain, start), u"VCS"), u"VersionsEx"));
       }},
  };
  return roads;
}

}  // namespace qv::construction_test
