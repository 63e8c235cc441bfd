#pragma once
// The objects of other areas that the connection hands out: report
// managers, the policy status and template manager, the application and
// change entity tree managers, and the filter behind the date conversions.
// Each area installs the creator of its class when the module loads; a
// getter whose class has no creator fails with REGDB_E_CLASSNOTREG.
#include <functional>
#include <string_view>

#include "client/core/project/hierarchy_tree_manager.h"
#include "client/core/values/ref_ptr.h"
#include "client/core/link/server_link.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"

// What a creator is given: a copy of the connection's link to keep, the
// connection itself (null for classes that do not keep it) and, for the
// entity tree managers, the project's folder tree of their kind.
struct CConnectionObjectArgs {
  const CRemApiLinkXPtr& link;
  IDispatch* connection = nullptr;
  RefPtr<CBaseHierarchyTreeManager> treeManager;
  // For the command object: made read-only.
  bool readOnly = false;
};

using ConnectionObjectCreator = std::function<HRESULT(const CConnectionObjectArgs& args, IDispatch** object)>;

// Replaces the creator of a class; an empty creator removes it.
void RegisterConnectionObjectCreator(std::u16string_view objectClass, ConnectionObjectCreator creator);
HRESULT CreateConnectionObject(std::u16string_view objectClass, const CConnectionObjectArgs& args, IDispatch** object);

// The internal reload of the policy status and template manager objects,
// run each time the connection hands one out.
struct IConnectionObjectRefresh : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("5E0C7D3A-8B21-4F6E-9A47-2C1D8E5B3F90");
  virtual HRESULT Refresh() = 0;

 protected:
  ~IConnectionObjectRefresh() = default;
};

// The kept object of a class: made on first use and kept in `kept`, then
// refreshed on every call (the first included) and handed out.
HRESULT KeptRefreshedObject(CComPtr<IDispatch>& kept, std::u16string_view objectClass,
                            const CConnectionObjectArgs& args, IDispatch** object);
