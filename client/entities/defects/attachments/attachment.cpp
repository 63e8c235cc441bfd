/*
 * Gives automation clients an attachment by turning COM arguments into the entity's own types and
 * handing the work to what InnerEntity returns. Getters that reach the entity themselves first
 * refuse a null pointer with E_POINTER, then clear the target, then return kNotAttached when there
 * is no entity, so a caller that ignores the result still finds a defined value. Text answers
 * other than Load's leave through TextOutOf as a BSTR the caller must free. Rules on state, names
 * and permissions are kept in the entity, whose HRESULT is passed on.
 */
#include "client/entities/defects/attachments/attachment.h"

namespace {

// Keeps two results apart: a failed hr goes back at once and leaves *out as the caller cleared it,
// a failed copy of the text replaces hr, and otherwise hr itself is returned, so a success such as
// S_FALSE is not flattened to S_OK.
HRESULT TextOutOf(HRESULT hr, const CBstr& text, BSTR* out) {
  if (FAILED(hr)) return hr;
  const HRESULT copied = TextOut(text, out);
  return FAILED(copied) ? copied : hr;
}

}  // namespace

// The body runs after the constructors of the bases, so _IAttachment2 is registered behind
// whatever faces they registered. Its place counts, because late-bound clients know the faces by
// their order.
CAttachment::CAttachment() { RegisterDualFace(static_cast<IDispatchImpl<_IAttachment2>*>(this)); }

HRESULT CAttachment::InterfaceSupportsErrorInfo(REFIID riid) {
  // Clients ask this before they read the thread's error object after a failed call. An interface
  // missing from the list answers S_FALSE, and its callers then go by the bare HRESULT without the
  // message.
  static const IID* const kFaces[] = {&IAttachment::kIid, &IAttachment3::kIid,  &_IAttachment2::kIid,
                                      &IBaseField::kIid,  &IBaseField2::kIid,   &IBaseField3::kIid,
                                      &IBaseField4::kIid, &_IBaseField::kIid,   &IObjectLockingSupport::kIid};
  for (const IID* face : kFaces) {
    if (riid == *face) return S_OK;
  }
  return S_FALSE;
}

HRESULT CAttachment::get_Type(LONG* pVal) {
  const CLogRecord trace = WrapperTrace("get_Type", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetType(pVal);
}

HRESULT CAttachment::put_Type(LONG newVal) {
  const CLogRecord trace = WrapperTrace("put_Type", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutType(newVal);
}

HRESULT CAttachment::get_Name(LONG ViewFormat, BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("get_Name", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr name;
  return TextOutOf(InnerEntity()->GetName(ViewFormat, name), name, pVal);
}

HRESULT CAttachment::get_Description(BSTR* pVal) {
  return GetTextProperty("get_Description", CBstr(u"CR_DESCRIPTION"), pVal);
}

HRESULT CAttachment::put_Description(BSTR newVal) {
  const CLogRecord trace = WrapperTrace("put_Description", this);
  if (!InnerEntity()) return kNotAttached;
  // The entity takes the text as a VARIANT. It is cleared whether or not put_Field succeeds, which
  // is why the result waits in hr.
  VARIANT value;
  VariantInit(&value);
  CBstr(newVal).CopyToVariant(&value);
  // For an attachment already on the server the entity first asks the owner, which can refuse the
  // new description.
  const HRESULT hr = InnerEntity()->put_Field(CBstr(u"CR_DESCRIPTION"), value, AutomationObject());
  VariantClear(&value);
  return hr;
}

HRESULT CAttachment::get_Data(VARIANT* pVal) {
  const CLogRecord trace = WrapperTrace("get_Data", this);
  if (!pVal) return E_POINTER;
  // VariantInit and not VariantClear, because the caller's VARIANT may hold garbage that
  // VariantClear would try to free. The entity's GetData does call VariantClear on it, so this has
  // to come first.
  VariantInit(pVal);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetData(pVal);
}

HRESULT CAttachment::get_FileName(BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("get_FileName", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr path;
  return TextOutOf(InnerEntity()->GetFileName(path), path, pVal);
}

HRESULT CAttachment::put_FileName(BSTR newVal) {
  const CLogRecord trace = WrapperTrace("put_FileName", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutFileName(CBstr(newVal), AutomationObject());
}

HRESULT CAttachment::Load(VARIANT_BOOL Synchronize, BSTR* RootPath) {
  const CLogRecord trace = WrapperTrace("Load", this);
  if (!RootPath) return E_POINTER;
  *RootPath = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr root;
  // Comparing with VARIANT_FALSE makes 1 count as true as well as VARIANT_TRUE, which is -1. The
  // folder is handed out whatever hr says, since the entity can have filled it in before the
  // transfer failed.
  const HRESULT hr = InnerEntity()->Load(Synchronize != VARIANT_FALSE, root);
  *RootPath = root.AllocSysString();
  return hr;
}

HRESULT CAttachment::Save(VARIANT_BOOL Synchronize) {
  const CLogRecord trace = WrapperTrace("Save", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->Save(Synchronize != VARIANT_FALSE);
}

HRESULT CAttachment::get_AttachmentStorage(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_AttachmentStorage", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // The entity gets this face by QueryInterface, so the reference belongs to the caller, who must
  // release it.
  return InnerEntity()->GetStorage(pVal);
}

HRESULT CAttachment::get_DirectLink(BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("get_DirectLink", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr path;
  return TextOutOf(InnerEntity()->GetDirectLink(path), path, pVal);
}

HRESULT CAttachment::get_ServerFileName(BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("get_ServerFileName", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr path;
  return TextOutOf(InnerEntity()->GetServerFileName(path), path, pVal);
}

HRESULT CAttachment::get_FileSize(LONG* pVal) {
  return GetNumberProperty("get_FileSize", CBstr(u"CR_FILE_SIZE"), pVal);
}

HRESULT CAttachment::get_LastModified(DATE* pVal) {
  const CLogRecord trace = WrapperTrace("get_LastModified", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetFieldDate(CBstr(u"CR_LAST_MODIFIED"), pVal);
}

HRESULT CAttachment::Rename(BSTR NewName) {
  const CLogRecord trace = WrapperTrace("Rename", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->Rename(CBstr(NewName));
}

// A LONG ends at 2147483647, so the size of a 3 GB file, 3221225472 bytes, needs this 64-bit form.
HRESULT CAttachment::get_FileSizeEx(LONGLONG* pVal) {
  const CLogRecord trace = WrapperTrace("get_FileSizeEx", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetFileSize(pVal);
}

HRESULT CAttachment::PostVirtual(VARIANT_BOOL async) {
  const CLogRecord trace = WrapperTrace("PostVirtual", this);
  if (!InnerEntity()) return kNotAttached;
  // Gives S_FALSE when the attachment is already on the server. For a file posted with async set,
  // success means that the row was made and the upload started; a later failure shows in the
  // owner's storage and the log.
  return InnerEntity()->PostVirtual(AutomationObject(), async != VARIANT_FALSE);
}

HRESULT CAttachment::Convert_CR_REFERENCE_FieldValueToName(BSTR FilePath, BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("Convert_CR_REFERENCE_FieldValueToName", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr name;
  return TextOutOf(InnerEntity()->DisplayNameOf(CBstr(FilePath), name), name, pVal);
}

HRESULT CAttachment::Convert_CR_REFERENCE_FieldValueToFileName(BSTR FilePath, BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("Convert_CR_REFERENCE_FieldValueToFileName", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr path;
  // A FilePath that is not a plain stored name is refused with E_INVALIDARG, and *pVal then stays
  // null.
  return TextOutOf(InnerEntity()->LocalNameOf(CBstr(FilePath), path), path, pVal);
}

// Works without an entity, since the text alone decides: "File" in upper or lower case gives
// kFile, and other text, an empty one included, gives kWebAddress.
HRESULT CAttachment::Convert_CR_REF_TYPE_FieldValue(BSTR TypeId, LONG* pVal) {
  const CLogRecord trace = WrapperTrace("Convert_CR_REF_TYPE_FieldValue", this);
  if (!pVal) return E_POINTER;
  *pVal = ReferenceTypeOf(CBstr(TypeId));
  return S_OK;
}

HRESULT CAttachment::copyToResource(LONG lResourceID, BSTR ResourceFileName) {
  const CLogRecord trace = WrapperTrace("copyToResource", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->CopyToResource(lResourceID, CBstr(ResourceFileName));
}
