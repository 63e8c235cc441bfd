#pragma once
// CTestSetTreeManager: the older face of the test-lab folder tree over the
// project's test-lab folder factory: the root, the unattached folder and
// folders by id or by path, each handed out as a new CTestSetFolder; the
// clipboard members are the folder factory's. Made anew for every request
// of the link's test-set tree manager. Path walks are serialised by the
// manager's lock.
#include "client/core/link/server_link.h"
#include "client/framework/automation_wrappers/multi_dual_impl.h"
#include "client/idl/factory_base.h"
#include "client/idl/test_set_tree.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

namespace qv::test_set_tree {

// Late-bound callers reach ITestSetTreeManager, then ISupportCopyPaste3.
class [[gnu::visibility("hidden")]] CTestSetTreeManager : public XMultiDualImpl,
                                                          public CComObjectRootEx<CComMultiThreadModel>,
                                                          public IDispatchImpl<ITestSetTreeManager>,
                                                          public IDispatchImpl<ISupportCopyPaste3>,
                                                          public ISupportCopyPaste2,
                                                          public ISupportErrorInfo {
 public:
  QV_INTERFACE_MAP_BEGIN(CTestSetTreeManager)
    QV_INTERFACE(ITestSetTreeManager)
    QV_INTERFACE_AS(ISupportCopyPaste, ISupportCopyPaste2)
    QV_INTERFACE(ISupportCopyPaste2)
    QV_INTERFACE(ISupportCopyPaste3)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  CTestSetTreeManager();

  // 1002 with message 390 without the folder factory.
  static HRESULT Create(IDispatch* folderFactory, const CRemApiLinkXPtr& link, IDispatch** manager);

  HRESULT get_Root(IDispatch** pVal) override;
  // The first part names the root and is compared only when it is the
  // whole path; each further part is a sub-folder's name in any case.
  HRESULT get_NodeByPath(BSTR Path, IDispatch** pVal) override;
  HRESULT get_NodeById(LONG NodeID, IDispatch** pVal) override;
  HRESULT get_Unattached(IDispatch** pVal) override;

  // ---- ISupportCopyPaste3, ISupportCopyPaste2, ISupportCopyPaste: the
  // folder factory's.
  HRESULT PasteFromClipBoard(BSTR ClipboardData, BSTR TargetID, LONG mode, LONG OrderID) override;
  HRESULT CopyToClipBoard(BSTR IDSFilter, LONG mode, BSTR Path, BSTR* pVal) override;
  HRESULT get_PasteToCurrentProject(BSTR ClipboardData, VARIANT_BOOL* pVal) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  CComPtr<IDispatch> folders_;
  CRemApiLinkXPtr link_;
  qv::locks::Mutex walkLock_{qv::locks::Rank::kSubjectTreeWalk, "test-set tree walk"};
};

// Installs the link's "CTestSetTreeManager" creator.
void InstallTestSetTreeManager();

}  // namespace qv::test_set_tree
