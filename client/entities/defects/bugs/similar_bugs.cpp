/*
 * Turns the text of an answer into a list of defects. A blank answer takes a short path to a list
 * without an owner. Otherwise a factory makes an empty list, which is then filled from the
 * answer's records.
 */
#include "client/entities/defects/bugs/similar_bugs.h"

#include "client/framework/factory/base_factory.h"
#include "client/framework/lists/create_list.h"
#include "client/framework/lists/factory_list_core.h"
#include "platform/com/com_ptr.h"

namespace qv::defects {

HRESULT SimilarBugsList(const CRemApiLinkXPtr& link, CBaseFactory* owner, const CBstr& answer, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  const CBstr filter(u"[empty]");
  if (answer.IsBlank()) {
    return CreateList(FactoryListSite{link, CBstr(u"BUG")}, filter, FactoryListOwner{}, {}, {}, false, false, list, -1);
  }
  // Keeps the fetched factory alive while the raw `owner` pointer is in use.
  CComPtr<IDispatch> held;
  if (!owner) {
    HRESULT hr = CRemApiLinkXPtr(link).GetBugFactory(&held);
    if (FAILED(hr)) return hr;
    owner = dynamic_cast<CBaseFactory*>(held.get());
    if (!owner) return E_NOINTERFACE;
  }
  FetchListParams none{filter, CBstr()};
  CComPtr<IList> made;
  HRESULT hr = owner->MakeList(filter, &none, &made);
  if (FAILED(hr)) return hr;
  auto* core = dynamic_cast<CFactoryListCore*>(made.get());
  if (!core) return E_UNEXPECTED;
  // The caller's slot is filled after this succeeds; on failure `made` releases the list.
  if (FAILED(hr = core->SetItemsFromRecords(answer, CBstr(u"BG_BUG_ID"), CFactoryListCore::RecordKey::kNumber))) {
    return hr;
  }
  *list = made.Detach();
  return S_OK;
}

}  // namespace qv::defects
