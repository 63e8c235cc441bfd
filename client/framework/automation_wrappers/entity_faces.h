#pragma once
// Dual faces that some entity classes add to their automation object, with
// the bodies every such class shares. W is the automation object's class
// (built on CQvSimpleKeyField); it registers the face for late binding and
// lists it in its interface map.
#include "client/core/text/cbstr.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/idl/entity_base.h"
#include "platform/com/dispatch_impl.h"

// Mail of the entity: the options are the bits of what the mail shows.
template <class W>
class CMailableEntityFace : public IDispatchImpl<IMailableEntity> {
 public:
  HRESULT Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) override {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace("Mail", &self);
    if (!self.InnerEntity()) return W::kNotAttached;
    return self.InnerEntity()->Mail(CBstr(SendTo), CBstr(SendCc), Option, CBstr(Subject), CBstr(Comment));
  }
  HRESULT MailEx(BSTR SendTo, BSTR SendCc, BSTR SendBcc, LONG Option, BSTR Subject, LONG Priority,
                 BSTR Comment) override {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace("MailEx", &self);
    if (!self.InnerEntity()) return W::kNotAttached;
    return self.InnerEntity()->MailEx(CBstr(SendTo), CBstr(SendCc), CBstr(SendBcc), Option, CBstr(Subject),
                                      Priority, CBstr(Comment));
  }

 protected:
  ~CMailableEntityFace() = default;
};

// The subtype of an entity whose type has subtypes: nothing when the entity
// has none, E_NOTIMPL when its type has none.
template <class W>
class CSubtypedEntityFace : public IDispatchImpl<ISubtypedEntity> {
 public:
  HRESULT get_EntitySubtype(IDispatch** pVal) override {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace("EntitySubtype", &self);
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if (!self.InnerEntity()) return W::kNotAttached;
    return self.InnerEntity()->get_EntitySubtype(pVal);
  }

 protected:
  ~CSubtypedEntityFace() = default;
};

// The text that stands for a named entity: its name column's text. W
// names the column (static const CBstr& NameColumn()).
template <class W>
class CStringRepresentationFace : public IDispatchImpl<IStringRepresentation> {
 public:
  HRESULT ToString(BSTR* pVal) override {
    return static_cast<W&>(*this).GetTextProperty("get_Name", W::NameColumn(), pVal);
  }

 protected:
  ~CStringRepresentationFace() = default;
};
