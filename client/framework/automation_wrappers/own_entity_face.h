#pragma once
// CEntityOwnFace<W, I>: the entity's own face I of the wrapper template.
// Most entities' own faces are built on IBaseFieldEx, which adds the
// entity's history, attachments and whether it has any to the field
// access; for those the members are written here once. An own face built
// on IBaseField directly gets nothing more.
#include <memory>
#include <type_traits>

#include "client/core/text/cbstr.h"
#include "client/framework/automation_wrappers/entity_records_service.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/idl/entity_ex_faces.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"

template <class W, class I, bool = std::is_base_of_v<IBaseFieldEx, I>>
class CEntityOwnFace : public IDispatchImpl<I> {
 public:
  // Nothing beyond what the template's map answers.
  static const ::qv::com::InterfaceEntry* InterfaceMap() {
    static constexpr ::qv::com::InterfaceEntry kNone[] = {::qv::com::InterfaceEntry{}};
    return kNone;
  }

 protected:
  ~CEntityOwnFace() = default;
};

template <class W, class I>
class CEntityOwnFace<W, I, true> : public IDispatchImpl<I> {
 public:
  QV_INTERFACE_MAP_BEGIN(CEntityOwnFace)
    QV_INTERFACE_AS(IBaseFieldEx, IDispatchImpl<I>)
  QV_INTERFACE_MAP_END()

  // A new history object of the entity's rows.
  HRESULT get_History(IDispatch** pVal) override {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace("get_History", &self);
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if (!self.InnerEntity()) return W::kNotAttached;
    const std::shared_ptr<IEntityRecordsService> service = EntityRecordsService();
    if (!service) return REGDB_E_CLASSNOTREG;
    return service->NewHistory(self.InnerEntity()->TypeInfo().tableName, self.InnerEntity()->GetKeyText(),
                               self.ServerLink(), pVal);
  }
  // A new factory of all the entity's attachments.
  HRESULT get_Attachments(IDispatch** pVal) override {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace("get_Attachments", &self);
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if (!self.InnerEntity()) return W::kNotAttached;
    const std::shared_ptr<IEntityRecordsService> service = EntityRecordsService();
    if (!service) return REGDB_E_CLASSNOTREG;
    return service->AttachmentFactory(*self.InnerEntity(), self.ServerLink(), 0, CBstr(), pVal);
  }
  // The type's attachment column says whether the entity has attachments
  // ("Y"); a type without one never has any.
  HRESULT get_HasAttachment(VARIANT_BOOL* pVal) override {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace("get_HasAttachment", &self);
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    if (!self.InnerEntity()) return W::kNotAttached;
    const CBstr& column = self.InnerEntity()->TypeInfo().attachmentColumn;
    if (column.IsEmpty()) return S_OK;
    bool has = false;
    const HRESULT hr = self.InnerEntity()->GetFieldBool(column, &has);
    if (SUCCEEDED(hr)) *pVal = has ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  }

 protected:
  ~CEntityOwnFace() = default;
};
