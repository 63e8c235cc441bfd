#pragma once
// CAnalysisSegmentFactory: the factory of analysis segments
// (ANALYSIS_SEGMENTS, 105) and the segments of an extension. The first
// question reads every segment once and groups them by extension; the
// groups are kept with the factory, so an extension no segment has
// answers an empty list, and later questions read nothing again.
#include <map>

#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/entities/releases/analysis_segments/analysis_segment.h"

class CAnalysisSegmentFactory
    : public CKeyedFactory<IAnalysisSegmentFactory, CQvBaseAnalysisSegment, CAnalysisSegment> {
 public:
  // E_NOINTERFACE when a listed item is no analysis segment.
  HRESULT GetExtensionSegments(BSTR Extension, IList** pList) override;

 protected:
  using CKeyedFactory::CKeyedFactory;

 private:
  // Under the factory's lock.
  HRESULT GroupSegments();
  HRESULT NewGroup(CComPtr<IList>& group);

  // By extension, compared without regard to case; under the factory's
  // lock.
  struct NoCaseLess {
    bool operator()(const CBstr& a, const CBstr& b) const;
  };
  std::map<CBstr, CComPtr<IList>, NoCaseLess> groups_;
  bool grouped_ = false;
};

void RegisterAnalysisSegmentFactory();
void UnregisterAnalysisSegmentFactory();
