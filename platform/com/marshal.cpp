/*
 * Marshals interface pointers between threads of one process by passing the pointer itself,
 * without a proxy. MarshalInterface stores a referenced pointer in a shared table under a new
 * token and writes a small record with that token to the stream. UnmarshalInterface reads the
 * record back, finds the pointer and queries it for the wanted interface, and ReleaseMarshalData
 * drops an entry instead. The table owns one reference per entry, and its mutex guards both the
 * entries and the token counter.
 */
#include "platform/com/marshal.h"

#include <cstring>
#include <map>
#include <mutex>

#include "platform/com/object.h"
#include "platform/com_state/process_state.h"
#include "platform/locks/ranked.h"

namespace qv::com {

namespace {

constexpr BYTE kMagic[8] = {'Q', 'V', 'F', 'T', 'M', 0, 0, 1};
// 8 bytes of marker plus an 8-byte token: 16 bytes for any interface.
constexpr DWORD kRecordSize = sizeof kMagic + sizeof(ULONGLONG);

HRESULT ReadToken(IStream* stream, ULONGLONG* token) {
  BYTE record[kRecordSize];
  ULONG got = 0;
  const HRESULT hr = stream->Read(record, sizeof record, &got);
  if (FAILED(hr)) return hr;
  // A short read or a foreign marker is refused before the token is copied out, so *token is
  // untouched on failure. The stream has moved on by the bytes read either way.
  if (got != sizeof record || std::memcmp(record, kMagic, sizeof kMagic) != 0) return E_INVALIDARG;
  std::memcpy(token, record + sizeof kMagic, sizeof *token);
  return S_OK;
}

class FreeThreadedMarshaler : public CComObjectRootEx<CComMultiThreadModel>, public IMarshal {
 public:
  QV_INTERFACE_MAP_BEGIN(FreeThreadedMarshaler)
    QV_INTERFACE(IMarshal)
  QV_INTERFACE_MAP_END()

  HRESULT GetUnmarshalClass(REFIID, void*, DWORD, void*, DWORD, CLSID* pCid) override {
    if (!pCid) return E_POINTER;
    *pCid = CLSID_InProcFreeMarshaler;
    return S_OK;
  }

  HRESULT GetMarshalSizeMax(REFIID, void*, DWORD, void*, DWORD, DWORD* pSize) override {
    if (!pSize) return E_POINTER;
    *pSize = kRecordSize;
    return S_OK;
  }

  HRESULT MarshalInterface(IStream* pStm, REFIID riid, void* pv, DWORD dwDestContext, void*,
                           DWORD mshlflags) override {
    if (!pStm || !pv) return E_INVALIDARG;
    if (dwDestContext == MSHCTX_DIFFERENTMACHINE) return E_FAIL;  // a pointer means nothing elsewhere
    void* itf = nullptr;
    // The reference gained here passes to the table entry, which is why the success path has no
    // Release.
    HRESULT hr = static_cast<IUnknown*>(pv)->QueryInterface(riid, &itf);
    if (FAILED(hr)) return hr;
    auto& table = detail::Marshaled();
    ULONGLONG token;
    {
      std::lock_guard lock(table.mutex);
      // Taken under the lock, so two threads marshaling at once cannot get the same token.
      token = table.next++;
      table.entries[token] = {static_cast<IUnknown*>(itf), mshlflags};
    }
    BYTE record[kRecordSize];
    std::memcpy(record, kMagic, sizeof kMagic);
    std::memcpy(record + sizeof kMagic, &token, sizeof token);
    ULONG written = 0;
    hr = pStm->Write(record, sizeof record, &written);
    // A short write counts as failure even if the stream reports success. The entry is taken out
    // again, since no reader could ever present its token and the object would leak.
    if (FAILED(hr) || written != sizeof record) {
      Take(token)->Release();
      return FAILED(hr) ? hr : STG_E_MEDIUMFULL;
    }
    return S_OK;
  }

  HRESULT UnmarshalInterface(IStream* pStm, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!pStm) return E_INVALIDARG;
    ULONGLONG token = 0;
    HRESULT hr = ReadToken(pStm, &token);
    if (FAILED(hr)) return hr;
    IUnknown* itf = nullptr;
    {
      auto& table = detail::Marshaled();
      std::lock_guard lock(table.mutex);
      auto it = table.entries.find(token);
      if (it == table.entries.end()) return E_INVALIDARG;
      itf = it->second.first;
      // Must happen before the lock is dropped, or another thread could release the entry and
      // destroy the object first. For a normal marshaling with no other holders the count goes
      // from 1 to 2 here, back to 1 when the table lets go, to 2 if the query succeeds, and to 1
      // with the last Release, which leaves the caller's reference.
      itf->AddRef();
      // A normal marshaling is used up by its one unmarshaling; table
      // marshalings stay until ReleaseMarshalData.
      if (it->second.second == MSHLFLAGS_NORMAL) {
        table.entries.erase(it);
        itf->Release();  // the table's reference; ours keeps the object alive
      }
    }
    // Runs outside the lock, because it calls into the object. If the query fails, a normal
    // marshaling has been used up all the same.
    hr = itf->QueryInterface(riid, ppv);
    itf->Release();
    return hr;
  }

  HRESULT ReleaseMarshalData(IStream* pStm) override {
    if (!pStm) return E_INVALIDARG;
    ULONGLONG token = 0;
    const HRESULT hr = ReadToken(pStm, &token);
    if (FAILED(hr)) return hr;
    IUnknown* itf = Take(token);
    // The entry is already gone, for instance after a normal unmarshaling or an earlier call with
    // the same record.
    if (!itf) return E_INVALIDARG;
    itf->Release();
    return S_OK;
  }

  // Nothing to disconnect: callers hold direct pointers.
  HRESULT DisconnectObject(DWORD) override { return S_OK; }

 private:
  // Removes an entry and hands its reference to the caller, who must Release it. That happens
  // after the lock is gone, as the last Release may run a destructor. Returns null for an unknown
  // token.
  static IUnknown* Take(ULONGLONG token) {
    auto& table = detail::Marshaled();
    std::lock_guard lock(table.mutex);
    auto it = table.entries.find(token);
    if (it == table.entries.end()) return nullptr;
    IUnknown* itf = it->second.first;
    table.entries.erase(it);
    return itf;
  }
};

}  // namespace
}  // namespace qv::com

HRESULT CoCreateFreeThreadedMarshaler(IUnknown* punkOuter, IUnknown** ppunkMarshal) {
  using qv::com::FreeThreadedMarshaler;
  if (!ppunkMarshal) return E_INVALIDARG;
  *ppunkMarshal = nullptr;
  if (punkOuter) {
    CComAggregate<FreeThreadedMarshaler, qv::com::NoModuleLock>* inner = nullptr;
    const HRESULT hr = CComAggregate<FreeThreadedMarshaler, qv::com::NoModuleLock>::CreateInstance(punkOuter, &inner);
    if (FAILED(hr)) return hr;
    // This reference belongs to the caller, who gets the inner object's pointer and not the outer
    // one's.
    inner->AddRef();
    *ppunkMarshal = inner;
    return S_OK;
  }
  return qv::com::CreateObject<FreeThreadedMarshaler, qv::com::NoModuleLock>(nullptr, IID_IUnknown,
                                                                             reinterpret_cast<void**>(ppunkMarshal));
}
