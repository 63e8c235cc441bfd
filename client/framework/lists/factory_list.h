#pragma once
// The flat lists a factory hands out (CreateList, create_list.h, makes
// them), and the holder through which the project's list cache keeps any
// factory list.
#include <atomic>

#include "client/framework/automation_wrappers/multi_dual_impl.h"
#include "client/framework/lists/base_factory_list.h"
#include "client/idl/list.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object.h"

// The list of a factory: the object handed to clients. Late-bound
// clients reach its faces through XMultiDualImpl: the list's own face (it
// stands twice, so that IList2's names come third) and IList2, whose
// Clear and CopyFrom carry 2 in the high word of their ids.
class CFactoryList : public XMultiDualImpl,
                     public CComCoClass<CFactoryList, &CLSID_FactoryList>,
                     public CBaseFactoryList<IFactoryList> {
 public:
  QV_INTERFACE_MAP_BEGIN(CFactoryList)
    QV_INTERFACE_AS(IList, IDispatchImpl<IFactoryList>)
    QV_INTERFACE_AS(IFactoryList, IDispatchImpl<IFactoryList>)
    QV_INTERFACE_AS(IList2, IDispatchImpl<IList2>)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(_IListEx, IDispatchImpl<_IListEx>)
    QV_INTERFACE(ISupportTotalCount)
  QV_INTERFACE_MAP_END()

  CFactoryList();
};

// The flat list of the host factory: the same list without the general
// dispatcher. It registers no faces and answers IDispatch with its main
// face, so late-bound clients reach IList and IFactoryList only; IList2 is
// reached through QueryInterface.
class CHostFactoryList : public CComCoClass<CHostFactoryList, &CLSID_FactoryList>,
                         public CBaseFactoryList<IFactoryList> {
 public:
  QV_INTERFACE_MAP_BEGIN(CHostFactoryList)
    QV_INTERFACE_AS(IList, IDispatchImpl<IFactoryList>)
    QV_INTERFACE_AS(IFactoryList, IDispatchImpl<IFactoryList>)
    QV_INTERFACE_AS(IList2, IDispatchImpl<IList2>)
    QV_INTERFACE_AS(IDispatch, IDispatchImpl<IFactoryList>)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(_IListEx, IDispatchImpl<_IListEx>)
    QV_INTERFACE(ISupportTotalCount)
  QV_INTERFACE_MAP_END()
};

// What the project's list cache holds of a factory list: its queries
// answer the list's faces, but the hold does not count as a caller's, so
// the list does not keep its owner alive for the cache.
class CCachedFactoryList final : public IUnknown {
 public:
  // A new holder of the list, with one reference.
  static HRESULT Create(CFactoryListCore* list, IUnknown** holder);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

 private:
  explicit CCachedFactoryList(CFactoryListCore* list);
  ~CCachedFactoryList();

  std::atomic<ULONG> count_{1};
  CFactoryListCore* const list_;
  CComPtr<IFactoryList> listRef_;
};
