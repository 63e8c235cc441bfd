#pragma once
// Favorites over a project opened through the real transport at the
// loopback gateway, whose store holds a small favorites tree:
//
//   folder 1 "Team" (public)      holds folder 3 "Sprint" (public) and
//                                  favorite 2 "Shared" (public)
//   folder 2 "Mine" (private)     holds folder 4 "Drafts" (private) and
//                                  favorite 1 "Open bugs" (private)
//   folder 5 "Old" (private) and folder 6 "Archive" (public), empty
//
// The connected user (alice) is in group 3; a test grants her the actions
// it names (Grant), every other action is refused.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "client/core/connection/connection.h"
#include "client/idl/favorites.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/transport_gateway.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/project_store/project_store.h"
#include "tests/gateway/sample_project/sample_project.h"

namespace qv::testing {

class FavoritesAtTheGateway : public TransportGateway {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Alice may perform exactly these actions from now on.
  void Grant(std::initializer_list<const char16_t*> actions);
  // The requests of one server function so far.
  std::vector<std::u16string> Sent(std::u16string_view function);

  // The connection's common factories.
  CComPtr<IFavoriteFactory2> Favorites();
  CComPtr<IFavoriteFolderFactory> Folders();
  // The item of an id.
  CComPtr<IFavorite> Favorite(LONG id);
  CComPtr<IFavoriteFolder> Folder(LONG id);
  // The item of a folder or favorite id; the common factory of either.
  CComPtr<IBaseField> Item(bool folder, LONG id);
  CComPtr<IBaseFactory> FactoryOf(bool folder);

  gateway::ProjectStore store_{{u"alice", u"2026-12-14"}};
  std::unique_ptr<gateway::SampleProject> project_;
  std::unique_ptr<gateway::EntityRequests> requests_;
  std::shared_ptr<FactoryCustomization> customization_ = std::make_shared<FactoryCustomization>();
  std::shared_ptr<FakeServiceMaker> maker_ = std::make_shared<FakeServiceMaker>();
  CComPtr<IQvConnection13> connection_;
  CQvConnection* connectionObject_ = nullptr;
  IObjectTypeTable* previousTypes_ = nullptr;
};

}  // namespace qv::testing
