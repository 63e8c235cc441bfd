#pragma once
// CTestSetTreeManager: the older face of the test-lab folder tree over the
// project's test-lab folder factory: the root, the unattached folder and
// folders by id or by path, each handed out as a new CTestSetFolder. Made
// anew for every request of the link's test-set tree manager. Path walks
// are serialised by the manager's lock.
#include "client/core/link/server_link.h"
#include "client/idl/test_set_tree.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

namespace qv::test_set_tree {

class [[gnu::visibility("hidden")]] CTestSetTreeManager : public CComObjectRootEx<CComMultiThreadModel>,
                                                          public IDispatchImpl<ITestSetTreeManager>,
                                                          public ISupportErrorInfoImpl<&IID_ITestSetTreeManager> {
 public:
  QV_INTERFACE_MAP_BEGIN(CTestSetTreeManager)
    QV_INTERFACE(ITestSetTreeManager)
    QV_INTERFACE_AS(IDispatch, ITestSetTreeManager)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // 1002 with message 390 without the folder factory.
  static HRESULT Create(IDispatch* folderFactory, const CRemApiLinkXPtr& link, IDispatch** manager);

  HRESULT get_Root(IDispatch** pVal) override;
  // The first part names the root and is compared only when it is the
  // whole path; each further part is a sub-folder's name in any case.
  HRESULT get_NodeByPath(BSTR Path, IDispatch** pVal) override;
  HRESULT get_NodeById(LONG NodeID, IDispatch** pVal) override;
  HRESULT get_Unattached(IDispatch** pVal) override;

 private:
  CComPtr<IDispatch> folders_;
  CRemApiLinkXPtr link_;
  qv::locks::Mutex walkLock_{qv::locks::Rank::kSubjectTreeWalk, "test-set tree walk"};
};

// Installs the link's "CTestSetTreeManager" creator.
void InstallTestSetTreeManager();

}  // namespace qv::test_set_tree
