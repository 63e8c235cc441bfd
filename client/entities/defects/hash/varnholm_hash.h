#pragma once
// CVarnholmHash ("QvClient80.VarnholmHash"): a stable fingerprint of a text
// for scripts. Holds no state and takes no lock.
#include <string>
#include <string_view>

#include "client/idl/hash.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::defects {

// The SHA-1 digest of the text's UTF-16 little-endian code units up to its
// first NUL, as 40 lower-case hexadecimal digits. Scripts compare these
// with fingerprints made elsewhere from the same wide text, so the bytes
// are the UTF-16 ones, never a narrow form.
std::u16string TextFingerprint(std::u16string_view text);

}  // namespace qv::defects

class CVarnholmHash : public CComObjectRootEx<CComMultiThreadModel>,
                      public CComCoClass<CVarnholmHash, &CLSID_VarnholmHash>,
                      public IDispatchImpl<IVarnholmHash>,
                      public ISupportErrorInfoImpl<&IID_IVarnholmHash> {
 public:
  QV_INTERFACE_MAP_BEGIN(CVarnholmHash)
    QV_INTERFACE(IVarnholmHash)
    QV_INTERFACE_AS(IDispatch, IVarnholmHash)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A null Value gives a null result and S_FALSE.
  HRESULT GenerateHash(BSTR Value, BSTR* pVal) override;
};
