/*
 * Implements an in-memory IStream whose bytes sit in a shared buffer, while each stream object
 * keeps its own position. Clones share the buffer through a shared_ptr, so a write or resize
 * through one is seen by the others, and the bytes live until the last of them goes. The buffer's
 * one mutex guards the bytes and the positions of every stream over it. A new stream must be given
 * its buffer by Init before any other call, which NewStream sees to for both SHCreateMemStream and
 * Clone.
 */
#include "platform/com/stream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/com/object.h"
#include "platform/locks/ranked.h"

namespace qv::com {
namespace {

// The bytes, shared by a stream and its clones.
struct Buffer {
  qv::locks::Mutex mutex{qv::locks::Rank::kLeaf, "stream"};
  std::vector<BYTE> bytes;
};

class MemoryStream : public CComObjectRootEx<CComMultiThreadModel>, public IStream {
 public:
  QV_INTERFACE_MAP_BEGIN(MemoryStream)
    QV_INTERFACE(IStream)
    QV_INTERFACE_AS(ISequentialStream, IStream)
  QV_INTERFACE_MAP_END()

  void Init(std::shared_ptr<Buffer> buffer, ULONGLONG position) {
    buffer_ = std::move(buffer);
    position_ = position;
  }

  // Copies from the current position and advances by what was copied. With 10 bytes and position
  // 8, a request for 5 gives 2 and leaves the position at 10.
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(buffer_->mutex);
    const std::vector<BYTE>& bytes = buffer_->bytes;
    // Seek and SetSize can leave the position beyond the end; the comparison keeps the unsigned
    // subtraction from wrapping to a huge count, so such a read gives 0 bytes.
    const ULONGLONG available = position_ < bytes.size() ? bytes.size() - position_ : 0;
    const ULONG n = static_cast<ULONG>(std::min<ULONGLONG>(cb, available));
    if (n) std::memcpy(pv, bytes.data() + position_, n);
    position_ += n;
    if (pcbRead) *pcbRead = n;
    return S_OK;
  }

  // Overwrites in place and grows the buffer as needed. The position moves only after the resize
  // has succeeded, so a failed write changes neither bytes nor position.
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(buffer_->mutex);
    std::vector<BYTE>& bytes = buffer_->bytes;
    const ULONGLONG end = position_ + cb;
    // Checked first because resize reports a size beyond max_size with std::length_error, which
    // the handler below does not catch.
    if (end > bytes.max_size()) return STG_E_MEDIUMFULL;
    try {
      // resize zero-fills, so a gap left by seeking past the end reads as zeros: 4 bytes, position
      // 6 and a write of 2 give 8 bytes, with bytes 4 and 5 zero.
      if (end > bytes.size()) bytes.resize(static_cast<std::size_t>(end));
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    if (cb) std::memcpy(bytes.data() + position_, pv, cb);
    position_ = end;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

  HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override {
    std::lock_guard lock(buffer_->mutex);
    LONGLONG base = 0;
    switch (dwOrigin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position_); break;
      case STREAM_SEEK_END: base = static_cast<LONGLONG>(buffer_->bytes.size()); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    LONGLONG target = 0;
    // A target before the start or beyond the signed 64-bit range is refused and the position
    // stays put. One past the end is accepted without growing the buffer. From the end of 10
    // bytes, a move of -3 lands on 7.
    if (__builtin_add_overflow(base, dlibMove.QuadPart, &target) || target < 0) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<ULONGLONG>(target);
    if (plibNewPosition) plibNewPosition->QuadPart = position_;
    return S_OK;
  }

  // Growth adds zero bytes. No position is adjusted, neither this stream's nor a clone's, even
  // when shrinking leaves it past the end.
  HRESULT SetSize(ULARGE_INTEGER libNewSize) override {
    std::lock_guard lock(buffer_->mutex);
    if (libNewSize.QuadPart > buffer_->bytes.max_size()) return STG_E_MEDIUMFULL;
    try {
      buffer_->bytes.resize(static_cast<std::size_t>(libNewSize.QuadPart));
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    return S_OK;
  }

  // Copies from this stream's current position and advances it. A cb of 10000 over enough data
  // goes as pieces of 4096, 4096 and 1808.
  HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override {
    if (pcbRead) pcbRead->QuadPart = 0;
    if (pcbWritten) pcbWritten->QuadPart = 0;
    if (!pstm) return STG_E_INVALIDPOINTER;
    // Copied in pieces so that a stream that writes into this one's clone
    // never sees this stream's lock held.
    ULONGLONG read_total = 0, written_total = 0;
    BYTE chunk[4096];
    while (read_total < cb.QuadPart) {
      const ULONG want = static_cast<ULONG>(std::min<ULONGLONG>(sizeof chunk, cb.QuadPart - read_total));
      ULONG got = 0;
      Read(chunk, want, &got);
      // Read gives nothing only at the end here, so a cb larger than the data stops the copy there
      // with S_OK.
      if (got == 0) break;
      read_total += got;
      ULONG put = 0;
      const HRESULT hr = pstm->Write(chunk, got, &put);
      written_total += put;
      // The totals are reported on failure too. The last piece counts as read, and this stream's
      // position stays after it even if the target took less.
      if (FAILED(hr)) {
        if (pcbRead) pcbRead->QuadPart = read_total;
        if (pcbWritten) pcbWritten->QuadPart = written_total;
        return hr;
      }
    }
    if (pcbRead) pcbRead->QuadPart = read_total;
    if (pcbWritten) pcbWritten->QuadPart = written_total;
    return S_OK;
  }

  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  HRESULT Stat(STATSTG* pstatstg, DWORD) override {
    if (!pstatstg) return STG_E_INVALIDPOINTER;
    // Zeroing leaves pwcsName null whatever the flag asks, so the caller has no name to free.
    std::memset(pstatstg, 0, sizeof *pstatstg);
    std::lock_guard lock(buffer_->mutex);
    pstatstg->type = STGTY_STREAM;
    pstatstg->cbSize.QuadPart = buffer_->bytes.size();
    pstatstg->grfMode = STGM_READWRITE;
    return S_OK;
  }

  HRESULT Clone(IStream** ppstm) override;

 private:
  std::shared_ptr<Buffer> buffer_;
  ULONGLONG position_ = 0;  // guarded by the buffer's mutex
};

IStream* NewStream(std::shared_ptr<Buffer> buffer, ULONGLONG position) {
  CComObject<MemoryStream, NoModuleLock>* stream = nullptr;
  if (FAILED(CComObject<MemoryStream, NoModuleLock>::CreateInstance(&stream))) return nullptr;
  stream->Init(std::move(buffer), position);
  // The caller's one reference, taken only once Init has made the stream usable.
  stream->AddRef();
  return stream;
}

HRESULT MemoryStream::Clone(IStream** ppstm) {
  if (!ppstm) return STG_E_INVALIDPOINTER;
  ULONGLONG position;
  {
    // The clone starts at this stream's position; after that the two move independently.
    std::lock_guard lock(buffer_->mutex);
    position = position_;
  }
  *ppstm = NewStream(buffer_, position);
  return *ppstm ? S_OK : STG_E_INSUFFICIENTMEMORY;
}

}  // namespace
}  // namespace qv::com

IStream* SHCreateMemStream(const BYTE* pInit, UINT cbInit) {
  auto buffer = std::make_shared<qv::com::Buffer>();
  if (pInit && cbInit) buffer->bytes.assign(pInit, pInit + cbInit);
  return qv::com::NewStream(std::move(buffer), 0);
}
