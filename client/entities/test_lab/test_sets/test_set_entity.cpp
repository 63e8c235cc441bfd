// The test set's own state: the folder it is created in and moved to, its
// name rules and the fields it reads and writes differently.
#include "client/entities/test_lab/test_sets/test_set_entity.h"

#include <array>

#include "client/core/errors/global_errors.h"
#include "client/entities/test_lab/test_sets/server_call.h"
#include "client/entities/test_lab/test_sets/test_set_columns.h"
#include "client/entities/test_lab/test_sets/test_set_names.h"
#include "client/idl/entity_base.h"
#include "platform/com/dispatch_driver.h"
#include "platform/errors/com_error.h"

namespace {

// The LONG values are error codes, the UINT values ids of messages in the string table. FailWith
// pairs one of each, so a move to folder 0 answers 5100 with message 441.
constexpr LONG kInvalidParam = 5100;
constexpr LONG kInvalidObject = 6000;
constexpr UINT kRenameDefault = 439;
constexpr UINT kNameIsDefault = 440;
constexpr UINT kRootFolder = 441;

// Unwraps one level of a VARIANT passed by reference, so the type checks below see the value
// itself. The result points into the caller's VARIANT and is no copy; a null pvarVal leaves the
// wrapper as it is, and the checks then meet its by-reference type.
const VARIANT& Referred(const VARIANT& value) {
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

// Clears its VARIANT on every way out of a method, early returns included. Copying is deleted
// because two owners would free the same string or release the same object twice.
class OwnedVariant {
 public:
  OwnedVariant() { VariantInit(&value_); }
  ~OwnedVariant() { VariantClear(&value_); }
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;
  // Hands out the inner VARIANT for a call to fill and does not clear it first, so each instance
  // should be filled once.
  VARIANT* operator&() { return &value_; }
  const VARIANT& Get() const { return value_; }

 private:
  VARIANT value_;
};

}  // namespace

HRESULT CTestSetEntity::FailWith(LONG code, UINT messageId) const {
  return Global::MakeQvError(code, messageId, TypeInfo().typeGuid, IBaseField::kIid);
}

// Copies the link under the lock and lets the lock go on return. Callers then make their server
// calls on the copy, which a later AttachToOwner cannot change under them.
CRemApiLinkXPtr CTestSetEntity::LinkOf() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return link_;
}

void CTestSetEntity::AttachToOwner(LONG folderId, const CRemApiLinkXPtr& link) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  link_ = link;
  pendingFolder_ = folderId;
  // Only a test set not yet on the server shows the folder here. With folder 12, pendingFolder_
  // and the shown column both become 12, and BuildPostRecordLocked later sends FOLDER 12. An
  // existing test set keeps the folder value it was loaded with.
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  // Shown as the test set's folder, but not a change of it: the post
  // names the folder in FOLDER.
  if (isVirtual == VARIANT_TRUE && folderId != -1) SetLoadedFieldValue(CBstr(TESTSET_FATHER_ID), CBstr(folderId));
}

LONG CTestSetEntity::PendingFolderId() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return pendingFolder_;
}

// The folder column is answered with an object, so code that needs the plain number must go
// through GetFieldValue, as ReadFolderId and GetFolderId do; calling get_Field there would lead
// back into GetTestSetFolder.
HRESULT CTestSetEntity::get_Field(const CBstr& name, VARIANT* value, IDispatch* wrapper) {
  if (!name.EqualsNoCase(CBstr(TESTSET_FATHER_ID))) return CExtensibleFactoryEntity::get_Field(name, value, wrapper);
  if (!value) return E_POINTER;
  VariantInit(value);
  return GetTestSetFolder(value);
}

HRESULT CTestSetEntity::put_Field(const CBstr& name, const VARIANT& given, IDispatch* wrapper, PutOrigin origin) {
  const VARIANT& value = Referred(given);
  if (name.EqualsNoCase(CBstr(TESTSET_FATHER_ID))) return PutTestSetFolder(value, origin);
  if (name.EqualsNoCase(CBstr(TESTSET_NAME))) {
    VARIANT id;
    VariantInit(&id);
    get_ID(&id);
    // The default test set is known by its id 0, not by its name. This test comes before the new
    // name is looked at, so renaming it answers 439 even when the name given is itself a reserved
    // one.
    const bool isDefault = CBstr::FromVariant(id) == u"0";
    VariantClear(&id);
    if (isDefault) return FailWith(kInvalidParam, kRenameDefault);
    const CBstr trimmed = TrimmedTestSetName(CBstr::FromVariant(value));
    if (IsDefaultTestSetName(trimmed.View())) return FailWith(kInvalidParam, kNameIsDefault);
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    // The trimmed copy is what gets stored, so " Smoke " is kept as "Smoke". The string belongs to
    // text, which is cleared only after the base has taken it.
    text.bstrVal = trimmed.AllocSysString();
    const HRESULT hr = CExtensibleFactoryEntity::put_Field(name, text, wrapper, origin);
    VariantClear(&text);
    return hr;
  }
  if (name.EqualsNoCase(CBstr(TESTSET_PINNED_BASELINE))) {
    VARIANT baseline;
    VariantInit(&baseline);
    // Starts as -1, which is what Empty, Null, an empty string and a null object pointer end up
    // storing. A baseline object replaces it with its ID, and any other value is copied over it
    // unchanged.
    baseline.vt = VT_I4;
    baseline.lVal = -1;
    const bool none = value.vt == VT_EMPTY || value.vt == VT_NULL ||
                      (value.vt == VT_BSTR && (!value.bstrVal || value.bstrVal[0] == 0));
    if (value.vt == VT_DISPATCH && value.pdispVal) {
      CComPtr<IBaseField> field;
      if (SUCCEEDED(value.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field))) && field) {
        // The baseline's own error is kept out: what failed is that the
        // object handed in is no usable baseline.
        if (FAILED(field->get_ID(&baseline))) {
          VariantClear(&baseline);
          return Global::MakeQvError(kInvalidObject, u"The baseline's ID cannot be read.", TypeInfo().typeGuid,
                                     IBaseField::kIid);
        }
      }
    } else if (!none && value.vt != VT_DISPATCH) {
      VariantClear(&baseline);
      const HRESULT hr = VariantCopy(&baseline, &value);
      if (FAILED(hr)) return hr;
    }
    const HRESULT hr = CExtensibleFactoryEntity::put_Field(name, baseline, wrapper, origin);
    VariantClear(&baseline);
    return hr;
  }
  // Other columns pass on the VARIANT exactly as given, by-reference wrapper included, not the
  // unwrapped value.
  return CExtensibleFactoryEntity::put_Field(name, given, wrapper, origin);
}

// Goes through this class's put_Field and not straight to the base, so the default test set and
// the reserved name are refused here too.
HRESULT CTestSetEntity::PutName(const CBstr& name, IDispatch* wrapper) {
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = name.AllocSysString();
  const HRESULT hr = put_Field(CBstr(TESTSET_NAME), text, wrapper);
  VariantClear(&text);
  return hr;
}

// A failed read leaves pendingFolder_ untouched, while a stored value that does not convert to a
// number sets it to -1. The lock is taken only for the assignment, after the field has been read.
HRESULT CTestSetEntity::ReadFolderId() {
  // The number as stored: the test set's own get_Field answers the folder
  // object for this column.
  OwnedVariant stored;
  HRESULT hr = GetFieldValue(CBstr(TESTSET_FATHER_ID), &stored, nullptr, true);
  if (FAILED(hr)) return hr;
  LONG id = -1;
  VARIANT number;
  VariantInit(&number);
  if (SUCCEEDED(VariantChangeType(&number, &stored.Get(), 0, VT_I4))) id = number.lVal;
  const qv::sys::CriticalSectionLock guard(EntityLock());
  pendingFolder_ = id;
  return S_OK;
}

// Reads the stored number into pendingFolder_, then asks the tree manager for the node with that
// id. Reading the folder therefore also changes the state a later post uses. The calls to the
// manager run without the entity's lock.
HRESULT CTestSetEntity::GetTestSetFolder(VARIANT* folder) {
  if (!folder) return E_POINTER;
  VariantInit(folder);
  HRESULT hr = ReadFolderId();
  if (FAILED(hr)) return hr;
  CRemApiLinkXPtr link = LinkOf();
  CComPtr<IDispatch> manager;
  if (FAILED(hr = link.GetTestSetTreeManager(&manager))) return hr;
  if (!manager) return E_UNEXPECTED;
  // The argument is a plain VT_I4 that owns nothing, so it needs no clearing after the call.
  const std::array<VARIANT, 1> args{[this] {
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = PendingFolderId();
    return id;
  }()};
  OwnedVariant node;
  if (FAILED(hr = qv::com::CallMethod(manager.get(), u"NodeById", args, &node))) return hr;
  if (node.Get().vt != VT_DISPATCH) return E_UNEXPECTED;
  // VariantCopy takes a reference of its own on the node, so the caller's object outlives the
  // local one, which is released on return.
  return VariantCopy(folder, &node.Get());
}

HRESULT CTestSetEntity::PutTestSetFolder(const VARIANT& given, PutOrigin origin) {
  const VARIANT& folder = Referred(given);
  LONG id = 0;
  if (folder.vt == VT_I4) {
    id = folder.lVal;
  } else if (folder.vt == VT_I2) {
    id = folder.iVal;
  } else {
    // Folder objects are the test-set tree's; any other value names none.
    return Global::MakeQvError(kInvalidParam, u"Invalid parameter.", TypeInfo().typeGuid, IBaseField::kIid);
  }
  // Folder 0 is the root and takes no test sets. Negative ids pass this test, among them -2 for
  // unattached test sets.
  if (id == 0) return FailWith(kInvalidParam, kRootFolder);
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = id;
  // A check stores nothing: the folder a later post names stays as it was.
  if (origin == PutOrigin::kClientCheck) {
    return CExtensibleFactoryEntity::put_Field(CBstr(TESTSET_FATHER_ID), number, nullptr, origin);
  }
  LONG previous = -1;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    // The old id is kept so a refused move can be undone. The lock is let go before the base's
    // put, which raises item events that must not run under it.
    previous = pendingFolder_;
    pendingFolder_ = id;
  }
  const HRESULT hr = CExtensibleFactoryEntity::put_Field(CBstr(TESTSET_FATHER_ID), number, nullptr, origin);
  if (FAILED(hr)) {
    // A refused move leaves the folder a later post names as it was.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    // Restores the old folder only if no one else has changed it meanwhile. When a move from 5 to
    // 12 is refused, 12 goes back to 5; if another thread has set 20 by then, 20 stays.
    if (pendingFolder_ == id) pendingFolder_ = previous;
  }
  return hr;
}

// Unlike ReadFolderId, this leaves pendingFolder_ alone and reports a value that does not convert.
// On a failed read or conversion the result still holds -2, so the HRESULT must be checked before
// the id is used.
HRESULT CTestSetEntity::GetFolderId(LONG* id) {
  if (!id) return E_POINTER;
  *id = kUnattachedFolder;
  OwnedVariant stored;
  const HRESULT hr = GetFieldValue(CBstr(TESTSET_FATHER_ID), &stored, nullptr, true);
  if (FAILED(hr)) return hr;
  const CBstr text(CBstr::FromVariant(stored.Get()));
  if (text.IsEmpty()) return S_OK;
  VARIANT number;
  VariantInit(&number);
  const HRESULT converted = VariantChangeType(&number, &stored.Get(), 0, VT_I4);
  if (FAILED(converted)) return converted;
  *id = number.lVal;
  return S_OK;
}

HRESULT CTestSetEntity::OfferFetch(const CBstr& request, CBstr& answer, bool& handled) {
  handled = false;
  const CRemApiLinkXPtr link = LinkOf();
  // Without a link the request is left unhandled, which is no error. From here on handled is true,
  // so a failing server call counts as this entity's answer.
  if (!link.operator->()) return S_OK;
  handled = true;
  try {
    CFrec prepared(request);
    prepared.ReadRecord();
    CFrec asked;
    // The fields are copied one by one into a fresh record so that HAS_LINKAGE can be added to
    // what the caller asked for; the request passed in stays as it was.
    for (int i = 0; i < prepared.GetCount(); ++i) asked.Add(prepared.GetNameAt(i), prepared.GetValueAt(i));
    asked.Add(u"HAS_LINKAGE", u"");
    CallServerMember(link, &IQvServerApi::GetTestSetValue, asked, answer);
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  }
}

HRESULT CTestSetEntity::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  // Held across the base's call as well, so the folder cannot change between the test and the
  // finished record.
  const qv::sys::CriticalSectionLock guard(EntityLock());
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  // An existing test set, or a new one without a folder, is posted with the record as it came in.
  // For a new one in folder 12 the incoming fields are parsed first and FOLDER 12 is added to
  // them.
  if (isVirtual != VARIANT_TRUE || pendingFolder_ == -1) {
    return CExtensibleFactoryEntity::BuildPostRecordLocked(inRecord, record);
  }
  CFrec post;
  if (!inRecord.IsEmpty()) {
    post.SetText(inRecord);
    post.ReadRecord();
  }
  post.AddLong(u"FOLDER", pendingFolder_);
  return CExtensibleFactoryEntity::BuildPostRecordLocked(post.WriteText(), record);
}
