#pragma once
// A defect factory of a project opened through the real transport at the
// loopback gateway, whose project store holds the defects; the project's
// field metadata comes from the rows of a customization the test holds.
#include <memory>
#include <string>
#include <vector>

#include "client/core/connection/connection.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/project_store/project_store.h"
#include "tests/gateway/sample_project/sample_project.h"
#include "tests/client/support/transport_gateway.h"

namespace qv::testing {

class FactoryAtTheGateway : public TransportGateway {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The requests of one server function so far.
  std::vector<std::u16string> Sent(std::u16string_view function);
  // Fetches a list through the factory.
  HRESULT List(const std::u16string& filter, FetchListParams& params);
  static std::vector<LONG> Ids(const FetchListParams& params);
  // Called once the sample project is made, before the connection opens
  // it (its account's groups, say).
  virtual void BeforeProjectOpens() {}
  // The store's defect table: a few columns (BG_STATUS, BG_SUMMARY,
  // BG_USER_01, BG_USER_02, BG_VTS) unless a fixture asks for more.
  virtual gateway::TableSchema BugTable() const;
  // The customization's field rows the project opens with.
  virtual std::vector<std::vector<CBstr>> FieldRows() const { return BugFieldRows(); }

  // Set before SetUp: the BUG rows carry a version stamp (BG_VTS), so
  // that their items lock on the server once the factory's type names it.
  bool versionedBugs_ = false;
  // Set before SetUp: further columns of the REQ rows, NULL in the tree
  // the fixture holds.
  std::vector<std::pair<std::u16string, gateway::ColumnType>> moreReqColumns_;
  gateway::ProjectStore store_{{u"alice", u"2026-12-14"}};
  std::unique_ptr<gateway::SampleProject> project_;
  std::unique_ptr<gateway::EntityRequests> requests_;
  std::shared_ptr<FactoryCustomization> customization_ = std::make_shared<FactoryCustomization>();
  std::shared_ptr<FakeServiceMaker> maker_ = std::make_shared<FakeServiceMaker>();
  CComPtr<IQvConnection13> connection_;
  // The connection's own object, whose link the factories are bound with.
  CQvConnection* connectionObject_ = nullptr;
  std::unique_ptr<TableFactory> factory_;
};

}  // namespace qv::testing
