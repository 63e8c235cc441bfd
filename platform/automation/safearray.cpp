/*
 * Creates, indexes, copies, resizes and destroys SAFEARRAYs whose descriptor and element data are
 * two separate heap blocks. SafeArrayCreate checks the sizes, builds the descriptor and attaches
 * zeroed data; the element type recorded there later decides how CopyElements and ReleaseElements
 * handle ownership. Access by index goes through ElementOffset and copies under a lock count,
 * which SafeArrayDestroy and SafeArrayRedim test before they change anything. That count only pins
 * the storage: it does not keep two threads from writing the same element.
 */
#include "platform/automation/safearray.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/automation/unknown.h"
#include "platform/automation/variant.h"
#include "platform/automation/variant_types.h"

using qv::automation_detail::IsArrayElementType;
using qv::automation_detail::ValueSize;

namespace {

// The element type lives in front of the descriptor, in the same block.
struct alignas(16) Prefix {
  VARTYPE vt;
};

// A lock attempt at this count fails with E_UNEXPECTED instead of raising it further.
constexpr ULONG kMaxLocks = 65535;

// The lock count is a plain field of the descriptor, which callers may
// read, but readers on several threads lock and unlock the same array:
// every change and every check goes through atomic operations on it.
std::atomic_ref<ULONG> LockCount(SAFEARRAY* psa) { return std::atomic_ref<ULONG>(psa->cLocks); }

// The acquire load pairs with the release in SafeArrayUnlock, so a thread that sees zero here also
// sees what was written under the locks now gone.
bool IsLocked(SAFEARRAY* psa) { return LockCount(psa).load(std::memory_order_acquire) != 0; }

// This is the address calloc returned, so it is what must be passed to free, never psa itself. It
// holds only for descriptors made by AllocateDescriptor.
char* BlockOf(SAFEARRAY* psa) { return reinterpret_cast<char*>(psa) - sizeof(Prefix); }

SAFEARRAYBOUND* Bounds(SAFEARRAY* psa) { return psa->rgsabound; }

// nDim counts from 1, left to right; the descriptor keeps them reversed.
SAFEARRAYBOUND& Dimension(SAFEARRAY* psa, UINT nDim) { return Bounds(psa)[psa->cDims - nDim]; }

// The prefix is read only when FADF_HAVEVARTYPE is set; otherwise the type follows from the
// ownership flags. VT_EMPTY makes the copy and release code treat elements as raw bytes of
// cbElements each.
VARTYPE ElementType(SAFEARRAY* psa) {
  if (psa->fFeatures & FADF_HAVEVARTYPE) return reinterpret_cast<Prefix*>(BlockOf(psa))->vt;
  if (psa->fFeatures & FADF_BSTR) return VT_BSTR;
  if (psa->fFeatures & FADF_UNKNOWN) return VT_UNKNOWN;
  if (psa->fFeatures & FADF_DISPATCH) return VT_DISPATCH;
  if (psa->fFeatures & FADF_VARIANT) return VT_VARIANT;
  return VT_EMPTY;  // plain bytes
}

// One empty dimension makes the whole count zero. The product needs no overflow check here because
// CheckedCount and SafeArrayRedim vet the bounds before they are stored.
std::size_t ElementCount(SAFEARRAY* psa) {
  std::size_t count = 1;
  for (USHORT d = 0; d < psa->cDims; ++d) count *= Bounds(psa)[d].cElements;
  return count;
}

// Count of elements for these bounds, or false when the bytes would not fit.
bool CheckedCount(const SAFEARRAYBOUND* bounds, UINT cDims, std::size_t elementSize,
                  std::size_t* count) {
  std::size_t total = 1;
  for (UINT d = 0; d < cDims; ++d) {
    // The multiplication is checked at each step, since a wrapped product could look small and
    // lead to a block shorter than the bounds promise.
    if (__builtin_mul_overflow(total, std::size_t{bounds[d].cElements}, &total)) return false;
    // The upper bound must be a LONG too.
    if (bounds[d].cElements != 0 &&
        std::int64_t{bounds[d].lLbound} + bounds[d].cElements - 1 > std::numeric_limits<LONG>::max()) {
      return false;
    }
  }
  std::size_t bytes;
  // Data is capped at 2^40 bytes, a limit SafeArrayRedim repeats for the resized array.
  if (__builtin_mul_overflow(total, elementSize, &bytes) || bytes > (std::size_t{1} << 40)) return false;
  *count = total;
  return true;
}

// Works on the half-open range [from, to), so SafeArrayRedim can release just a tail. Slots are
// left null or cleared, and types that own nothing return at the first element.
void ReleaseElements(VARTYPE vt, void* data, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    switch (vt) {
      case VT_BSTR:
        SysFreeString(static_cast<BSTR*>(data)[i]);
        static_cast<BSTR*>(data)[i] = nullptr;
        break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        if (IUnknown* p = static_cast<IUnknown**>(data)[i]) p->Release();
        static_cast<IUnknown**>(data)[i] = nullptr;
        break;
      case VT_VARIANT:
        VariantClear(&static_cast<VARIANT*>(data)[i]);
        break;
      default:
        return;
    }
  }
}

// Fills dst[0, count) with copies of src[0, count); on failure releases what
// it already made.
HRESULT CopyElements(VARTYPE vt, ULONG size, const void* src, void* dst, std::size_t count) {
  switch (vt) {
    case VT_BSTR:
      for (std::size_t i = 0; i < count; ++i) {
        const BSTR s = static_cast<const BSTR*>(src)[i];
        BSTR& d = static_cast<BSTR*>(dst)[i];
        // Copying by stored length keeps NUL characters inside the text, and a null BSTR stays
        // null instead of becoming an allocated empty one.
        d = s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr;
        if (s && !d) {
          ReleaseElements(vt, dst, 0, i);
          return E_OUTOFMEMORY;
        }
      }
      return S_OK;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      for (std::size_t i = 0; i < count; ++i) {
        IUnknown* p = static_cast<IUnknown* const*>(src)[i];
        if (p) p->AddRef();
        // The destination is overwritten without releasing what it held, so callers must pass
        // storage that owns nothing yet.
        static_cast<IUnknown**>(dst)[i] = p;
      }
      return S_OK;
    case VT_VARIANT:
      for (std::size_t i = 0; i < count; ++i) {
        VARIANT& d = static_cast<VARIANT*>(dst)[i];
        // VariantCopy clears its destination first, so the slot has to be a valid empty VARIANT
        // before the call.
        VariantInit(&d);
        if (const HRESULT hr = VariantCopy(&d, &static_cast<const VARIANT*>(src)[i]); FAILED(hr)) {
          ReleaseElements(vt, dst, 0, i);
          return hr;
        }
      }
      return S_OK;
    default:
      if (count) std::memcpy(dst, src, count * size);
      return S_OK;
  }
}

SAFEARRAY* AllocateDescriptor(VARTYPE vt, UINT cDims) {
  // rgsabound already declares one entry, so the size is taken from its offset and not from
  // sizeof(SAFEARRAY), which would count that entry twice.
  const std::size_t bytes =
      sizeof(Prefix) + offsetof(SAFEARRAY, rgsabound) + cDims * sizeof(SAFEARRAYBOUND);
  // Zeroed memory gives a new descriptor no locks, null pvData and empty bounds, which callers
  // rely on until they fill them in.
  char* block = static_cast<char*>(std::calloc(1, bytes));
  if (!block) return nullptr;
  reinterpret_cast<Prefix*>(block)->vt = vt;
  auto* psa = reinterpret_cast<SAFEARRAY*>(block + sizeof(Prefix));
  psa->cDims = static_cast<USHORT>(cDims);
  psa->cbElements = ValueSize(vt);
  psa->fFeatures = FADF_HAVEVARTYPE;
  if (vt == VT_BSTR) psa->fFeatures |= FADF_BSTR;
  if (vt == VT_UNKNOWN) psa->fFeatures |= FADF_UNKNOWN;
  if (vt == VT_DISPATCH) psa->fFeatures |= FADF_DISPATCH;
  if (vt == VT_VARIANT) psa->fFeatures |= FADF_VARIANT;
  return psa;
}

// Offset of the element in elements, or DISP_E_BADINDEX.
HRESULT ElementOffset(SAFEARRAY* psa, const LONG* rgIndices, std::size_t* offset) {
  // For bounds 1 to 3 and 0 to 3, index (2, 1) gives 1 * 1 for the first dimension, then stride 3
  // and 1 * 3 for the second: offset 4.
  std::size_t at = 0;
  std::size_t stride = 1;
  for (UINT nDim = 1; nDim <= psa->cDims; ++nDim) {
    const SAFEARRAYBOUND& b = Dimension(psa, nDim);
    // The subtraction is done in 64 bits because the distance between two LONGs may not fit in a
    // LONG. An empty dimension rejects every index, so success implies that the array has
    // elements.
    const std::int64_t rel = std::int64_t{rgIndices[nDim - 1]} - b.lLbound;
    if (rel < 0 || rel >= std::int64_t{b.cElements}) return DISP_E_BADINDEX;
    at += static_cast<std::size_t>(rel) * stride;
    stride *= b.cElements;
  }
  *offset = at;
  return S_OK;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  // cDims is stored as a USHORT, hence the upper limit.
  if (cDims == 0 || cDims > 0xFFFF || !rgsabound || !IsArrayElementType(vt)) return nullptr;
  std::size_t count;
  if (!CheckedCount(rgsabound, cDims, ValueSize(vt), &count)) return nullptr;
  SAFEARRAY* psa = AllocateDescriptor(vt, cDims);
  if (!psa) return nullptr;
  for (UINT nDim = 1; nDim <= cDims; ++nDim) Dimension(psa, nDim) = rgsabound[nDim - 1];
  // An array with no elements is valid and keeps pvData null.
  if (count) {
    // Zeroed elements are already valid for their type (null BSTRs, null interfaces, empty
    // VARIANTs), so the array can be destroyed before anything is put in it.
    psa->pvData = std::calloc(count, psa->cbElements);
    if (!psa->pvData) {
      std::free(BlockOf(psa));
      return nullptr;
    }
  }
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  SAFEARRAYBOUND bound{cElements, lLbound};
  return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (IsLocked(psa)) return DISP_E_ARRAYISLOCKED;
  if (psa->pvData) {
    // The elements go first, while the descriptor still supplies their type and count; the data
    // block and then the descriptor follow.
    ReleaseElements(ElementType(psa), psa->pvData, 0, ElementCount(psa));
    std::free(psa->pvData);
  }
  std::free(BlockOf(psa));
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  const VARTYPE vt = ElementType(psa);
  // Arrays of plain bytes carry no type to report.
  if (vt == VT_EMPTY) return E_INVALIDARG;
  *pvt = vt;
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (!psa || !plLbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = Dimension(psa, nDim).lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& b = Dimension(psa, nDim);
  // An empty dimension has its upper bound just below its lower bound.
  *plUbound = static_cast<LONG>(std::int64_t{b.lLbound} + b.cElements - 1);
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  std::atomic_ref<ULONG> count = LockCount(psa);
  ULONG seen = count.load(std::memory_order_relaxed);
  // A compare-and-swap loop is used instead of a plain increment so that the limit test and the
  // change are one step. A failed exchange reloads seen, and the limit is tested again.
  do {
    if (seen >= kMaxLocks) return E_UNEXPECTED;
  } while (!count.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire, std::memory_order_relaxed));
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  std::atomic_ref<ULONG> count = LockCount(psa);
  ULONG seen = count.load(std::memory_order_relaxed);
  // The same loop keeps the count from wrapping below zero when unlocks outnumber locks.
  do {
    if (seen == 0) return E_UNEXPECTED;
  } while (!count.compare_exchange_weak(seen, seen - 1, std::memory_order_release, std::memory_order_relaxed));
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  // The lock stays held on success, so each successful call needs one SafeArrayUnaccessData. The
  // data pointer handed out is null for an array with no elements.
  if (const HRESULT hr = SafeArrayLock(psa); FAILED(hr)) return hr;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!psa || !rgIndices || !pv) return E_INVALIDARG;
  std::size_t offset;
  if (const HRESULT hr = ElementOffset(psa, rgIndices, &offset); FAILED(hr)) return hr;
  if (const HRESULT hr = SafeArrayLock(psa); FAILED(hr)) return hr;
  const void* element = static_cast<const char*>(psa->pvData) + offset * psa->cbElements;
  const VARTYPE vt = ElementType(psa);
  if (vt == VT_VARIANT) VariantInit(static_cast<VARIANT*>(pv));
  // The caller owns the copy in pv and must free it; whatever pv held before is overwritten, not
  // released.
  const HRESULT hr = CopyElements(vt, psa->cbElements, element, pv, 1);
  SafeArrayUnlock(psa);
  return hr;
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!psa || !rgIndices) return E_INVALIDARG;
  const VARTYPE vt = ElementType(psa);
  // BSTRs and interfaces are passed as themselves, and may be null.
  const bool passedAsValue = vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH;
  if (!pv && !passedAsValue) return E_INVALIDARG;
  std::size_t offset;
  if (const HRESULT hr = ElementOffset(psa, rgIndices, &offset); FAILED(hr)) return hr;
  // While the lock is held, a destroy or redim, even one reached through a Release call below,
  // gets DISP_E_ARRAYISLOCKED.
  if (const HRESULT hr = SafeArrayLock(psa); FAILED(hr)) return hr;
  void* element = static_cast<char*>(psa->pvData) + offset * psa->cbElements;
  HRESULT hr = S_OK;
  switch (vt) {
    case VT_BSTR: {
      const BSTR source = static_cast<BSTR>(pv);
      // The copy is made before the old string is freed, so running out of memory leaves the
      // element unchanged and storing an element's own BSTR back works.
      BSTR copy = source ? SysAllocStringLen(source, SysStringLen(source)) : nullptr;
      if (source && !copy) {
        hr = E_OUTOFMEMORY;
        break;
      }
      SysFreeString(*static_cast<BSTR*>(element));
      *static_cast<BSTR*>(element) = copy;
      break;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      auto* fresh = static_cast<IUnknown*>(pv);
      // AddRef comes before the Release of the old pointer, because both may be the same object
      // and its last reference could otherwise go.
      if (fresh) fresh->AddRef();
      IUnknown*& slot = *static_cast<IUnknown**>(element);
      if (slot) slot->Release();
      slot = fresh;
      break;
    }
    case VT_VARIANT:
      hr = VariantCopy(static_cast<VARIANT*>(element), static_cast<const VARIANT*>(pv));
      break;
    default:
      std::memcpy(element, pv, psa->cbElements);
      break;
  }
  SafeArrayUnlock(psa);
  return hr;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa) return S_OK;
  const VARTYPE vt = ElementType(psa);
  // VT_UI1 only serves to get a descriptor for plain bytes; clearing the flags below makes the
  // copy report VT_EMPTY like its source, and cbElements is then taken from the source.
  SAFEARRAY* copy = AllocateDescriptor(vt == VT_EMPTY ? VARTYPE{VT_UI1} : vt, psa->cDims);
  if (!copy) return E_OUTOFMEMORY;
  if (vt == VT_EMPTY) {
    copy->fFeatures = 0;
  }
  copy->cbElements = psa->cbElements;
  // Both descriptors keep their bounds reversed, so they are copied straight across.
  for (USHORT d = 0; d < psa->cDims; ++d) Bounds(copy)[d] = Bounds(psa)[d];
  const std::size_t count = ElementCount(psa);
  if (count && psa->pvData) {
    copy->pvData = std::calloc(count, copy->cbElements);
    if (!copy->pvData) {
      std::free(BlockOf(copy));
      return E_OUTOFMEMORY;
    }
    if (const HRESULT hr = CopyElements(vt, psa->cbElements, psa->pvData, copy->pvData, count);
        FAILED(hr)) {
      // CopyElements has already released the elements it made, so only the raw blocks remain to
      // be freed.
      std::free(copy->pvData);
      std::free(BlockOf(copy));
      return hr;
    }
  }
  *ppsaOut = copy;
  return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew) {
  if (!psa || !psaboundNew) return E_INVALIDARG;
  if (IsLocked(psa)) return DISP_E_ARRAYISLOCKED;
  // The rightmost dimension varies slowest, so resizing it only cuts or
  // extends the end of the data.
  SAFEARRAYBOUND newBounds[1] = {*psaboundNew};
  std::size_t othersCount = 1;
  // Entry 0 is the rightmost dimension, the one being replaced, so the count of the others starts
  // at 1.
  for (USHORT d = 1; d < psa->cDims; ++d) othersCount *= Bounds(psa)[d].cElements;
  std::size_t newSliceCount;
  // An element size of 1 is passed because this call only vets the new bounds; the real byte size
  // is checked below.
  if (!CheckedCount(newBounds, 1, 1, &newSliceCount)) return E_OUTOFMEMORY;
  std::size_t newCount;
  if (__builtin_mul_overflow(othersCount, newSliceCount, &newCount)) return E_OUTOFMEMORY;
  std::size_t newBytes;
  if (__builtin_mul_overflow(newCount, std::size_t{psa->cbElements}, &newBytes) ||
      newBytes > (std::size_t{1} << 40)) {
    return E_OUTOFMEMORY;
  }
  const std::size_t oldCount = ElementCount(psa);
  void* data = nullptr;
  if (newCount) {
    data = std::calloc(newCount, psa->cbElements);
    if (!data) return E_OUTOFMEMORY;
    const std::size_t kept = std::min(oldCount, newCount);
    // Kept elements move bitwise, and their ownership goes with them: no BSTR is duplicated and no
    // AddRef is made, so they must not be released from the old block.
    if (kept && psa->pvData) std::memcpy(data, psa->pvData, kept * psa->cbElements);
  }
  if (psa->pvData) {
    // Only the cut-off tail is released: shrinking 3 x 4 to 3 x 2 releases elements 6 to 11. This
    // waits until the new block exists, so a failed allocation leaves the array as it was.
    if (oldCount > newCount) ReleaseElements(ElementType(psa), psa->pvData, newCount, oldCount);
    std::free(psa->pvData);
  }
  psa->pvData = data;
  Bounds(psa)[0] = *psaboundNew;
  return S_OK;
}
