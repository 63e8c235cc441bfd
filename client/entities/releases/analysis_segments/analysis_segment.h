#pragma once
// CAnalysisSegment: the automation object of an analysis segment
// (ANALYSIS_SEGMENTS, 105), read-only to the client: its extension (the
// module it serves), name and public flag, and the root folders of its
// analysis item tree and its dashboard tree (the folder of the segment
// whose parent is -1). Each root is kept with the object once found,
// under "AIF_SEGMENT_ID" or "DF_SEGMENT_ID" and the segment's id, so that
// asking again reads nothing; a segment without such a folder answers 1023
// "Node not found." and keeps nothing.
#include <map>
#include <string>

#include "client/framework/automation_wrappers/base_field_faces.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/key_entities/simple_key_entity.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/analysis.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

class CQvBaseAnalysisSegment final : public CQvBaseSimpleKeyField {
 public:
  using CQvBaseSimpleKeyField::CQvBaseSimpleKeyField;
};

inline constexpr CLSID kAnalysisSegmentClsid = EntityClasses::AnalysisSegment.clsid;

class CAnalysisSegment
    : public CQvSimpleKeyField<CAnalysisSegment, CQvBaseAnalysisSegment, IAnalysisSegment, &kAnalysisSegmentClsid> {
 public:
  using Base = CQvSimpleKeyField<CAnalysisSegment, CQvBaseAnalysisSegment, IAnalysisSegment, &kAnalysisSegmentClsid>;

  QV_INTERFACE_MAP_BEGIN(CAnalysisSegment)
    QV_INTERFACE_AS(IBaseField, IAnalysisSegment)
    QV_BASE_FIELD_FACES()
    QV_INTERFACE(IAnalysisSegment)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  HRESULT get_Extension(BSTR* pVal) override {
    return GetTextProperty("get_Extension", CBstr(u"AS_EXTENSION"), pVal);
  }
  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", CBstr(u"AS_NAME"), pVal); }
  HRESULT get_Public(VARIANT_BOOL* pVal) override {
    return GetFlagProperty("get_Public", CBstr(u"AS_IS_PUBLIC"), pVal);
  }
  HRESULT get_AnalysisRootFolder(IDispatch** pVal) override;
  HRESULT get_DashboardRootFolder(IDispatch** pVal) override;

 private:
  // The root folder of the tree whose folders name their segment in
  // segmentColumn, as face (GUID{}: the item as it is).
  HRESULT RootFolder(const char16_t* segmentColumn, const char16_t* parentColumn, REFIID face, IDispatch** root);
  HRESULT ReadId(LONG& id);

  // Only around finding or keeping a root; a root not kept is let go
  // outside it.
  qv::locks::Mutex rootsLock_{qv::locks::Rank::kLeaf, "analysis segment roots"};
  std::map<std::u16string, CComPtr<IDispatch>> roots_;
};
