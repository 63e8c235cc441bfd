#pragma once
// CTestSetFolder: the older face of one test-lab folder (a row of
// CYCL_FOLD). A thin object over the folder, its node face and its
// sub-folder factory: it keeps no field of its own but the folder's id at
// wrapping time and its test-set filter, which restricts the folders it
// lists to those holding matching test sets. Over the root folder with the
// id -2 it is the virtual "Unattached" folder of the test sets in no
// folder, with answers of its own for what makes no sense there.
//
// The "Unattached" folder is this class too, so it answers to the class
// identifier of TestSetFolder and its interfaces exactly as any folder.
//
// Folders and factories are reached late-bound. No lock of its own.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/idl/test_set_tree.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::test_set_tree {

class [[gnu::visibility("hidden")]] CTestSetFolder : public CComObjectRootEx<CComMultiThreadModel>,
                                                     public CComCoClass<CTestSetFolder, &CLSID_TestSetFolder>,
                                                     public IDispatchImpl<ITestSetFolder4>,
                                                     public ISupportErrorInfoImpl<&IID_ITestSetFolder> {
 public:
  QV_INTERFACE_MAP_BEGIN(CTestSetFolder)
    QV_INTERFACE_AS(ITestSetFolder, ITestSetFolder4)
    QV_INTERFACE_AS(ITestSetFolder2, ITestSetFolder4)
    QV_INTERFACE_AS(ITestSetFolder3, ITestSetFolder4)
    QV_INTERFACE(ITestSetFolder4)
    QV_INTERFACE_AS(ISysTreeNode, ITestSetFolder4)
    QV_INTERFACE_AS(IDispatch, ITestSetFolder4)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A wrapper of the folder; E_NOINTERFACE without the folder, its node
  // face or its sub-folder factory. projectFolders is the project's
  // test-lab folder factory (searches and fathers go through it).
  static HRESULT Create(IDispatch* folder, IDispatch* projectFolders, const CRemApiLinkXPtr& link, IDispatch** node);
  // The "Unattached" folder over the root folder.
  static HRESULT CreateUnattached(IDispatch* root, IDispatch* projectFolders, const CRemApiLinkXPtr& link,
                                  IDispatch** node);

  // ---- ISysTreeNode
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_NodeID(LONG* pVal) override;
  HRESULT get_Father(IDispatch** pNode) override;
  HRESULT get_Child(LONG Index, IDispatch** pNode) override;
  HRESULT get_Count(LONG* pVal) override;
  HRESULT get_Path(BSTR* pVal) override;
  HRESULT NewList(IList** pList) override;
  HRESULT AddNode(BSTR NodeName, IDispatch** pNode) override;
  HRESULT RemoveNode(VARIANT Node) override;
  HRESULT FindChildNode(BSTR ChildName, IDispatch** pNode) override;
  HRESULT FindChildren(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, IList** pList) override;
  HRESULT get_Attribute(LONG* pVal) override;
  HRESULT Post() override;
  HRESULT Refresh() override;
  // Always 12, the data-type code of a test-set folder.
  HRESULT get_DepthType(short* pVal) override;

  // ---- ITestSetFolder
  HRESULT get_FatherID(LONG* pVal) override;
  HRESULT get_Description(BSTR* pVal) override;
  HRESULT put_Description(BSTR newVal) override;
  HRESULT get_ViewOrder(LONG* pVal) override;
  HRESULT get_SubNodes(IList** pVal) override;
  HRESULT get_TestSetFactory(IDispatch** pVal) override;
  HRESULT get_TestSetFilter(BSTR* pVal) override;
  HRESULT put_TestSetFilter(BSTR newVal) override;
  HRESULT FindTestSets(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, IList** pList) override;
  HRESULT get_TargetCycle(VARIANT* pVal) override;
  HRESULT Move(VARIANT Father) override;
  HRESULT RemoveNodeEx(VARIANT Node, VARIANT_BOOL DeleteTestSets) override;

  // ---- ITestSetFolder2
  HRESULT get_FatherDisp(IDispatch** pVal) override;
  HRESULT AddNodeDisp(BSTR NodeName, IDispatch** pNode) override;
  // False for the root and "Unattached", which hold no attachments.
  HRESULT get_HasAttachment(VARIANT_BOOL* pVal) override;
  HRESULT get_Attachments(IDispatch** pVal) override;

  // ---- ITestSetFolder3
  HRESULT FindTestInstances(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, IList** pList) override;
  HRESULT get_FolderFields(IList** pVal) override;

  // ---- ITestSetFolder4
  HRESULT put_ViewOrder(LONG newVal) override;
  HRESULT put_TargetCycle(VARIANT newVal) override;

 private:
  static HRESULT Make(IDispatch* folder, IDispatch* projectFolders, const CRemApiLinkXPtr& link, bool unattached,
                      IDispatch** node);
  bool IsRootOrUnattached() const { return id_ == 0 || id_ == -2; }
  HRESULT Wrap(IDispatch* folder, IDispatch** node);
  HRESULT WrapList(IDispatch* folders, IList** nodes);
  // The sub-folder factory's filter restricted by the test-set filter.
  HRESULT FilteredSubFolders(CComPtr<IDispatch>& list);
  HRESULT NodeOfValue(const VARIANT& node, CComPtr<IDispatch>& found);
  // The server's answer to a search below the folder: S_FALSE when it
  // found nothing.
  HRESULT SearchAnswer(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, const OLECHAR* kind, CBstr& found);
  // The ids the server's search finds: S_FALSE when none.
  HRESULT Search(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, const OLECHAR* kind, CBstr& ids);

  CComPtr<IDispatch> folder_;
  CComPtr<IDispatch> subFolders_;
  CComPtr<IDispatch> projectFolders_;
  CRemApiLinkXPtr link_;
  LONG id_ = 0;
  bool unattached_ = false;
  CBstr testSetFilter_;
};

}  // namespace qv::test_set_tree
