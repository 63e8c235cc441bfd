#pragma once
// What the automation objects of release planning add to the wrapper
// templates: a date read, a number put, a flag put and a new factory owned
// by the entity, each traced under the member's name.
#include "client/core/text/cbstr.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"

template <class W>
class CPlanningWrapper {
 protected:
  HRESULT GetDateProperty(const char* member, const char16_t* column, DATE* value) {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace(member, &self);
    if (!value) return E_POINTER;
    *value = 0.0;
    if (!self.InnerEntity()) return W::kNotAttached;
    return self.InnerEntity()->GetFieldDate(CBstr(column), value);
  }
  HRESULT PutNumberProperty(const char* member, const char16_t* column, LONG value) {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace(member, &self);
    if (!self.InnerEntity()) return W::kNotAttached;
    return self.InnerEntity()->PutFieldLong(CBstr(column), value);
  }
  HRESULT PutFlagProperty(const char* member, const char16_t* column, VARIANT_BOOL value) {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace(member, &self);
    if (!self.InnerEntity()) return W::kNotAttached;
    return self.InnerEntity()->PutFieldBool(CBstr(column), value != VARIANT_FALSE);
  }
  HRESULT GetDoubleProperty(const char* member, const char16_t* column, double* value) {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace(member, &self);
    if (!value) return E_POINTER;
    *value = 0.0;
    if (!self.InnerEntity()) return W::kNotAttached;
    return self.InnerEntity()->GetFieldDouble(CBstr(column), value);
  }
  HRESULT PutDoubleProperty(const char* member, const char16_t* column, double value) {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace(member, &self);
    if (!self.InnerEntity()) return W::kNotAttached;
    return self.InnerEntity()->PutFieldDouble(CBstr(column), value);
  }
  // A new factory of the class owned by the entity, made at every call.
  HRESULT NewOwnedFactory(const char* member, const char16_t* factoryClass, IDispatch** factory) {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace(member, &self);
    if (!factory) return E_POINTER;
    *factory = nullptr;
    if (!self.InnerEntity()) return W::kNotAttached;
    return self.InnerEntity()->CreateOwnedFactory(factoryClass, factory);
  }
  // The entity's owner through the owned face's get_Owner, which traces
  // itself.
  HRESULT ParentThroughOwner(IDispatch** parent) { return static_cast<W&>(*this).get_Owner(parent); }
  ~CPlanningWrapper() = default;
};
