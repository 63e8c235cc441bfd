#pragma once
// What the automation objects of the release tree (folders, releases,
// cycles) hand their entity alike, each traced under the member's name:
// the node's mail and parent; for releases and cycles, the dates of their
// period by column, their days left and their management information. W
// is the automation object's class (built on CQvChildField).
#include "client/core/text/cbstr.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "platform/automation/variant.h"

template <class W>
class CReleaseTreeMembers {
 protected:
  HRESULT MailNode(BSTR sendTo, BSTR sendCc, LONG option, BSTR subject, BSTR comment) {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace("Mail", &self);
    if (!self.InnerEntity()) return W::kNotAttached;
    return self.InnerEntity()->Mail(CBstr(sendTo), CBstr(sendCc), option, CBstr(subject), CBstr(comment));
  }
  HRESULT ParentNode(IDispatch** parent) {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace("get_Parent", &self);
    if (!parent) return E_POINTER;
    *parent = nullptr;
    if (!self.InnerEntity()) return W::kNotAttached;
    return self.InnerEntity()->GetParentObject(parent, self.AutomationObject(), self.ServerLink());
  }
  HRESULT GetDate(const char* member, const char16_t* column, DATE* value) {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace(member, &self);
    if (!value) return E_POINTER;
    *value = 0.0;
    if (!self.InnerEntity()) return W::kNotAttached;
    return self.InnerEntity()->GetFieldDate(CBstr(column), value);
  }
  // Put as a date through the item, so that the connection's item events
  // see it as a put of the field.
  HRESULT PutDate(const char* member, const char16_t* column, DATE value) {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace(member, &self);
    if (!self.InnerEntity()) return W::kNotAttached;
    VARIANT date;
    VariantInit(&date);
    date.vt = VT_DATE;
    date.date = value;
    return self.InnerEntity()->put_Field(CBstr(column), date, self.AutomationObject());
  }
  HRESULT DaysLeftOfPeriod(LONG* days) {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace("DaysLeft", &self);
    if (!days) return E_POINTER;
    *days = 0;
    if (!self.InnerEntity()) return W::kNotAttached;
    return self.InnerEntity()->DaysLeft(days);
  }
  HRESULT ManagementInfoOfPeriod(IDispatch** info) {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace("get_ReleaseManagementInfo", &self);
    if (!info) return E_POINTER;
    *info = nullptr;
    if (!self.InnerEntity()) return W::kNotAttached;
    return self.InnerEntity()->ManagementInfo(info);
  }
  ~CReleaseTreeMembers() = default;
};
