#pragma once
// Making the filter objects. Each answers the new filter's IDispatch (its
// late-binding face), bound before anyone else sees it.
#include <memory>

#include "client/core/text/cbstr.h"
#include "client/framework/filter_objects/filter_sources.h"
#include "client/framework/filters/filter_fields.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"

// A filter of the factory's lists of `tableName`; `fields` answers about
// the table's columns.
HRESULT CreateFactoryFilter(std::shared_ptr<IFilterFactory> factory, const CBstr& tableName,
                            std::shared_ptr<IFilterFields> fields, IDispatch** filter);
// The same for a factory of tree-shaped entities: a CHierarchyFilter.
HRESULT CreateHierarchyFilter(std::shared_ptr<IFilterFactory> factory, const CBstr& tableName,
                              std::shared_ptr<IFilterFields> fields, IDispatch** filter);
// A filter of a history's records; the key of the history's entity (empty
// for a factory's history) becomes its HS_KEY condition, checked as a
// client's condition is.
HRESULT CreateHistoryFilter(std::shared_ptr<IFilterHistory> history, const CBstr& entityKey,
                            std::shared_ptr<IFilterFields> fields, IDispatch** filter);
