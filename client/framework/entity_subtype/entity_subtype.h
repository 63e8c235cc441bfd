#pragma once
// CEntitySubtype: one subtype of one entity table as a factory's Subtypes
// show it. Id, name and attributes are the customization subtype's; the
// fields are those of the table's field list that the subtype lists or
// that belong to every subtype, built on first use and kept (a failure
// leaves them unbuilt for the next call to try again).
//
// The customization subtype makes the object, keeps it and binds it to
// itself (_IEntitySubtypeInternal::Initialize); the object holds it
// without a reference, so the customization subtype detaches it
// (DetachSubtype) before it goes. From then on, as before it was bound,
// what the customization subtype answers fails with E_FAIL.
//
// One lock serialises the calls into the customization subtype, the
// building of the field list and the detach, so that a detach waits for a
// call that is using the subtype. It is let go while the table's factory
// is asked for its fields: the factory's lock, and the entity locks that
// come after it, are never waited for while it is held.
#include <map>
#include <mutex>
#include <string>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/idl/entity_subtypes.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/system/critical_section.h"
#include "platform/locks/ranked.h"

class CEntitySubtype : public CComObjectRootEx<CComMultiThreadModel>,
                       public CComCoClass<CEntitySubtype, &CLSID_EntitySubtype>,
                       public ISupportErrorInfoImpl<&IID_IEntitySubtype>,
                       public IDispatchImpl<IEntitySubtype>,
                       public _IEntitySubtypeInternal {
 public:
  QV_INTERFACE_MAP_BEGIN(CEntitySubtype)
    QV_INTERFACE(IEntitySubtype)
    QV_INTERFACE_AS(IDispatch, IEntitySubtype)
    QV_INTERFACE(_IEntitySubtypeInternal)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A new object, not bound yet.
  static HRESULT Create(IEntitySubtype** subtype);

  // ---- _IEntitySubtypeInternal
  // vLink holds a reference (VT_BYREF) to the connection's link; E_POINTER
  // without one or without a subtype. The subtype's ICustomizationSubtype
  // is kept without a reference; the query's failure is the answer.
  HRESULT Initialize(VARIANT vLink, BSTR TableName, IUnknown* Subtype) override;
  HRESULT DetachSubtype() override;

  // ---- IEntitySubtype
  HRESULT get_ID(BSTR* pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT get_Fields(IList** pVal) override;
  // Names are compared exactly: 5100 for a name the subtype does not have.
  HRESULT GetField(BSTR FieldName, IDispatch** pVal) override;
  HRESULT IsFieldRelevantToSubtype(BSTR FieldName, VARIANT_BOOL* pVal) override;
  HRESULT GetAttributeValue(BSTR EntityAttrId, VARIANT* pVal) override;
  HRESULT GetAttributeValueByName(BSTR EntityAttrName, VARIANT* pVal) override;

  // Whether the calling thread holds the object's lock.
  bool LockHeldByThisThread() const { return lock_.HeldByThisThread(); }

 private:
  // Under the lock (held once), which it lets go while the factory is asked.
  HRESULT BuildFields(std::unique_lock<qv::locks::CriticalSection>& held);
  HRESULT ListedColumns(std::map<std::u16string, bool>& listed);

  qv::locks::CriticalSection lock_{qv::locks::Rank::kEntitySubtype, "entity subtype"};
  CRemApiLinkXPtr link_;
  CBstr table_;
  ICustomizationSubtype* subtype_ = nullptr;  // not held: see above
  CComPtr<IList> fields_;
  std::map<std::u16string, CComPtr<IDispatch>> fieldMap_;
};
