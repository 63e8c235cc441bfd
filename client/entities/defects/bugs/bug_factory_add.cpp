// Adding defects: a virtual one the client fills and posts, or one the
// server makes at once, whose summary a text gives.
#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/text/value_text.h"
#include "client/entities/defects/bugs/bug_factory.h"
#include "client/framework/factory_template/added_item.h"
#include "client/idl/entity_base.h"
#include "platform/errors/com_error.h"

namespace qv::defects {
namespace {

constexpr LONG kDisabledByEvent = 1800;
constexpr LONG kNotCreated = 1421;

}  // namespace

HRESULT CBugFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    HRESULT hr = InvalidateListCache();
    if (FAILED(hr)) return hr;
    const VARIANT& data = ItemData.vt == (VT_BYREF | VT_VARIANT) && ItemData.pvarVal ? *ItemData.pvarVal : ItemData;
    if (data.vt == VT_EMPTY || (ItemData.vt == (VT_BYREF | VT_VARIANT) && !ItemData.pvarVal)) return E_INVALIDARG;
    // A virtual defect: the template makes it, asks the connection's sinks
    // and drops it when one refuses.
    if (data.vt == VT_NULL) return AddItemBody(data, pItem);
    return AddOnServer(data, pItem);
  });
}

HRESULT CBugFactory::AddOnServer(const VARIANT& data, IDispatch** item) {
  const CRemApiLinkXPtr link = Link();
  if (link.NotifyAddingItem(TableName(), data) == VARIANT_FALSE) {
    return Fail(kDisabledByEvent, u"This method is disabled by event handler.");
  }
  CFrec request;
  // A text is the new defect's summary; any other value makes a defect of
  // the server's defaults.
  if (data.vt == VT_BSTR) request.Add(u"BG_SUMMARY", CBstr(data.bstrVal ? data.bstrVal : u""));
  CBstr answerText;
  HRESULT hr = CallServer(&IQvServerApi::PostBug, request, answerText);
  if (FAILED(hr)) return hr;
  CFrec answer(answerText);
  answer.ReadRecord();
  const LONG id = answer.Exists(u"ID") ? StrToLong(answer.Get(u"ID").View()) : 0;
  if (id == 0 || id == -1) return Fail(kNotCreated, u"Server failed to create requested object");
  return HandOutAddedItem(link, TableName(), item, [&](IDispatch** added) { return ItemBody(IdKey(id), added); });
}

}  // namespace qv::defects
