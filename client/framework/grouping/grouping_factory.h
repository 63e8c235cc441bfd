#pragma once
// What a grouping manager asks of the factory that made it: the grouped
// list itself, and the factory's list cache, where the factory's answer
// reader leaves the groups. The manager holds it for its life; a factory
// that goes first answers E_UNEXPECTED from then on.
#include "client/core/text/cbstr.h"
#include "client/idl/zeph.h"
#include "platform/automation/hresult.h"
#include "platform/automation/unknown.h"

class IGroupingFactory {
 public:
  virtual ~IGroupingFactory() = default;
  // The factory's list of a filter text, handed the manager so that its
  // answer reader can build the groups (the factory's NewListInternal).
  virtual HRESULT NewListInternal(const CBstr& filterText, IUnknown* grouping, IList** list) = 0;
  // The list the factory's list cache holds under a filter text; a miss
  // leaves the list null.
  virtual HRESULT GetCachedList(const CBstr& filterText, IList** list) = 0;
  // Drops the list the factory's list cache holds under a filter text.
  virtual HRESULT RemoveCachedList(const CBstr& filterText) = 0;
};
