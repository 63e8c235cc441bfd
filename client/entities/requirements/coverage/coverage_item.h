#pragma once
// CCoverageEntity: the automation object of a coverage row (ITestCoverage,
// built on ICoverageEntity), over CQvBaseCoverageEntity. Refresh and Undo
// fill the owner fields of a new row again; Post of a stored row whose
// coverage mode did not change is refused (1304) before anything is sent.
#include "client/entities/requirements/coverage/coverage_entity.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/coverage.h"

inline constexpr CLSID kCoverageEntityClsid = EntityClasses::CoverageEntity.clsid;

class CCoverageEntity
    : public CQvSimpleKeyField<CCoverageEntity, CQvBaseCoverageEntity, ITestCoverage, &kCoverageEntityClsid> {
  using Base = CQvSimpleKeyField<CCoverageEntity, CQvBaseCoverageEntity, ITestCoverage, &kCoverageEntityClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CCoverageEntity)
    QV_INTERFACE(_IBaseField)
    QV_INTERFACE_AS(IBaseField, ITestCoverage)
    QV_INTERFACE_AS(IObjectLockingSupport, ITestCoverage)
    QV_INTERFACE_AS(IObjectLockingSupport2, IBaseField4)
    QV_INTERFACE_AS(ICoverageEntity, ITestCoverage)
    QV_INTERFACE(ITestCoverage)
    QV_INTERFACE(IBaseField2)
    QV_INTERFACE(IBaseField3)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  // ---- IBaseField -------------------------------------------------------------
  HRESULT Post() override;
  HRESULT Refresh() override;
  HRESULT Undo() override;
  // ---- ICoverageEntity ----------------------------------------------------------
  HRESULT get_RequirementEntity(IDispatch** pVal) override;
  HRESULT get_TargetEntity(IDispatch** pVal) override;
  HRESULT get_CoverageType(BSTR* pVal) override;
  HRESULT get_Status(BSTR* pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  // ---- ITestCoverage -------------------------------------------------------------
  HRESULT get_CriterionCoverageFactory(IDispatch** pVal) override;
  HRESULT get_ConfigurationCoverageFactory(IDispatch** pVal) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  HRESULT RowFactory(const char* member, const char16_t* factoryClass, IDispatch** factory);
};
