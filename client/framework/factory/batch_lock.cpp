#include "client/framework/factory/batch_lock.h"

#include <vector>

#include "client/core/records/frec.h"
#include "client/framework/entity_object/entity_batch_lock.h"
#include "platform/automation/variant.h"
#include "platform/com/com_ptr.h"

namespace {

// The entity at a position of the list (1-based), by its batch-lock face.
HRESULT EntityAt(IList* entities, LONG index, CComPtr<_IEntitySupportBatchLock>& entity) {
  entity.Release();
  VARIANT item;
  VariantInit(&item);
  HRESULT hr = entities->get_Item(index, &item);
  if (FAILED(hr)) {
    VariantClear(&item);
    return hr;
  }
  IUnknown* object = nullptr;
  if (item.vt == VT_DISPATCH) object = item.pdispVal;
  if (item.vt == VT_UNKNOWN) object = item.punkVal;
  hr = object ? object->QueryInterface(_IEntitySupportBatchLock::kIid, reinterpret_cast<void**>(&entity))
              : E_NOINTERFACE;
  VariantClear(&item);
  if (SUCCEEDED(hr) && !entity) hr = E_NOINTERFACE;
  return hr;
}

}  // namespace

HRESULT LockEntitiesOfList(const CBstr& table, IList* entities, const BatchLockSender& send) {
  if (!entities) return E_POINTER;
  LONG count = 0;
  HRESULT hr = entities->get_Count(&count);
  if (FAILED(hr)) return hr;
  if (count <= 0) return S_FALSE;

  CFrec request;
  std::vector<bool> locking(static_cast<std::size_t>(count), false);
  bool headerWritten = false;
  HRESULT lastAnswer = S_OK;
  for (LONG index = 1; index <= count; ++index) {
    CComPtr<_IEntitySupportBatchLock> entity;
    if (FAILED(hr = EntityAt(entities, index, entity))) return hr;
    BSTR text = nullptr;
    lastAnswer = entity->GetBatchLockRequest(&text);
    const CBstr own(text, false);
    if (FAILED(lastAnswer)) return lastAnswer;
    if (lastAnswer != S_OK) continue;

    CFrec record(own);
    record.ReadRecord();
    // One call locks the rows of one table: the factory's.
    if (!record.Get(u"TYPE").EqualsNoCase(table)) return E_INVALIDARG;
    if (!headerWritten) {
      request.Add(u"TYPE", record.Get(u"TYPE"));
      request.Add(u"FIELDS", record.Get(u"FIELDS"));
      request.EndRecord();
      headerWritten = true;
    }
    for (int i = 0; i < record.GetCount(); ++i) {
      const CBstr& name = record.GetNameAt(i);
      if (name.EqualsNoCase(u"TYPE") || name.EqualsNoCase(u"FIELDS")) continue;
      request.Add(name, record.GetValueAt(i));
    }
    request.EndRecord();
    locking[static_cast<std::size_t>(index - 1)] = true;
  }
  if (!headerWritten) return lastAnswer;

  CBstr answerText;
  if (FAILED(hr = send(request.GetText(), answerText))) return hr;

  // Every entity reads its own record; one that cannot apply its answer
  // (another user's lock) leaves the others to apply theirs.
  CFrec answer(answerText);
  HRESULT result = S_OK;
  for (LONG index = 1; index <= count; ++index) {
    if (!locking[static_cast<std::size_t>(index - 1)]) continue;
    if (answer.ReadRecord() != 1) {
      // The server answered fewer records than it was sent: the rest of
      // the entities learn nothing rather than another entity's answer.
      return E_UNEXPECTED;
    }
    CComPtr<_IEntitySupportBatchLock> entity;
    if (FAILED(hr = EntityAt(entities, index, entity))) return hr;
    const CBstr own = answer.WriteText();
    BSTR text = own.AllocSysString();
    hr = entity->ApplyBatchLockAnswer(text, nullptr);
    SysFreeString(text);
    if (FAILED(hr)) result = hr;
  }
  return result;
}
