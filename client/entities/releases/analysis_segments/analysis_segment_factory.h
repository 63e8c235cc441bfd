#pragma once
// CAnalysisSegmentFactory: the factory of analysis segments
// (ANALYSIS_SEGMENTS, 105) and the segments of an extension. The first
// question reads every segment once and groups them by extension; the
// groups are kept with the factory, so an extension no segment has
// answers an empty list, and later questions read nothing again.
#include <map>

#include "platform/locks/ranked.h"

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
  // By extension, compared without regard to case.
  struct NoCaseLess {
    bool operator()(const CBstr& a, const CBstr& b) const;
  };
  using Groups = std::map<CBstr, CComPtr<IList>, NoCaseLess>;
  // Every segment read and grouped, with no lock held: reading a list's
  // items takes the factory's hold, which comes before any lock of ours.
  HRESULT GroupSegments(Groups& groups);
  HRESULT NewGroup(CComPtr<IList>& group);

  // Only around finding or keeping a group; lists are read and let go
  // outside it.
  qv::locks::Mutex groupsLock_{qv::locks::Rank::kLeaf, "analysis segment groups"};
  Groups groups_;
  bool grouped_ = false;
};

void RegisterAnalysisSegmentFactory();
void UnregisterAnalysisSegmentFactory();
