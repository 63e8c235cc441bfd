#pragma once
// CQvBaseLibraryPart: one piece of a library's content (LIBRARY_PARTS_DEFS,
// 41): an entity type, the key of a root entity and a filter expression,
// in the library of LIBPRT_LIB_ID, named by LIBPRT_NAME. A leaf of the
// library tree below its library; it never has children.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/entities/libraries/keyed_factory/owner_first_entity.h"

inline constexpr LONG kLibraryPartType = 41;

class CQvBaseLibraryPart final : public CQvOwnerFirstChildField {
 public:
  CQvBaseLibraryPart(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr, CBstr)
      : CQvOwnerFirstChildField(std::move(binding)) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"LIBPRT_LIB_ID"); }
  CBstr GetNameColumn() override { return CBstr(u"LIBPRT_NAME"); }
  // The connection's library factory.
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;

  // The library's path, "\" and the part's name; E_FAIL for a part in no
  // library (LIBPRT_LIB_ID 0 or less), whose path would claim to be a root.
  HRESULT get_Path(BSTR* path, IDispatch* wrapper, const CRemApiLinkXPtr& link) {
    return PathUnderOwner(path, wrapper, link);
  }
};
