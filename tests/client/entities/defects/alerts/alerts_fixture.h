#pragma once
// A connection to the sample project through the transport, with the
// gateway's alert server beside it (the user's alerts, rules and mail
// conditions seeded small), the project's real permissions over tables the
// test gives, and the alert manager, rules and mail conditions installed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/core/connection/connection.h"
#include "client/core/records/frec.h"
#include "client/idl/alerts.h"
#include "tests/client/support/transport_gateway.h"
#include "tests/gateway/alerts/alert_server.h"
#include "tests/gateway/customization/permission_sections.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/project_store/project_store.h"
#include "tests/gateway/sample_project/sample_project.h"

class IProjectServiceMaker;

namespace qv::testing {

using Entries = std::vector<std::pair<std::u16string, std::u16string>>;

class AlertsAtTheGateway : public TransportGateway {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens the sample project with the account's group mask ("1": group 3;
  // "8": administrators).
  void Open(std::u16string_view mask = u"1");
  const CRemApiLinkXPtr& Link() const;

  // The request records of the function sent since the last look, each
  // as its entries; NEW_VALUES is read as the nested record's entries
  // after the outer ones, prefixed "NEW_VALUES.".
  std::vector<Entries> Sent(std::u16string_view function);
  void ForgetSent();
  // The object the connection hands out through a property getter.
  template <class Face>
  CComPtr<Face> Object(HRESULT (IQvConnection13::*getter)(IDispatch**), const IID& iid) {
    CComPtr<IDispatch> object;
    EXPECT_EQ((connection_.get()->*getter)(&object), S_OK);
    CComPtr<Face> face;
    if (object) object->QueryInterface(iid, reinterpret_cast<void**>(&face));
    return face;
  }

  std::unique_ptr<gateway::SampleProject> project_;
  std::unique_ptr<gateway::AlertServer> alerts_;
  gateway::ProjectStore locks_{{u"alice", u"2026-12-14"}};
  std::unique_ptr<gateway::EntityRequests> requests_;
  CComPtr<IQvConnection13> connection_;
  CQvConnection* connectionObject_ = nullptr;
  std::shared_ptr<IProjectServiceMaker> maker_;
  std::size_t seen_ = 0;
};

// The ids of the alerts of a list, in order.
std::vector<long> AlertIds(IList* list);

}  // namespace qv::testing
