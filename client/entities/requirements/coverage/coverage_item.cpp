/*
 * Answers the automation calls of a coverage row by passing them to the inner entity, which holds
 * the data and does the work. The calls that reach it directly write a log record and return
 * kNotAttached when no inner entity is there; the ones with an out pointer check it and set it to
 * null first, so a failed call leaves no stale pointer. The text properties go through the
 * inherited GetTextProperty with a column name. Post alone makes a decision of its own before
 * forwarding.
 */
#include "client/entities/requirements/coverage/coverage_item.h"

#include "client/core/errors/global_errors.h"
#include "client/entities/requirements/coverage/coverage_columns.h"

HRESULT CCoverageEntity::Post() {
  const CLogRecord trace = WrapperTrace("Post", this);
  if (!InnerEntity()) return kNotAttached;
  // Starts as false and the result of get_Virtual is not looked at, so a row whose state can't be
  // read counts as stored and needs a changed mode to be posted.
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  InnerEntity()->get_Virtual(&isVirtual);
  // A stored row has nothing but its mode to send.
  if (isVirtual != VARIANT_TRUE && !InnerEntity()->CoverageModeChanged()) {
    return Global::MakeQvError(qv::coverage::kReadOnly, qv::coverage::kReadOnlyMessage,
                               InnerEntity()->TypeInfo().typeGuid, IID_IBaseField);
  }
  return InnerEntity()->Post();
}

HRESULT CCoverageEntity::Refresh() {
  const CLogRecord trace = WrapperTrace("Refresh", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->RefreshCoverage();
}

HRESULT CCoverageEntity::Undo() {
  const CLogRecord trace = WrapperTrace("Undo", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->UndoCoverage();
}

HRESULT CCoverageEntity::get_RequirementEntity(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_RequirementEntity", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetRequirementEntity(pVal);
}

HRESULT CCoverageEntity::get_TargetEntity(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_TargetEntity", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetTargetEntity(pVal);
}

HRESULT CCoverageEntity::get_CoverageType(BSTR* pVal) {
  return GetTextProperty("get_CoverageType", CBstr(RC_ENTITY_TYPE), pVal);
}

HRESULT CCoverageEntity::get_Status(BSTR* pVal) { return GetTextProperty("get_Status", CBstr(RC_ENTITY_STATUS), pVal); }

HRESULT CCoverageEntity::get_Name(BSTR* pVal) { return GetTextProperty("get_Name", CBstr(RC_ENTITY_NAME), pVal); }

// Shared body of the two factory properties: member is the name written to the log, factoryClass
// the class name the inner entity looks the factory up by.
HRESULT CCoverageEntity::RowFactory(const char* member, const char16_t* factoryClass, IDispatch** factory) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetRowFactory(factoryClass, factory);
}

HRESULT CCoverageEntity::get_CriterionCoverageFactory(IDispatch** pVal) {
  return RowFactory("get_CriterionCoverageFactory", u"CCriterionCoverageFactory", pVal);
}

HRESULT CCoverageEntity::get_ConfigurationCoverageFactory(IDispatch** pVal) {
  return RowFactory("get_ConfigurationCoverageFactory", u"CConfigurationCoverageFactory", pVal);
}

HRESULT CCoverageEntity::InterfaceSupportsErrorInfo(REFIID riid) {
  // The two coverage interfaces are answered here because the inherited check covers the generic
  // ones.
  return riid == ITestCoverage::kIid || riid == ICoverageEntity::kIid ? S_OK : AllGenericFacesSupportErrorInfo(riid);
}
