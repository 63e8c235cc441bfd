#pragma once
// The two internal faces every factory class answers around its lists:
// _IBaseFactory, its lists in the project's list cache (the grouping
// manager, the lists' refresh and post use it), and
// _IFactorySupportBatchLock, the lock of a whole list with one server
// call. F is the factory's COM class, built on CBaseFactory; it derives
// from the face and lists the face's interface in its interface map.
//
// A cached list is one object for every caller that finds it: a change
// one caller makes to it (Add, Remove ...) is seen by the next caller the
// cache hands it to, as the lists' own post and refresh expect. A caller
// that wants a list of its own copies it.
#include "client/core/text/cbstr.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/framework/factory/base_factory.h"
#include "client/idl/factory_lists.h"

template <class F>
class CBaseFactoryListCacheFace : public _IBaseFactory {
 public:
  // The keys come back as an array of VARIANTs; "[empty]": S_FALSE and
  // nothing sent.
  HRESULT ListRefresh(BSTR Filter, VARIANT* NewObjectsArray) override {
    const CLogRecord trace = ClearedWrapperTrace("ListRefresh", this);
    return Factory().ListRefresh(CBstr(Filter), NewObjectsArray);
  }
  // "[empty]": every list of the factory's owner.
  HRESULT RemoveCachedList(BSTR Filter) override {
    const CLogRecord trace = ClearedWrapperTrace("RemoveCachedList", this);
    return Factory().RemoveCachedList(CBstr(Filter));
  }
  // The key is the owner's key text, "~~" and the filter as given (null
  // reads as empty, which is not "[Filter]"). A miss: S_FALSE and none.
  HRESULT GetCachedList(BSTR Filter, IList** pList) override {
    const CLogRecord trace = ClearedWrapperTrace("GetCachedList", this);
    return Factory().GetCachedList(CBstr(Filter), pList);
  }
  // A list already cached under the key stays.
  HRESULT PutCachedList(BSTR Filter, IList* pList) override {
    const CLogRecord trace = ClearedWrapperTrace("PutCachedList", this);
    return Factory().PutCachedList(CBstr(Filter), pList);
  }

 protected:
  ~CBaseFactoryListCacheFace() = default;

 private:
  CBaseFactory& Factory() { return static_cast<F&>(*this); }
};

template <class F>
class CFactoryBatchLockFace : public _IFactorySupportBatchLock {
 public:
  HRESULT LockList(IList* entities) override { return static_cast<CBaseFactory&>(static_cast<F&>(*this)).LockList(entities); }

 protected:
  ~CFactoryBatchLockFace() = default;
};
