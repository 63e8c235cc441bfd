#pragma once
// CProductInfo: the version of the client as its file version states it,
// read on first use and kept once it was read.
#include <functional>
#include <mutex>
#include <string_view>

#include "client/core/helpers/module_version.h"
#include "client/core/link/version_items.h"
#include "client/idl/helpers.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/locks/ranked.h"

class CProductInfo : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CProductInfo, &CLSID_ProductInfo>,
                     public IDispatchImpl<IProductInfo2> {
 public:
  QV_INTERFACE_MAP_BEGIN(CProductInfo)
    QV_INTERFACE(IProductInfo2)
    QV_INTERFACE_AS(IDispatch, IProductInfo2)
    QV_INTERFACE_AS(IProductInfo, IProductInfo2)
  QV_INTERFACE_MAP_END()

  // Where the version block comes from; null means none exists.
  using VersionSource = std::function<const CVersionBlock*()>;

  // A new object reading this library's version block.
  static HRESULT CreateProductInfo(IProductInfo2** info);

  // Replaces the library's block as the source of the version.
  void SetVersionSource(VersionSource source);

  HRESULT NBVersion(LONG* major, LONG* minor, LONG* build) override;
  // The four numbers are 0 on failure; a failure is tried again next time.
  HRESULT NBVersionEx(LONG* major, LONG* minor, LONG* minorMinor, LONG* build) override;
  HRESULT get_FLCVersion(LONG* version) override;

 private:
  HRESULT ReadVersion(LONG* major, LONG* minor, LONG* minorMinor, LONG* build);

  qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "product info"};
  VersionSource source_ = &ModuleVersionBlock;
  unsigned sourceGeneration_ = 0;
  // -1 until the version has been read.
  LONG major_ = -1;
  LONG minor_ = 0;
  LONG minorMinor_ = 0;
  LONG build_ = 0;
};

// Splits a file version "RR.Mm.bbbb.0" (any of ".", ",", "-", ";" between
// the pieces): "Mm" of one digit is minor 0 and minor-minor that digit, of
// two digits minor and minor-minor; any other length is product error
// 16389. A missing separator is E_FAIL. Failures set the error
// information.
HRESULT ParseFileVersion(std::u16string_view text, LONG* major, LONG* minor, LONG* minorMinor, LONG* build);

// The version query that AppendVersionItems asks, answered by the object.
ProductVersionQuery ProductVersionQueryOf(IProductInfo2* info);
