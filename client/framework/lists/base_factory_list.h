#pragma once
// CBaseFactoryList<Interface>: the automation faces every list a factory
// hands out carries over CFactoryListCore: its main face Interface
// (IFactoryList, or IHierarchySupportList, which extends it), IList2,
// _IListEx, ISupportErrorInfo for the main face and ISupportTotalCount.
// The members of the faces hand their calls to the core; no exception
// leaves them: a COM error thrown on the way is its HRESULT with its error
// information, anything else product error 5000. What the main face adds
// beyond IFactoryList, and the interface map, are the list classes' own
// (factory_list.h, hierarchy_support_list.h).
#include <mutex>

#include "client/core/errors/global_errors.h"
#include "client/framework/lists/factory_list_core.h"
#include "client/idl/list.h"
#include "client/idl/zeph.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/errors/com_error.h"

template <class Interface>
class CBaseFactoryList : public CComObjectRootEx<CComMultiThreadModel>,
                         public IDispatchImpl<Interface>,
                         public IDispatchImpl<IList2>,
                         public IDispatchImpl<_IListEx>,
                         public ISupportErrorInfoImpl<&Interface::kIid>,
                         public ISupportTotalCount,
                         public CFactoryListCore {
 public:
  // CComObject's creation runs this after the constructor: the store the
  // items live in; its failure fails the creation.
  HRESULT FinalConstruct() { return MakeStore(); }

  IFactoryList* FactoryFace() override { return static_cast<IDispatchImpl<Interface>*>(this); }

  // CComObject's Release goes through here: the count falling to the
  // cache's holds lets the owner go. The count falls under the owner lock,
  // so that the cache's holder letting go at the same time cannot destroy
  // the list between the fall and the look at the cache's holds. The owner
  // is released after the lock: letting it go may destroy it, and its
  // destruction reaches its lists' sources.
  ULONG InternalRelease() {
    CComPtr<IUnknown> was;
    ULONG left = 0;
    {
      const std::lock_guard guard(OwnerLock());
      left = CComObjectRootEx<CComMultiThreadModel>::InternalRelease();
      was = TakeKeeperIfOnlyCached(left);
    }
    return left;
  }

  // ---- IList ----------------------------------------------------------------
  HRESULT get_Count(LONG* count) override {
    return Guarded([&] { return CFactoryListCore::get_Count(count); });
  }
  HRESULT get_Item(LONG index, VARIANT* item) override {
    return Guarded([&] { return CFactoryListCore::get_Item(index, item); });
  }
  HRESULT get__NewEnum(IUnknown** items) override {
    return Guarded([&] { return CFactoryListCore::get__NewEnum(items); });
  }
  HRESULT Add(VARIANT item) override {
    return Guarded([&] { return CFactoryListCore::Add(item); });
  }
  HRESULT Remove(LONG index) override {
    return Guarded([&] { return CFactoryListCore::Remove(index); });
  }
  HRESULT Insert(LONG index, VARIANT item) override {
    return Guarded([&] { return CFactoryListCore::Insert(index, item); });
  }
  HRESULT Swap(LONG first, LONG second) override {
    return Guarded([&] { return CFactoryListCore::Swap(first, second); });
  }

  // ---- IFactoryList -----------------------------------------------------------
  HRESULT get_Fields(IList** fields) override {
    return Guarded([&] { return CFactoryListCore::get_Fields(fields); });
  }
  HRESULT Refresh() override {
    return Guarded([&] { return CFactoryListCore::Refresh(); });
  }
  HRESULT Post() override {
    return Guarded([&] { return CFactoryListCore::Post(); });
  }
  HRESULT get_Ratio(LONG index, LONG* ratio) override {
    return Guarded([&] { return CFactoryListCore::get_Ratio(index, ratio); });
  }
  // IFactoryList's and IList2's alike.
  HRESULT IndexOfItem(VARIANT item, LONG* index) override {
    return Guarded([&] { return CFactoryListCore::IndexOfItem(item, index); });
  }

  // ---- IList2 -----------------------------------------------------------------
  HRESULT put_Item(LONG index, VARIANT item) override {
    return Guarded([&] { return CFactoryListCore::put_Item(index, item); });
  }
  HRESULT Clear() override {
    return Guarded([&] { return CFactoryListCore::Clear(); });
  }
  HRESULT CopyFrom(IEnumVARIANT* source, LONG count) override {
    return Guarded([&] { return CFactoryListCore::CopyFrom(source, count); });
  }

  // ---- _IListEx, ISupportTotalCount -------------------------------------------
  HRESULT IsIdListSupported(VARIANT_BOOL* supported) override {
    return Guarded([&] { return CFactoryListCore::IsIdListSupported(supported); });
  }
  HRESULT GetIdList(IList** ids) override {
    return Guarded([&] { return CFactoryListCore::GetIdList(ids); });
  }
  HRESULT get_TotalCount(LONG* count) override {
    return Guarded([&] { return CFactoryListCore::get_TotalCount(count); });
  }

 protected:
  // Product error 5000, "Unknown error".
  static constexpr LONG kUnknownError = 5000;

  template <class Call>
  static HRESULT Guarded(Call&& call) {
    try {
      return call();
    } catch (const qv::ComError& error) {
      return Global::MakeQvError(error, IID_NULL, Interface::kIid);
    } catch (...) {
      return Global::MakeQvError(kUnknownError, IID_NULL, Interface::kIid);
    }
  }

  CBaseFactoryList() = default;
  ~CBaseFactoryList() override = default;
};
