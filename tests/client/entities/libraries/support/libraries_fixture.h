#pragma once
// The sample project opened through the real transport at the loopback
// gateway, whose project store holds the environments and a small content
// set-up, with the subsystem's factory classes and the connection's
// cross-project object installed and the real entity types:
//
//   environments 1 "Staging", 2 "Production"
//   content definitions 1 "Scope 5" (scope item 5, KDW_SCOPE_ITEM) and
//     2 "Scope 6" (scope item 6)
//   content roots 1 "Tests" (definition 1, root TEST_FOLDER 2) and
//     2 "Reqs" (definition 2)
//   content parts 1 "Open bugs" (definition 1), 2 "Lib tests" (library 3,
//     LIBRARIES) and 3 "Stray" (release 4, RELEASES)
//   library folders 1 "Libraries" (the root), 2 "B" and 3 "A" in it, 4 "C"
//     in "B"; libraries 3 "Zeta" and 4 "Alpha" in the root, 5 "Beta" in "B"
//   library parts 1 "Flows" and 2 "Checks" of library 4, 3 "Loose" of none
//   baselines 7 "Sprint" and 8 "Release" of library 4 (capture state 0)
//   baseline roots 1 "Tests" and 2 "Old tests" (obsolete "y") of baseline
//     7, 3 "Reqs" (obsolete "Y") of baseline 8
//   comparisons and comparison nodes: none (a test inserts its own)
// The baselines' own requests are served (EntityRequests::ServeBaselines),
// and the comparisons' and the library-sharing requests
// (LibrarySharingRequests, sharing_).
//
// The connected user (alice) is in group 3; a test grants her the actions
// it names (Grant), every other action is refused.
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/core/connection/connection.h"
#include "client/idl/factory_faces.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/bstr_arg.h"
#include "tests/client/support/transport_gateway.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/library_sharing_requests.h"
#include "tests/gateway/project_store/project_store.h"
#include "tests/gateway/sample_project/sample_project.h"

namespace qv::testing {

using Entries = std::vector<std::pair<std::u16string, std::u16string>>;

class LibrariesAtTheGateway : public TransportGateway {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The last step of SetUp before the project opens, for a fixture that
  // gives the project's store more services.
  virtual void BeforeOpeningProject() {}

  // Alice may perform exactly these actions from now on, as the client's
  // customization and the server both answer.
  void Grant(std::initializer_list<const char16_t*> actions);
  // The request records of one server function so far, each as its
  // entries in order (a nested record stays one entry's text).
  std::vector<Entries> Sent(std::u16string_view function);
  void ForgetSent() { seen_ = gateway_.Log().Requests().size(); }
  // A new factory of the class owned by the entity of the type and id, as
  // an entity's factory property makes it.
  CComPtr<IBaseFactory> OwnedFactory(const char16_t* factoryClass, LONG ownerType, LONG ownerId);
  // A factory the connection hands out through a property getter.
  CComPtr<IBaseFactory> ConnectionFactory(HRESULT (IQvConnection13::*getter)(IDispatch**));
  // The item of a key through a factory, as its face I; null on failure.
  template <class I>
  static CComPtr<I> ItemOf(IBaseFactory* factory, LONG id) {
    CComPtr<IDispatch> item;
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = id;
    if (!factory || FAILED(factory->get_Item(key, &item)) || !item) return {};
    CComPtr<I> face;
    item->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
    return face;
  }
  // The ids of a factory's list of a filter.
  static std::vector<LONG> ListIds(IBaseFactory* factory, const char16_t* filter = u"");

  gateway::ProjectStore store_{{u"alice", u"2026-12-14"}};
  std::unique_ptr<gateway::SampleProject> project_;
  std::unique_ptr<gateway::EntityRequests> requests_;
  // What Grant named last, which the server's requests_ answer from.
  std::set<std::u16string> granted_;
  std::unique_ptr<gateway::LibrarySharingRequests> sharing_;
  std::shared_ptr<FactoryCustomization> customization_ = std::make_shared<FactoryCustomization>();
  std::shared_ptr<FakeServiceMaker> maker_ = std::make_shared<FakeServiceMaker>();
  CComPtr<IQvConnection13> connection_;
  CQvConnection* connectionObject_ = nullptr;
  IObjectTypeTable* previousTypes_ = nullptr;
  std::size_t seen_ = 0;
};

// The text of a field of an item; "(failed)" when it cannot be read.
std::u16string FieldText(IBaseField* item, const char16_t* field);
// Puts a text into a field of an item.
HRESULT PutFieldText(IBaseField* item, const char16_t* field, const char16_t* value);
// Takes a BSTR and frees it.
std::u16string Taken(BSTR text);

}  // namespace qv::testing
