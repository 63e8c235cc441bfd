/*
 * Joins the comparison entity to its automation faces. Simple properties are read inline from CMP_
 * fields through the base class's helpers, while the comparing methods go on to the inner entity.
 * The comparison must be posted before anything is compared, since the server works on its id;
 * roots, statistics and compared baselines are useful only after a tree comparison has run.
 */
#pragma once
// CComparison: the automation object of a comparison: the entity faces
// with IComparison1 (over IComparison, on IBaseFieldEx) as its own face,
// and _IComparisonInternal, through which its nodes learn the baselines a
// library comparison compared.
#include "client/core/errors/global_errors.h"
#include "client/entities/libraries/comparisons/comparison_entity.h"
#include "client/framework/automation_wrappers/base_field_faces.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/comparisons.h"

// Being inline, the constant has one address in the whole program. The base class takes that
// address as a template argument, so every source file names the same base type.
inline constexpr CLSID kComparisonClsid = EntityClasses::Comparison.clsid;

class CComparison : public CQvSimpleKeyField<CComparison, CQvBaseComparison, IComparison1, &kComparisonClsid>,
                    public _IComparisonInternal {
  using Base = CQvSimpleKeyField<CComparison, CQvBaseComparison, IComparison1, &kComparisonClsid>;

 public:
  // Several faces are answered through IComparison1, which names one path to a base that could
  // otherwise be reached in more than one way. An interface not listed here is passed on to the
  // map of Base.
  QV_INTERFACE_MAP_BEGIN(CComparison)
    QV_INTERFACE_AS(IBaseField, IComparison1)
    QV_INTERFACE_AS(IBaseFieldEx, IComparison1)
    QV_BASE_FIELD_FACES()
    QV_INTERFACE_AS(IComparison, IComparison1)
    QV_INTERFACE(IComparison1)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(IObjectLockingSupport, IComparison1)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE(_IComparisonInternal)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    // Errors of this class are raised under the iid of IComparison, although its own face is
    // IComparison1. Without this answer a client that asks before reading the error information
    // could ignore it.
    return riid == IComparison::kIid ? S_OK : Base::InterfaceSupportsErrorInfo(riid);
  }

  // Of the CMP_ properties declared here, the name is the only one with a setter.
  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", CBstr(u"CMP_NAME"), pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutTextProperty("put_Name", CBstr(u"CMP_NAME"), newVal); }
  HRESULT get_CreatorUser(BSTR* pVal) override {
    return GetTextProperty("get_CreatorUser", CBstr(u"CMP_CREATED_BY"), pVal);
  }
  // CMP_CREATION_DATE as a date (0 while it is empty).
  HRESULT get_CreationDate(DATE* pVal) override;
  HRESULT get_LeftEntityId(ILibraryInfo** pVal) override;
  HRESULT get_RightEntityId(ILibraryInfo** pVal) override;
  HRESULT get_LeftRoot(IComparisonNode** pVal) override;
  HRESULT get_RightRoot(IComparisonNode** pVal) override;
  HRESULT get_State(LONG* pVal) override { return GetNumberProperty("get_State", CBstr(u"CMP_STATE"), pVal); }
  HRESULT CompareLibraries(ILibraryInfo* lv, LONG lComparedBaselineId, ILibraryInfo* rv, LONG rComparedBaselineId,
                           IList* comparisonSettingsList, IComparisonNode** pLeftRoot,
                           IComparisonNode** pRightRoot) override;
  HRESULT CompareBaselines(LONG OldBaselineId, LONG NewBaselineId, IList* comparisonSettingsList,
                           IComparisonNode** pLeftRoot, IComparisonNode** pRightRoot) override;
  HRESULT GetComparisonSettings(BSTR pType, IList* fieldsList, VARIANT_BOOL attachmentsNeeded,
                                VARIANT_BOOL richContentNeeded, IComparisonSettings** pSettings) override;
  HRESULT CompareEntities(ILibraryInfo* importerInfo, LONG importerBaseLineId, ILibraryInfo* exportableInfo,
                          LONG exportableBaselineId, IList* comparisonSettingsList, LONG importedEntityId,
                          LONG exportableEntityId, BSTR compareEntityType, IList** comparisonResults) override;
  HRESULT CompareVersionedEntities(LONG EntityID, LONG firstVersionId, LONG secondVersionId,
                                   IList* comparisonSettingsList, BSTR compareEntityType,
                                   IList** comparisonResults) override;
  HRESULT GetComparisonStatistics(VARIANT_BOOL isLeft, BSTR folderEntityType, LONG comparisonChangeType,
                                  LONG* pCount) override;
  HRESULT GetCSVReportOnLastComparison(IList* comparisonSettingsList, IList** csvLines) override;

  // ---- _IComparisonInternal
  HRESULT ComparedBaseline(VARIANT_BOOL isLeft, LONG* baselineId) override;

  // Its own members convert exceptions like every other member.
  template <class Body>
  HRESULT Guarded(Body body) {
    // The body is any callable that returns an HRESULT, and its result passes through unchanged,
    // S_FALSE included. Exceptions must not cross the automation boundary, so whatever is thrown
    // ends here as error 5000; the detail of the exception is lost, and code that wants to keep it
    // must catch it further in.
    try {
      return body();
    } catch (...) {
      return Global::MakeQvError(5000, u"Unknown error", kComparisonClsid, IComparison::kIid);
    }
  }
};
