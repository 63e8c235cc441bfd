/*
 * Handles the two relation requests that need more than the general factory gives: removing an
 * asset's relations and listing them by filter. Removal fills in a missing asset from the
 * factory's owner, resolves application areas, and then sends one server call. Listing first
 * replaces a condition on the broken column with a cross filter on the deleted-asset records, then
 * passes the text to the inherited list body.
 */
#include "client/entities/libraries/assets/asset_relation_factory.h"
#include "client/entities/libraries/assets/factory_filter.h"

#include "client/framework/factory/application_area_assets.h"
#include "client/idl/filter.h"
#include "platform/com/com_ptr.h"
#include "platform/text/case.h"

namespace {

using qv::assets::FilterOf;

constexpr char16_t kBrokenColumn[] = u"ASR_IS_BROKEN";
constexpr char16_t kRelationsToDeleted[] = u"ASSET_RELATION-DELETED_ASSETS_INFO";

// A condition's value without the quotes and blanks a filter keeps it in.
std::u16string_view Unquoted(std::u16string_view text) {
  // Quotes and blanks are stripped in whatever order they come, so both "Y" in quotes and ' Y '
  // give Y. Text made only of them ends up empty.
  while (!text.empty() && (text.front() == u' ' || text.front() == u'"' || text.front() == u'\'')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == u' ' || text.back() == u'"' || text.back() == u'\'')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

HRESULT CAssetRelationFactory::RemoveRelations(VARIANT_BOOL DeleteAll, LONG AssetID, BSTR AssetType) {
  const CLogRecord trace = WrapperTrace("RemoveRelations", this);
  try {
    LONG id = AssetID;
    CBstr type(AssetType, true);
    {
      // The lock covers only the reading of the owner fields and is released before the area
      // lookup and the server call. Id and type are filled in separately, so a caller may name one
      // and leave the other to the factory.
      const ScopedLock guard(this);
      if (id == -1) id = ownerId_;
      if (type.IsEmpty()) type = ownerType_;
    }
    const bool all = DeleteAll == VARIANT_TRUE;
    // Every relation of an unnamed asset is no request to send.
    if (all && id == -1 && type.IsEmpty()) return E_INVALIDARG;
    // An application area named by its component id: its resource's.
    if (const std::shared_ptr<IApplicationAreaAssets> areas = ApplicationAreaAssets()) {
      // This may change id and type in place, so the request has to be built after it.
      const HRESULT hr = areas->ResolveAssetId(Link(), id, type);
      if (FAILED(hr)) return hr;
    }
    CFrec request;
    request.Add(u"ASSET_TYPE", type);
    request.AddLong(u"ASSET_ID", id);
    request.Add(u"DELETE_ALL", all ? u"Y" : u"N");
    CBstr answer;
    return CallGeneric(CBstr(u"DeleteAssetRelations"), request, answer);
  } catch (...) {
    return FailCaught();
  }
}

// Turns a condition on the broken column into a question about deleted-asset records. With Y, the
// result asks for relations that have such a record; with N, for those that have none. Other
// conditions in the filter stay beside the new one.
HRESULT CAssetRelationFactory::RewriteBroken(const CBstr& filter, CBstr& rewritten) {
  // A filter without a condition on the broken column is returned exactly as given, not as the
  // filter object would write it.
  rewritten = filter;
  CComPtr<IQvFilter2> relations;
  HRESULT hr = FilterOf(AutomationFace(), relations);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = relations->put_Text(filter))) return hr;
  BSTR held = nullptr;
  if (FAILED(hr = relations->get_Filter(CBstr(kBrokenColumn), &held))) return hr;
  const CBstr condition(held, false);
  if (condition.IsEmpty()) return S_OK;
  // The old condition has to go before the text is read back, or it would stand in the result
  // beside its replacement.
  if (FAILED(hr = relations->put_Filter(CBstr(kBrokenColumn), CBstr()))) return hr;

  CRemApiLinkXPtr link = Link();
  CComPtr<IDispatch> deleted;
  if (FAILED(hr = link.GetDeletedAssetInfoFactory(&deleted))) return hr;
  CComPtr<IQvFilter2> records;
  if (FAILED(hr = FilterOf(deleted.get(), records))) return hr;
  // A cross filter needs some condition on the other side; this one takes in every record whose id
  // is not -1.
  if (FAILED(hr = records->put_Filter(CBstr(u"DAI_ID"), CBstr(u"NOT -1")))) return hr;
  BSTR recordsText = nullptr;
  if (FAILED(hr = records->get_Text(&recordsText))) return hr;
  const CBstr anyRecord(recordsText, false);
  // Only Y, in either case, asks for broken relations. Any other condition, N for example, asks
  // for whole ones.
  const bool broken = qv::text::EqualsNoCase(Unquoted(condition.View()), u"Y");
  if (FAILED(hr = relations->SetXFilter(CBstr(kRelationsToDeleted), broken ? VARIANT_TRUE : VARIANT_FALSE,
                                        anyRecord))) {
    return hr;
  }
  BSTR text = nullptr;
  if (FAILED(hr = relations->get_Text(&text))) return hr;
  rewritten = CBstr(text, false);
  return S_OK;
}

HRESULT CAssetRelationFactory::NewList(BSTR Filter, IList** pList) {
  if (!pList) return E_POINTER;
  *pList = nullptr;
  try {
    const CBstr filter(Filter, true);
    // An empty filter holds no condition to move, so the work with the two filters is skipped.
    if (filter.IsEmpty()) return OwnNewListBody(filter, pList);
    CBstr rewritten;
    const HRESULT hr = RewriteBroken(filter, rewritten);
    if (FAILED(hr)) return hr;
    return OwnNewListBody(rewritten, pList);
  } catch (...) {
    return FailCaught();
  }
}

void RegisterAssetRelationFactory() {
  // The maker is set only when the class table has a row for this factory; otherwise nothing is
  // registered.
  if (const FactoryClass* row = FindFactoryClass(u"CAssetRelationFactory")) {
    SetFactoryObjectMaker(*row, [](const FactoryClass& made, IUnknown** factory) {
      return MakeFactoryObject<CFactoryObject<IAssetRelationFactory, CAssetRelationFactory>>(made, factory);
    });
  }
}

void UnregisterAssetRelationFactory() {
  // A null maker takes back the one set at registration. A missing row is passed over, as it is
  // there.
  if (const FactoryClass* row = FindFactoryClass(u"CAssetRelationFactory")) SetFactoryObjectMaker(*row, nullptr);
}
