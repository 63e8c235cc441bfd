/*
 * Builds the list of fields that a filter may use, together with the factory's filter and grouping
 * objects. Rebuild carries the text of the old objects over to the new ones, applies an entity
 * type to the metadata when asked, and then collects the fields that qualify. The items are shared
 * with the metadata list, not copied.
 */
#include "flatapi/collection_provider/filter_field_list.h"

#include "client/idl/factory_base.h"
#include "flatapi/field_metadata/data_provider.h"
#include "flatapi/field_metadata/fields_metadata.h"
#include "flatapi/field_metadata/interface_calls.h"
#include "flatapi/field_metadata/rw_field_metadata.h"
#include "shared/text/translate.h"

namespace qv::flatapi {

using metadata::BstrArg;
using metadata::BstrOut;
using metadata::Check;
using metadata::FaceOf;
using metadata::IsTrue;

TQvFieldMetaData* TQvFilterFieldList::Items(int index) const {
  return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

void TQvFilterFieldList::Rebuild(TQvDataProvider& provider, bool followType, std::string_view typeId) {
  IUnknown* factoryUnknown = provider.Factory();
  // Without a factory nothing is touched: the former items, filter and grouping stay.
  if (!factoryUnknown) return;
  items_.clear();
  // Read before filter_ is replaced below, since the text is held by the old object.
  std::string oldFilter;
  if (filter_) {
    BstrOut text;
    Check(filter_->get__Text(&text));
    oldFilter = text.Text();
  }
  std::string oldGrouping;
  if (grouping_) {
    BstrOut text;
    Check(grouping_->get_Text(&text));
    oldGrouping = text.Text();
  }
  const CComPtr<IBaseFactory> factory = metadata::RequiredFaceOf<IBaseFactory>(factoryUnknown);
  CComPtr<IDispatch> filterObject;
  const HRESULT hr = factory->get_Filter(&filterObject);
  const CComPtr<IQvFilter> filter = SUCCEEDED(hr) ? FaceOf<IQvFilter>(filterObject.get()) : nullptr;
  if (!filter) throw EFilterError(qv::shared::Translate("Internal error: failed to extract the factory filter."));
  filter_ = filter;
  // Reset first, so that a failed step below leaves no manager from the earlier build.
  grouping_ = nullptr;
  // Grouping is optional: a factory that cannot give it still filters.
  if (const CComPtr<IBaseFactory2> grouped = FaceOf<IBaseFactory2>(factoryUnknown)) {
    VARIANT_BOOL supported = VARIANT_FALSE;
    CComPtr<IDispatch> manager;
    if (SUCCEEDED(grouped->get_GroupingSupported(&supported)) && IsTrue(supported) &&
        SUCCEEDED(grouped->get_GroupingManager(&manager))) {
      grouping_ = FaceOf<IGroupingManager>(manager.get());
    }
  }
  Check(filter_->put__Text(BstrArg(oldFilter)));
  if (grouping_) {
    Check(grouping_->put_Filter(filterObject.get()));
    Check(grouping_->put_Text(BstrArg(oldGrouping)));
  }
  auto* typed = dynamic_cast<TRWFieldsMetaData*>(&provider.MetaData());
  const bool following = followType && typed;
  // Must come before the loop, which asks each field whether it is active in the type.
  if (following) typed->ApplyEntityType(typeId, factoryUnknown, nullptr);
  const TQvFieldsMetaData& list = provider.MetaData();
  for (int index = 0; index < list.Count(); ++index) {
    const std::shared_ptr<TQvFieldMetaData> item = list.SharedItem(index);
    // A visible, filterable field that is inactive in the type is left out when following and kept
    // when not.
    bool add = item->IsVisible() && item->CanFilter() && (!following || item->ActiveInType());
    // The hook hears of each field, also of those just turned down.
    if (OnAddField) OnAddField(*item, add);
    if (add) items_.push_back(item);
  }
  if (OnRefresh) OnRefresh(*this);
}

}  // namespace qv::flatapi
