#pragma once
// Making a link or trace factory the way its owner entity does: a new
// object of the class for the row, bound before anyone sees it.
#include "client/framework/factory_template/qv_base_factory.h"

// The new factory's own face as IDispatch once bind(object) succeeded;
// the failure of making or binding it otherwise (the object is let go).
template <class Face, class Class, class Bind>
HRESULT MakeBoundFactory(const FactoryClass& row, Bind bind, IDispatch** factory) {
  CFactoryObject<Face, Class>* made = nullptr;
  HRESULT hr = NewFactoryObject(row, made);
  if (FAILED(hr)) return hr;
  CComPtr<IUnknown> object;
  object.Attach(static_cast<IBaseFactory3*>(made));
  if (FAILED(hr = bind(*made))) return hr;
  return object->QueryInterface(Face::kIid, reinterpret_cast<void**>(factory));
}

// Binds the factory to its owner named by a key text the class made (so
// that its lists keep a key of their own in the list cache).
HRESULT BindToOwnerText(CBaseFactory& factory, LONG ownerTypeCode, const CBstr& ownerText, bool ownerIsVirtual,
                        const CRemApiLinkXPtr& link);
