/*
 * Declares the COM object through which automation clients use an attachment. The entity does the
 * work; the class adds the interface map, one more late-bound face and the methods of the
 * attachment interfaces, while CQvSimpleKeyField ties it to the entity. A new attachment takes its
 * type and file name while it is virtual, and gets its row on the server when it is posted.
 */
#pragma once
// CAttachment: the automation object of an attachment over its entity
// (CQvBaseAttachment). Late-bound clients know its faces in this order:
// IAttachment3 (0), IBaseField2, IBaseField3, IBaseField4, _IAttachment2.
#include "client/entities/defects/attachments/attachment_entity.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/attachments.h"

inline constexpr CLSID kAttachmentClsid = EntityClasses::Attachment.clsid;

// The second base brings an IDispatch of its own beside the one on the IAttachment3 side, so casts
// and map entries have to name the way they go.
class CAttachment : public CQvSimpleKeyField<CAttachment, CQvBaseAttachment, IAttachment3, &kAttachmentClsid>,
                    public IDispatchImpl<_IAttachment2> {
  using Base = CQvSimpleKeyField<CAttachment, CQvBaseAttachment, IAttachment3, &kAttachmentClsid>;

 public:
  // IAttachment and IBaseField are answered by the IAttachment3 face. IDispatch goes to
  // XMultiDualImpl instead, so that late-bound calls can reach more than one face. What the
  // entries do not name is left to the map of Base.
  QV_INTERFACE_MAP_BEGIN(CAttachment)
    QV_INTERFACE_AS(IAttachment, IAttachment3)
    QV_INTERFACE_AS(IBaseField, IAttachment3)
    QV_INTERFACE(_IBaseField)
    QV_INTERFACE_AS(_IAttachment2, IDispatchImpl<_IAttachment2>)
    QV_INTERFACE(IBaseField2)
    QV_INTERFACE(IBaseField3)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE(IAttachment3)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(IObjectLockingSupport, IAttachment3)
    QV_INTERFACE_AS(IObjectLockingSupport2, IBaseField4)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  CAttachment();

  // ---- IAttachment ----------------------------------------------------------
  HRESULT get_Type(LONG* pVal) override;
  // Accepted while the attachment is virtual; afterwards the type is fixed and the call is
  // refused.
  HRESULT put_Type(LONG newVal) override;
  HRESULT get_Name(LONG ViewFormat, BSTR* pVal) override;
  HRESULT get_Description(BSTR* pVal) override;
  HRESULT put_Description(BSTR newVal) override;
  HRESULT get_Data(VARIANT* pVal) override;
  HRESULT get_FileName(BSTR* pVal) override;
  // Refused for a file that already has its row; Rename changes that name.
  HRESULT put_FileName(BSTR newVal) override;
  HRESULT Load(VARIANT_BOOL Synchronize, BSTR* RootPath) override;
  // Uploads from the storage's client folder first and then tells the server of the update.
  HRESULT Save(VARIANT_BOOL Synchronize) override;
  HRESULT get_AttachmentStorage(IDispatch** pVal) override;
  HRESULT get_DirectLink(BSTR* pVal) override;
  HRESULT get_ServerFileName(BSTR* pVal) override;
  HRESULT get_FileSize(LONG* pVal) override;
  HRESULT get_LastModified(DATE* pVal) override;
  HRESULT Rename(BSTR NewName) override;
  // ---- IAttachment3 ---------------------------------------------------------
  HRESULT get_FileSizeEx(LONGLONG* pVal) override;
  // ---- _IAttachment2 --------------------------------------------------------
  HRESULT PostVirtual(VARIANT_BOOL async) override;
  HRESULT Convert_CR_REFERENCE_FieldValueToName(BSTR FilePath, BSTR* pVal) override;
  HRESULT Convert_CR_REFERENCE_FieldValueToFileName(BSTR FilePath, BSTR* pVal) override;
  HRESULT Convert_CR_REF_TYPE_FieldValue(BSTR TypeId, LONG* pVal) override;
  HRESULT copyToResource(LONG lResourceID, BSTR ResourceFileName) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
};
