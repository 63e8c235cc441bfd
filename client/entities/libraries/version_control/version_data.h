#pragma once
// CVersionData: the version columns of one entity (IVersionData), read
// afresh from the entity on every call through the column prefix of its
// table ("TS" names "TS_VC_VERSION_NUMBER"). It keeps no state of its own
// beyond what it was made for, so it needs no lock.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/idl/versions.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

class CQvBaseField;

class CVersionData : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CVersionData, &CLSID_VersionData>,
                     public IDispatchImpl<IVersionData>,
                     public ISupportErrorInfoImpl<&IID_IVersionData> {
 public:
  QV_INTERFACE_MAP_BEGIN(CVersionData)
    QV_INTERFACE(IVersionData)
    QV_INTERFACE_AS(IDispatch, IVersionData)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A new object for the entity, handed out as IDispatch (the maker the
  // entity's version faces call).
  static HRESULT Create(const std::shared_ptr<CQvBaseField>& entity, const CBstr& columnPrefix,
                        const CRemApiLinkXPtr& link, IDispatch** object);

  void Initialize(const CRemApiLinkXPtr& link, std::shared_ptr<CQvBaseField> entity, const CBstr& columnPrefix);

  HRESULT get_VersionNumber(LONG* pVal) override;
  HRESULT get_CheckInDate(VARIANT* pVal) override;
  HRESULT get_CheckOutDate(VARIANT* pVal) override;
  HRESULT get_CheckInComment(BSTR* pVal) override;
  HRESULT get_CheckOutComment(BSTR* pVal) override;
  HRESULT get_CheckedInBy(BSTR* pVal) override;
  HRESULT get_CheckedOutBy(BSTR* pVal) override;
  HRESULT get_IsCheckedOut(VARIANT_BOOL* pVal) override;
  HRESULT get_IsCurrent(VARIANT_BOOL* pVal) override;

  // The "VC_STATUS" text.
  HRESULT GetStatus(CBstr& status);
  // The entity's version column of the suffix, as read by the entity.
  HRESULT GetFieldValue(const char16_t* suffix, VARIANT* value);
  HRESULT GetFieldLong(const char16_t* suffix, LONG* value);
  HRESULT GetFieldString(const char16_t* suffix, CBstr& text);

 private:
  HRESULT StringMember(const char16_t* suffix, BSTR* out);
  HRESULT DateMember(const char16_t* dateSuffix, const char16_t* timeSuffix, VARIANT* out);

  CRemApiLinkXPtr link_;
  std::shared_ptr<CQvBaseField> entity_;
  CBstr prefix_;
};

// A version column's name: the prefix, "_" and the suffix.
CBstr VersionColumnName(const CBstr& prefix, const char16_t* suffix);
