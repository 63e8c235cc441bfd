/*
 * Binds each entity class to the COM object that clients hold. CQvDependentField supplies the
 * shared behaviour from four arguments: the object class, its entity, its own interface and its
 * CLSID. Classes with an interface map of their own try those entries and end in the template's
 * map; the others rely on the template's alone. The coverage getters check their arguments and
 * pass the call to the attached entity, which does the lookup.
 */
#pragma once
// The automation objects of the dependent entities of runs, tests and
// coverage: the entity faces every owned item has (its own face first,
// then IBaseField2 to IBaseField4), IRunIteration, IRunCriterion and
// ITestCriterion with no member of their own, IConfigurationCoverage with
// its configuration and criterion coverage, ICriterionCoverage with its
// criterion.
#include "client/entities/test_lab/run_criteria/criteria_entities.h"
#include "client/framework/automation_wrappers/base_field_faces.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/run_criteria.h"

// The template takes a CLSID by address, so each one needs a named object with static storage.
// Being inline, it has one address in the whole module; with a separate copy in each unit, the
// same class would get a different base type in each.
inline constexpr CLSID kRunIterationClsid = EntityClasses::RunIteration.clsid;
inline constexpr CLSID kRunCriterionClsid = EntityClasses::RunCriterion.clsid;
inline constexpr CLSID kTestCriterionClsid = EntityClasses::TestCriterion.clsid;
inline constexpr CLSID kConfigurationCoverageClsid = EntityClasses::ConfigurationCoverage.clsid;
inline constexpr CLSID kCriterionCoverageClsid = EntityClasses::CriterionCoverage.clsid;

// Declares no map, so interface queries are answered by the inherited one.
class RunIteration
    : public CQvDependentField<RunIteration, RunIterationBase, IRunIteration, &kRunIterationClsid> {};

class RunCriterion
    : public CQvDependentField<RunCriterion, RunCriterionBase, IRunCriterion, &kRunCriterionClsid> {
 public:
  using Base = CQvDependentField<RunCriterion, RunCriterionBase, IRunCriterion, &kRunCriterionClsid>;

  // The chain entry needs the Base alias, since the commas in the full template type would split
  // the macro's argument. An entry with two names answers the first interface through the second,
  // which settles the path where several bases lead to the same interface.
  QV_INTERFACE_MAP_BEGIN(RunCriterion)
    QV_INTERFACE(IRunCriterion)
    QV_INTERFACE_AS(IBaseField, IRunCriterion)
    QV_BASE_FIELD_FACES()
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(IObjectLockingSupport, IRunCriterion)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()
};

// Locking through this object ends at the owning test, because TestCriterionBase overrides the
// lock calls.
class TestCriterion
    : public CQvDependentField<TestCriterion, TestCriterionBase, ITestCriterion, &kTestCriterionClsid> {};

class ConfigurationCoverage
    : public CQvDependentField<ConfigurationCoverage, ConfigurationCoverageBase, IConfigurationCoverage,
                               &kConfigurationCoverageClsid> {
 public:
  using Base = CQvDependentField<ConfigurationCoverage, ConfigurationCoverageBase, IConfigurationCoverage,
                                 &kConfigurationCoverageClsid>;

  // Here the common field faces stand ahead of the class's own, whereas RunCriterion lists its own
  // first. The chain to Base comes last, so it serves what the entries above do not name.
  QV_INTERFACE_MAP_BEGIN(ConfigurationCoverage)
    QV_INTERFACE_AS(IBaseField, IConfigurationCoverage)
    QV_BASE_FIELD_FACES()
    QV_INTERFACE(IConfigurationCoverage)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(IObjectLockingSupport, IConfigurationCoverage)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  HRESULT get_Configuration(IDispatch** pVal) override;
  // A null cycles sets an empty context on the factory, and the list request then goes without
  // CYCLES_IDS.
  HRESULT get_CriterionCoverage(IDispatch* cycles, IList** pVal) override;
};

// The mirror of ConfigurationCoverage for the criterion side: its one getter resolves
// CRC_CRITERION_ID to an entity of TEST_CRITERIA.
class CriterionCoverage
    : public CQvDependentField<CriterionCoverage, CriterionCoverageBase, ICriterionCoverage,
                               &kCriterionCoverageClsid> {
 public:
  using Base = CQvDependentField<CriterionCoverage, CriterionCoverageBase, ICriterionCoverage, &kCriterionCoverageClsid>;

  // IObjectLockingSupport is answered through the class's own interface, so a lock call made
  // through either face reaches the same object.
  QV_INTERFACE_MAP_BEGIN(CriterionCoverage)
    QV_INTERFACE_AS(IBaseField, ICriterionCoverage)
    QV_BASE_FIELD_FACES()
    QV_INTERFACE(ICriterionCoverage)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(IObjectLockingSupport, ICriterionCoverage)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  HRESULT get_Criterion(IDispatch** pVal) override;
};
