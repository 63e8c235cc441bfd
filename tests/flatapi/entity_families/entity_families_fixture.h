#pragma once
// The entity families' exports against the real object model at the
// loopback gateway, the version named through the forwarding connection.
// Test sets, their folder, tests, instances, a run and defects live in a
// project store of the test's own, which answers the object model's
// requests and runs the lists' SQL, so a fault shows as other rows.
//
// The store: test sets 0 "default", 21 "Sprint 0" and 22 "O'Brien" (in
// the folder 12 "Nightly"); tests 7 "Login" and 8 "Logout"; instances of
// test 7 in set 21 numbered 1, 2 and 4 (rows 31 to 33), of test 8 one
// (34), and row 8 (test 7's instance 3 in set 22); the run 51 of test 7's instance 2; defects 1 "Crash on start" and
// 2 "Slow report".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "tests/client/connection_login/session_fixture.h"
#include "client/entities/customization/section_data.h"
#include "tests/flatapi/support/held_forwarder.h"
#include "tests/gateway/entity_requests/entity_requests.h"

namespace qv::flatapi {

using Buffer = qv::testing::CallerBuffer;

std::string LastError();
std::u16string Number(long long value);

class EntityFamilies : public qv::testing::ConnectionSession {
 protected:
  EntityFamilies();
  ~EntityFamilies() override;
  void SetUp() override;
  void TearDown() override;

  // The sample project opened (the account an administrator, who may run
  // statements, unless `administrator` is false), held through a forwarder
  // naming the version.
  void Hold(long major, long minor, bool administrator = true);

  // A column of a stored row, "<none>" when there is no such row.
  std::u16string Stored(const char16_t* table, const char16_t* key_column, long long id, const char16_t* column);
  bool HasRow(const char16_t* table, long long id) { return store_.HasRow(table, id); }
  std::size_t Requests(std::u16string_view function) { return CallsOf(function).size(); }
  // The fields the project's customization serves, under their digest
  // (the client keeps fields by digest: other rows need another one).
  virtual std::vector<customization::SectionRow> FieldRows() const;
  virtual std::u16string FieldsDigest() const { return u"f1e2a1"; }

  gateway::ProjectStore store_;
  gateway::EntityRequests requests_;
  CComPtr<IDispatch> real_;
};

}  // namespace qv::flatapi
