#pragma once
// The tests of the sample project at the loopback gateway (tests_fixture.h)
// with asset relations: the relations of the store's ASSET_RELATIONS,
// their deleted-asset records (DELETED_ASSETS_INFO, each naming its
// relation in DAI_RELATION_ID), the asset requests served and the asset
// services installed as the module installs them.
//
//   relation 1: test 1 uses resource 7
//   relation 2: test 1 uses component 8, broken (a deleted-asset record 1)
//   relation 3: test 3 uses test 2
// Test 2's TS_HAS_DEPENDENCIES is 2 (used by), test 1's and 3's 1 (using).
#include <string>
#include <utility>
#include <vector>

#include "client/idl/assets.h"
#include "tests/client/entities/test_plan/tests/tests_fixture.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {

using Entries = std::vector<std::pair<std::u16string, std::u16string>>;

class AssetsAtTheGateway : public TestsAtTheGateway {
 protected:
  std::vector<std::vector<CBstr>> FieldRows() const override;
  void SetUp() override;
  void TearDown() override;

  // The requests of a server function since the last ForgetSent, as
  // texts and as their entries.
  std::vector<std::u16string> Sent(std::u16string_view function);
  void ForgetSent() { seen_ = gateway_.Log().Requests().size(); }
  std::vector<Entries> SentEntries(std::u16string_view function);
  // The relation factory a test's automation object hands out.
  CComPtr<IAssetRelationFactory> RelationsOf(ITest3* test);
  // The connection's relation factory.
  CComPtr<IAssetRelationFactory> ConnectionRelations();
  // Adds a relation row.
  void AddRelation(long long id, long long owner, const char16_t* ownerType, long long related,
                   const char16_t* relatedType, const char16_t* broken = u"N");

 private:
  std::size_t seen_ = 0;
};

// The ids of a list's items, in order.
std::vector<LONG> ItemIds(IList* list);

}  // namespace qv::testing
