#pragma once
// The five dependent entities around runs, tests and requirement coverage,
// each read and posted through the simple-key requests: a run's iterations
// ("RUN_ITERATIONS") and criteria ("RUN_CRITERIA"), a test's criteria
// ("TEST_CRITERIA"), and how a test configuration ("CONFIGURATION_COVERAGE")
// or a test criterion ("CRITERION_COVERAGE") covers a requirement, owned by
// a requirement-coverage row ("REQ_COVER"). A new one posts TABLE_NAME, its
// creation columns under their own names and OWNER_ID; none sends
// OWNER_TYPE: its owner's table is the class's.
//
// Locks: the entity's own (the base's). A test criterion's lock is its
// test's, asked for through events 14 and 15 with its own lock let go.
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/dependent_entity.h"
#include "client/idl/run_criteria.h"

// What differs between the five: the creation columns, the owner-id column
// and the owner's table.
class CRunDependentEntity : public CQvBaseDependentField {
 public:
  CRunDependentEntity(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link,
                      std::vector<const char16_t*> creationColumns, const char16_t* ownerIdColumn,
                      const char16_t* ownerTable)
      : CQvBaseDependentField(std::move(binding), true),
        link_(std::move(link)),
        creationColumns_(std::move(creationColumns)),
        ownerIdColumn_(ownerIdColumn),
        ownerTable_(ownerTable) {}

  CBstr GetOwnerIdColumn() override { return CBstr(ownerIdColumn_); }
  bool GetOwnerTypeValue(CBstr& table) override {
    table = CBstr(ownerTable_);
    return true;
  }
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;

 protected:
  const CRemApiLinkXPtr link_;

 private:
  const std::vector<const char16_t*> creationColumns_;
  const char16_t* const ownerIdColumn_;
  const char16_t* const ownerTable_;
};

class RunIterationBase final : public CRunDependentEntity {
 public:
  RunIterationBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
      : CRunDependentEntity(std::move(binding), std::move(link), {u"RNI_ORDER", u"RNI_STATUS"}, u"RNI_RUN_ID",
                            u"RUN") {}
};

class RunCriterionBase final : public CRunDependentEntity {
 public:
  RunCriterionBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
      : CRunDependentEntity(std::move(binding), std::move(link),
                            {u"RCR_NAME", u"RCR_CRITERION_ID", u"RCR_CONFIGURATION_ID", u"RCR_STATUS"}, u"RCR_RUN_ID",
                            u"RUN") {}
};

class TestCriterionBase final : public CRunDependentEntity {
 public:
  TestCriterionBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
      : CRunDependentEntity(std::move(binding), std::move(link), {u"TCR_NAME", u"TCR_EXECUTION_STATUS"},
                            u"TCR_TEST_ID", u"TEST") {}

  // A new criterion starts "No Run", created by the connected user.
  HRESULT InitDefaultSubtype(LONG ownerId, const CRemApiLinkXPtr& link) override;
  // Event 14 or 15 ("ADD_TESTCRITERIA1") to the test, which locks or
  // unlocks itself; the criterion's answer is always "not changed".
  HRESULT LockObject(VARIANT_BOOL* changed) override;
  HRESULT UnLockObject() override;
  // The test's lock state.
  HRESULT get_IsLocked(VARIANT_BOOL* locked) override;
  bool LocksOwnRowOnChange() const override { return false; }
};

// The coverage of a requirement by the configuration or criterion the row
// names: target table and column.
class CCoverageRowEntity : public CRunDependentEntity {
 public:
  using CRunDependentEntity::CRunDependentEntity;
  // The entity of targetTable whose id targetColumn holds, in the domain,
  // project and baseline of the row's own key.
  HRESULT GetTarget(const char16_t* targetColumn, const char16_t* targetTable, IDispatch** target);
};

class ConfigurationCoverageBase final : public CCoverageRowEntity {
 public:
  ConfigurationCoverageBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
      : CCoverageRowEntity(std::move(binding), std::move(link), {u"CNC_CONFIGURATION_ID"}, u"CNC_REQ_COVER_ID",
                           u"REQ_COVER") {}
  HRESULT GetConfiguration(IDispatch** configuration) {
    return GetTarget(u"CNC_CONFIGURATION_ID", u"TEST_CONFIGS", configuration);
  }
  // The criterion coverage of the same coverage row in the test sets of
  // cycles: "[Filter]OTHER_CONTEXT:" and this row's id, through the
  // row's criterion-coverage factory. wrapper: this row's object.
  HRESULT GetCriterionCoverage(IDispatch* cycles, IList** list, IDispatch* wrapper);
};

class CriterionCoverageBase final : public CCoverageRowEntity {
 public:
  CriterionCoverageBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
      : CCoverageRowEntity(std::move(binding), std::move(link), {u"CRC_CRITERION_ID"}, u"CRC_REQ_COVER_ID",
                           u"REQ_COVER") {}
  HRESULT GetCriterion(IDispatch** criterion) { return GetTarget(u"CRC_CRITERION_ID", u"TEST_CRITERIA", criterion); }
};
