/*
 * Holds the name, size, date and kind of one repository entry, and for a folder the list of its
 * children. Create fills in the values and gives only folders a list; AddChild then appends to it,
 * and the getters hand the values out with a null check on the output pointer. Whether the list
 * exists is what separates folders from files in AddChild.
 */
#include "client/entities/defects/repository/file_data.h"

#include <limits>

#include "client/core/files/exception.h"
#include "client/core/files/local_files.h"
#include "client/core/values/variant_list.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/errors/com_error.h"
#include "platform/system/last_error.h"

CComPtr<CComObject<CFileData>> CFileData::Create(std::u16string_view name, std::int64_t size, std::int64_t seconds,
                                     bool folder) {
  CComObject<CFileData>* created = nullptr;
  qv::ThrowIfFailed(CComObject<CFileData>::CreateInstance(&created));
  CComPtr<CComObject<CFileData>> object(created);
  object->name_ = name;
  object->size_ = size;
  // A throw from the conversion leaves through the CComPtr, which releases the half-filled object.
  object->modified_ = NAuxiliary::TimeString2DATE(seconds);
  // 0 marks a folder and 1 a file; get_Items tests for the 0.
  object->type_ = folder ? 0 : 1;
  if (folder) qv::ThrowIfFailed(CVariantList::CreateList(&object->children_));
  return object;
}

HRESULT CFileData::AddChild(IUnknown* child) {
  if (!child) return E_POINTER;
  if (!children_) return E_UNEXPECTED;
  CComPtr<IFileData> face;
  const HRESULT hr = child->QueryInterface(IID_IFileData, reinterpret_cast<void**>(&face));
  if (FAILED(hr)) return hr;
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_DISPATCH;
  // The variant only borrows the pointer: face keeps its reference until the return, so the
  // variant must not be cleared here.
  item.pdispVal = face.get();
  return children_->Add(item);
}

HRESULT CFileData::get_Name(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = qv::AllocBstr(name_);
  return *pVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT CFileData::get_Type(SHORT* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = type_;
  return S_OK;
}

// A file of 3,000,000,000 bytes reads as 2,147,483,647; the cast alone would give -1,294,967,296.
HRESULT CFileData::get_Size(LONG* pVal) {
  if (!pVal) return E_POINTER;
  // The face holds 32 bits; a larger file reads as the largest size it can
  // show rather than as a size wrapped to a small or negative number.
  *pVal = size_ > std::numeric_limits<LONG>::max() ? std::numeric_limits<LONG>::max() : static_cast<LONG>(size_);
  return S_OK;
}

HRESULT CFileData::get_ModifyDate(DATE* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = modified_;
  return S_OK;
}

HRESULT CFileData::get_Items(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (type_ != 0 || !children_) {
    SetLastError(0);
    NAuxiliary::CServerException failure(CLSID_ProjectRepository, IID_IFileData, "CFileData::Items", E_FAIL,
                                         u"The file '%s' is not a folder", {name_});
    return failure.SetErrorInfo();
  }
  *pVal = children_.get();
  (*pVal)->AddRef();
  return S_OK;
}

HRESULT CFileData::InterfaceSupportsErrorInfo(REFIID riid) { return riid == IID_IFileData ? S_OK : S_FALSE; }
