#pragma once
// CQvBaseLibrary: a library (LIBRARIES, 40) in its library folder
// (LIB_PARENT_ID), named by LIB_NAME; its sharing status is LIB_TYPE
// (QvAPI_LIBRARY_TYPE). A node of the library tree without children of its
// own here.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/child_entity.h"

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

 private:
  const CRemApiLinkXPtr link_;
};
