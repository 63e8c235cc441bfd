#pragma once
// An entity object as far as its key goes: IBaseField answers ID with the
// VARIANT given; the other members are no part of what the client core
// asks of an entity and answer E_NOTIMPL.
#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"

namespace qv::testing {

// The members of IBaseField an entity stand-in has no use for, answering
// E_NOTIMPL, over Base (built on IBaseField); the stand-in gives get_ID
// and whatever else its test asks.
template <class Base>
class UnusedEntityMembers : public Base {
 public:
  using Base::Base;
  HRESULT get_IsLocked(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT LockObject(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT UnLockObject() override { return E_NOTIMPL; }
  HRESULT get_Field(BSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT put_Field(BSTR, VARIANT) override { return E_NOTIMPL; }
  HRESULT get_AutoPost(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT put_AutoPost(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT Post() override { return E_NOTIMPL; }
  HRESULT Refresh() override { return E_NOTIMPL; }
  HRESULT Undo() override { return E_NOTIMPL; }
  HRESULT get_Modified(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT get_Virtual(VARIANT_BOOL*) override { return E_NOTIMPL; }
};

class CFakeEntity : public CComObjectRootEx<CComMultiThreadModel>,
                    public UnusedEntityMembers<IDispatchImpl<IBaseField>> {
 public:
  QV_INTERFACE_MAP_BEGIN(CFakeEntity)
    QV_INTERFACE(IBaseField)
    QV_INTERFACE_AS(IObjectLockingSupport, IBaseField)
    QV_INTERFACE_AS(IDispatch, IBaseField)
  QV_INTERFACE_MAP_END()

  ~CFakeEntity() { VariantClear(&id_); }

  // A new entity whose ID is a copy of the value.
  static CComPtr<IDispatch> Make(const VARIANT& id) {
    CComObject<CFakeEntity>* object = nullptr;
    CComObject<CFakeEntity>::CreateInstance(&object);
    VariantCopy(&object->id_, &id);
    CComPtr<IDispatch> entity;
    object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&entity));
    return entity;
  }
  static CComPtr<IDispatch> Make(LONG id) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return Make(v);
  }

  HRESULT get_ID(VARIANT* id) override { return VariantCopy(id, &id_); }

 private:
  VARIANT id_{};
};

}  // namespace qv::testing
