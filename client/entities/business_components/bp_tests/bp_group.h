#pragma once
// CBPGroup: the older view of a group of flow rows (IBPGroup) that a
// business-process test hands out by the group row's id. It holds the
// group id and the test id only; its rows are read and moved through the
// test's flow each time, so two views of one group never disagree.
#include "client/core/link/server_link.h"
#include "client/idl/business_process.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace bp_tests {

class CBPGroup : public CComObjectRootEx<CComMultiThreadModel>,
                 public IDispatchImpl<IBPGroup>,
                 public ISupportErrorInfoImpl<&IBPGroup::kIid> {
 public:
  QV_INTERFACE_MAP_BEGIN(CBPGroup)
    QV_INTERFACE(IBPGroup)
    QV_INTERFACE_AS(IDispatch, IBPGroup)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  void Bind(LONG groupId, LONG testId, const CRemApiLinkXPtr& link);

  // The group row's own rows in BC_ORDER, through the test's factory.
  HRESULT get_BPComponents(IList** pVal) override;
  // Moves a flow row into the group (BC_PARENT_ID, BC_PARENT_TYPE) and
  // posts it; E_INVALIDARG for anything but a flow row.
  HRESULT AddBPComponent(IDispatch* pBPComponent) override;
  // Moves a flow row back to the test and posts it.
  HRESULT DeleteBPComponent(IDispatch* pBPComponent) override;
  HRESULT get_ID(LONG* pVal) override;

 private:
  HRESULT Members(IList** list);
  HRESULT MoveRow(IDispatch* row, LONG parentId, const char16_t* parentType);
  HRESULT RaisedAs(std::u16string_view member, HRESULT hr);

  // Set once by Bind before the object is handed out.
  LONG groupId_ = -1;
  LONG testId_ = -1;
  CRemApiLinkXPtr link_;
};

// A new group view for the group row of an id in the flow of a test.
HRESULT MakeGroup(LONG groupId, LONG testId, const CRemApiLinkXPtr& link, IBPGroup** group);

}  // namespace bp_tests
