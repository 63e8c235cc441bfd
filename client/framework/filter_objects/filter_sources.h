#pragma once
// What a filter object asks of the object that made it. A factory's filter
// takes its lists, its fields, its copies and the answers about entity
// subtypes from the factory; a history object's filter takes only its
// lists from the history. Both are held for the filter's life.
#include "client/core/text/cbstr.h"
#include "client/idl/filter.h"
#include "client/idl/zeph.h"
#include "platform/automation/hresult.h"

class IFilterFactory {
 public:
  virtual ~IFilterFactory() = default;
  // The factory's list of a filter text, markers such as "[force_refresh]"
  // included (the factory's NewList).
  virtual HRESULT NewList(const CBstr& filterText, IList** list) = 0;
  // Reads a list this factory made again (the list's own Refresh).
  virtual HRESULT RefreshList(IList* list) = 0;
  // The factory's field objects (each answers IQvField).
  virtual HRESULT Fields(IList** fields) = 0;
  // A new filter object bound to this factory (the factory's Filter).
  virtual HRESULT NewFilter(IDispatch** filter) = 0;
  // The factory's answers about entity subtypes; E_NOINTERFACE when the
  // factory has none.
  virtual HRESULT EntityTypes(ISupportEntityTypes** types) = 0;
};

class IFilterHistory {
 public:
  virtual ~IFilterHistory() = default;
  // The history records a filter text selects (the history's NewList).
  virtual HRESULT NewList(const CBstr& filterText, IList** list) = 0;
};
