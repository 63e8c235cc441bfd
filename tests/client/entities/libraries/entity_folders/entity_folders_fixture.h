#pragma once
// The application-entity and change-entity folder trees of the sample
// project, opened through the real transport at the loopback gateway,
// whose store answers the simple-key requests of both folder tables.
//
// Application-entity folders (a list of sub-folders also holds the rows
// one level deeper, as the server's does):
//   Alpha (1) under the root: beta (2), which holds Gamma (3), and Delta (4)
//   Zeta (6) under the root
//   Stray (5) under "Unattached"
//   Loop (7) and Back (8), each the other's father
//   Orphan (9), whose father 99 has no row
// Each row keeps the path the server gives it (EntityFolderPath).
// Application entities (TRANSACTIONS): Invoice (1) in Alpha, Invoice copy
// (2) in Gamma, Payment (3) in Zeta, Stray invoice (4) in no folder.
// Change-entity folders: Changes (1) under the root.
#include <memory>
#include <string>
#include <vector>

#include "client/core/connection/connection.h"
#include "client/core/records/frec.h"
#include "client/idl/entity_folders.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/transport_gateway.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/project_store/project_store.h"
#include "tests/gateway/sample_project/sample_project.h"

namespace qv::testing {

inline constexpr HRESULT kNodeError = static_cast<HRESULT>(0x80040000u + 1023);

// The first record of a request's text, and the names of a record's
// items in order.
CFrec FirstRecordOf(const std::u16string& text);
std::vector<std::u16string> ItemNamesOf(const CFrec& record);

class EntityFoldersAtTheGateway : public TransportGateway {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The requests of one server function so far.
  std::vector<std::u16string> Sent(std::u16string_view function);
  // The connection's manager of the application-entity tree (false: of
  // the change-entity tree).
  static CComPtr<IBaseHierarchyTreeManager> Manager(IQvConnection13* connection, bool application = true);
  CComPtr<IBaseHierarchyTreeManager> Manager(bool application = true) { return Manager(connection_.get(), application); }
  // The folder face of a manager's answer.
  static CComPtr<IBaseEntityFolder2> Folder(IDispatch* node);
  CComPtr<IBaseEntityFolder2> NodeById(LONG id, bool application = true);
  static std::u16string NameOf(IDispatch* node);
  static std::u16string PathOf(IBaseEntityFolder2* node);
  // The names of the sub-folders, in list order.
  static std::vector<std::u16string> SubNames(IBaseEntityFolder2* node);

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
