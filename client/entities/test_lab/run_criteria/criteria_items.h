#pragma once
// The automation objects of the dependent entities of runs, tests and
// coverage: the entity faces every owned item has (its own face first,
// then IBaseField2 to IBaseField4), IRunIteration, IRunCriterion and
// ITestCriterion with no member of their own, IConfigurationCoverage with
// its configuration and criterion coverage, ICriterionCoverage with its
// criterion.
#include "client/entities/test_lab/run_criteria/criteria_entities.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/run_criteria.h"

inline constexpr CLSID kRunIterationClsid = EntityClasses::RunIteration.clsid;
inline constexpr CLSID kRunCriterionClsid = EntityClasses::RunCriterion.clsid;
inline constexpr CLSID kTestCriterionClsid = EntityClasses::TestCriterion.clsid;
inline constexpr CLSID kConfigurationCoverageClsid = EntityClasses::ConfigurationCoverage.clsid;
inline constexpr CLSID kCriterionCoverageClsid = EntityClasses::CriterionCoverage.clsid;

class RunIteration
    : public CQvDependentField<RunIteration, RunIterationBase, IRunIteration, &kRunIterationClsid> {};

class RunCriterion
    : public CQvDependentField<RunCriterion, RunCriterionBase, IRunCriterion, &kRunCriterionClsid> {};

class TestCriterion
    : public CQvDependentField<TestCriterion, TestCriterionBase, ITestCriterion, &kTestCriterionClsid> {};

class ConfigurationCoverage
    : public CQvDependentField<ConfigurationCoverage, ConfigurationCoverageBase, IConfigurationCoverage,
                               &kConfigurationCoverageClsid> {
 public:
  HRESULT get_Configuration(IDispatch** pVal) override;
  HRESULT get_CriterionCoverage(IDispatch* cycles, IList** pVal) override;
};

class CriterionCoverage
    : public CQvDependentField<CriterionCoverage, CriterionCoverageBase, ICriterionCoverage,
                               &kCriterionCoverageClsid> {
 public:
  HRESULT get_Criterion(IDispatch** pVal) override;
};
