#pragma once
// The fields of a provider that a filter of its collection may use: the
// visible fields that can filter (of the entity type when it follows one),
// with the factory's filter and grouping manager that the list keeps. The
// list is made again whenever the provider's fields reload; the texts of
// the old filter and grouping carry over to the new ones.
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "client/idl/filter.h"
#include "client/idl/grouping.h"
#include "flatapi/field_metadata/field_metadata.h"
#include "platform/com/com_ptr.h"
#include "shared/text/exception.h"

namespace qv::flatapi {

class TQvDataProvider;

// The factory gives no filter to build the list on.
class EFilterError : public qv::shared::Exception {
 public:
  using qv::shared::Exception::Exception;
};

class TQvFilterFieldList {
 public:
  // May change whether an item goes into the list.
  using AddHook = std::function<void(TQvFieldMetaData& item, bool& add)>;
  // The list's refresh step (a form shows the fields again).
  using RefreshEvent = std::function<void(TQvFilterFieldList& list)>;

  // Builds the list for the provider's factory; nothing without one.
  // `followType`: only the fields of that entity type (when the provider's
  // list can follow one). Raises EFilterError when the factory gives no
  // filter.
  void Rebuild(TQvDataProvider& provider, bool followType = false, std::string_view typeId = {});

  int Count() const { return static_cast<int>(items_.size()); }
  TQvFieldMetaData* Items(int index) const;
  IQvFilter* Filter() const { return filter_.get(); }
  IGroupingManager* GroupingManager() const { return grouping_.get(); }

  AddHook OnAddField;
  RefreshEvent OnRefresh;

 private:
  // Items are the provider's; the list only points at them.
  std::vector<std::shared_ptr<TQvFieldMetaData>> items_;
  CComPtr<IQvFilter> filter_;
  CComPtr<IGroupingManager> grouping_;
};

}  // namespace qv::flatapi
