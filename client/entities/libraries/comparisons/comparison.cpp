/*
 * Puts the automation face of a comparison in front of its inner entity; the comparing itself
 * happens in CQvBaseComparison. A method checks a required out pointer, clears it, and answers
 * kNotAttached when it needs an entity and has none, so a failed call leaves null, 0 or -1 and not
 * the caller's old value. The work then mostly runs inside Guarded, which turns an exception into
 * an error code. BSTR and VARIANT_BOOL arguments become CBstr and bool on the way.
 */
#include "client/entities/libraries/comparisons/comparison.h"

#include "client/entities/libraries/comparisons/comparison_settings.h"
#include "client/framework/automation_wrappers/shown_date.h"

HRESULT CComparison::get_CreationDate(DATE* pVal) {
  const CLogRecord trace = WrapperTrace("get_CreationDate", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (!InnerEntity()) return kNotAttached;
  return Guarded([&] {
    return ReadShownDate(*InnerEntity(), CBstr(u"CMP_CREATION_DATE"), AutomationObject(), pVal);
  });
}

// In spite of the name this gives an object, not a number. The entity builds it anew on each call
// from the CMP_LEFT_VALUE_ fields, and the caller owns the reference.
HRESULT CComparison::get_LeftEntityId(ILibraryInfo** pVal) {
  const CLogRecord trace = WrapperTrace("get_LeftEntityId", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return Guarded([&] { return InnerEntity()->MakeLibraryInfo(true, pVal); });
}

// Works as the left one does, from the CMP_RIGHT_VALUE_ fields.
HRESULT CComparison::get_RightEntityId(ILibraryInfo** pVal) {
  const CLogRecord trace = WrapperTrace("get_RightEntityId", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return Guarded([&] { return InnerEntity()->MakeLibraryInfo(false, pVal); });
}

// For an unposted comparison the entity answers S_FALSE and the root stays null, so a caller that
// tests only for failure must also test the pointer.
HRESULT CComparison::get_LeftRoot(IComparisonNode** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return Guarded([&] { return InnerEntity()->GetRoot(true, pVal); });
}

HRESULT CComparison::get_RightRoot(IComparisonNode** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return Guarded([&] { return InnerEntity()->GetRoot(false, pVal); });
}

HRESULT CComparison::CompareLibraries(ILibraryInfo* lv, LONG lComparedBaselineId, ILibraryInfo* rv,
                                      LONG rComparedBaselineId, IList* comparisonSettingsList,
                                      IComparisonNode** pLeftRoot, IComparisonNode** pRightRoot) {
  const CLogRecord trace = WrapperTrace("CompareLibraries", this);
  // Both roots are optional, and one passed as null is not fetched. They are cleared before the
  // attachment check so that even kNotAttached leaves no stale pointer behind.
  if (pLeftRoot) *pLeftRoot = nullptr;
  if (pRightRoot) *pRightRoot = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return Guarded([&] {
    return InnerEntity()->CompareLibraries(lv, lComparedBaselineId, rv, rComparedBaselineId, comparisonSettingsList,
                                           pLeftRoot, pRightRoot);
  });
}

// The old baseline becomes the left side and the new one the right, so pLeftRoot receives the old
// tree and pRightRoot the new one.
HRESULT CComparison::CompareBaselines(LONG OldBaselineId, LONG NewBaselineId, IList* comparisonSettingsList,
                                      IComparisonNode** pLeftRoot, IComparisonNode** pRightRoot) {
  const CLogRecord trace = WrapperTrace("CompareBaselines", this);
  if (pLeftRoot) *pLeftRoot = nullptr;
  if (pRightRoot) *pRightRoot = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return Guarded([&] {
    return InnerEntity()->CompareBaselines(OldBaselineId, NewBaselineId, comparisonSettingsList, pLeftRoot,
                                           pRightRoot);
  });
}

// Needs no attached entity, because the settings are made from the arguments alone; hence there is
// no kNotAttached check.
HRESULT CComparison::GetComparisonSettings(BSTR pType, IList* fieldsList, VARIANT_BOOL attachmentsNeeded,
                                           VARIANT_BOOL richContentNeeded, IComparisonSettings** pSettings) {
  if (!pSettings) return E_POINTER;
  *pSettings = nullptr;
  return Guarded([&] {
    // Comparing with VARIANT_FALSE takes any nonzero value as true, so a caller's 1 works as well
    // as VARIANT_TRUE, which is -1.
    return CComparisonSettings::Create(CBstr(pType), fieldsList, attachmentsNeeded != VARIANT_FALSE,
                                       richContentNeeded != VARIANT_FALSE, pSettings);
  });
}

// The importer is the left side and the exportable entity the right. The outcome is a list of
// results instead of two trees, and the statistics of the last tree comparison stay as they were.
HRESULT CComparison::CompareEntities(ILibraryInfo* importerInfo, LONG importerBaseLineId,
                                     ILibraryInfo* exportableInfo, LONG exportableBaselineId,
                                     IList* comparisonSettingsList, LONG importedEntityId, LONG exportableEntityId,
                                     BSTR compareEntityType, IList** comparisonResults) {
  const CLogRecord trace = WrapperTrace("CompareEntities", this);
  if (!comparisonResults) return E_POINTER;
  *comparisonResults = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return Guarded([&] {
    return InnerEntity()->CompareEntities(importerInfo, importerBaseLineId, exportableInfo, exportableBaselineId,
                                          comparisonSettingsList, importedEntityId, exportableEntityId,
                                          CBstr(compareEntityType), comparisonResults);
  });
}

// Compares two versions of one entity in the connected project, so no library info is passed; the
// first version is the left side.
HRESULT CComparison::CompareVersionedEntities(LONG EntityID, LONG firstVersionId, LONG secondVersionId,
                                              IList* comparisonSettingsList, BSTR compareEntityType,
                                              IList** comparisonResults) {
  const CLogRecord trace = WrapperTrace("CompareVersionedEntities", this);
  if (!comparisonResults) return E_POINTER;
  *comparisonResults = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return Guarded([&] {
    return InnerEntity()->CompareVersionedEntities(EntityID, firstVersionId, secondVersionId, comparisonSettingsList,
                                                   CBstr(compareEntityType), comparisonResults);
  });
}

// The count comes from the last tree comparison run through this entity. Before the first one it
// is 0 with S_OK, so 0 alone does not tell an unchanged folder type from a comparison not yet run.
HRESULT CComparison::GetComparisonStatistics(VARIANT_BOOL isLeft, BSTR folderEntityType, LONG comparisonChangeType,
                                             LONG* pCount) {
  const CLogRecord trace = WrapperTrace("GetComparisonStatistics", this);
  if (!pCount) return E_POINTER;
  *pCount = 0;
  if (!InnerEntity()) return kNotAttached;
  return Guarded([&] {
    *pCount = InnerEntity()->GetComparisonStatistics(isLeft != VARIANT_FALSE, CBstr(folderEntityType),
                                                     comparisonChangeType);
    return S_OK;
  });
}

HRESULT CComparison::GetCSVReportOnLastComparison(IList* comparisonSettingsList, IList** csvLines) {
  const CLogRecord trace = WrapperTrace("GetCSVReportOnLastComparison", this);
  if (!csvLines) return E_POINTER;
  *csvLines = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return Guarded([&] { return InnerEntity()->GetCSVReportOnLastComparison(comparisonSettingsList, csvLines); });
}

// S_FALSE with -1 means that no baselines are recorded for the comparison. S_OK can carry -1 too,
// when -1 was the baseline id passed for that side, so callers must look at the result code to
// tell the two apart.
HRESULT CComparison::ComparedBaseline(VARIANT_BOOL isLeft, LONG* baselineId) {
  if (!baselineId) return E_POINTER;
  *baselineId = -1;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->ComparedBaseline(isLeft != VARIANT_FALSE, *baselineId) ? S_OK : S_FALSE;
}
