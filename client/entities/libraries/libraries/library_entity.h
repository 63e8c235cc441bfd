#pragma once
// CQvBaseLibrary: a library (LIBRARIES, 40) in its library folder
// (LIB_PARENT_ID), named by LIB_NAME; its sharing status is LIB_TYPE
// (QvAPI_LIBRARY_TYPE). A node of the library tree whose children are its
// baselines. It keeps the factories of its parts and of its baselines once
// made.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/child_entity.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

inline constexpr LONG kLibraryType = 40;

class CQvBaseLibrary final : public CQvBaseChildField {
 public:
  CQvBaseLibrary(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CQvBaseChildField(std::move(binding)), link_(std::move(link)) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"LIB_PARENT_ID"); }
  CBstr GetNameColumn() override { return CBstr(u"LIB_NAME"); }
  // The connection's library-folder factory.
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;

  // Stores the sharing status in LIB_TYPE.
  HRESULT SetLibType(LONG libType);
  // Stores where an imported library came from in its LIB_CFR_ columns, in
  // their order; the first failure ends it.
  HRESULT SetCreatedFromInfo(const CBstr& domain, const CBstr& project, const CBstr& libraryName, LONG libraryId,
                             const CBstr& baselineName, LONG baselineId);
  // A new content-part factory owned by this library.
  HRESULT CreateContentPartFactory(IDispatch** factory);
  // The factories of the library's parts and of its baselines, bound to
  // it: each made on its first call and kept with the library; a failure
  // keeps nothing.
  HRESULT GetLibraryPartFactory(IDispatch** factory);
  HRESULT GetBaselineFactory(IDispatch** factory);
  // The library's baselines, through its own baseline factory (whose list
  // names the library), so that no factory another caller shares has its
  // filter changed under it.
  HRESULT GetChildren(IList** children, IDispatch* wrapper, const CRemApiLinkXPtr& link) override;

 private:
  HRESULT KeptFactory(const char16_t* factoryClass, CComPtr<IDispatch>& kept, IDispatch** factory);

  const CRemApiLinkXPtr link_;
  // Guards the two kept factories only; they are made and bound without
  // it, since binding takes the factory's lock.
  qv::locks::Mutex factoriesLock_{qv::locks::Rank::kLeaf, "library factories"};
  CComPtr<IDispatch> partFactory_;
  CComPtr<IDispatch> baselineFactory_;
};
