/*
 * Keeps one requirement type: its properties and the typed fields that apply to it, filled from a
 * server record or copied from another type, edited through COM calls and turned into one change
 * record. The COM calls take the customization's object lock, and the Locked helpers and PutText
 * expect it held. Property edits set changed_, while field edits move entries between fields_ and
 * removedFields_; ChangeRecord reads all three. An id of 0 or more stands for a type the server
 * knows, and several setters mark a change only then. Freshen looks the fields up again once the
 * fields' digest has moved.
 */
#include "client/entities/customization/types/req_type.h"

#include <array>

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/entities/customization/types/customization_types.h"
#include "client/entities/customization/types/fields_view.h"
#include "platform/automation/safearray.h"
#include "platform/com/stream.h"
#include "platform/crypto/base64.h"

namespace qv::customization::types {
namespace {

constexpr UINT kNameUsed = 460;
constexpr UINT kCoveredRequirements = 461;
constexpr UINT kIllegalAnalysisType = 462;
constexpr UINT kNoSuchField = 463;
constexpr UINT kFieldNameUsed = 464;
constexpr UINT kStatusNeedsCoverage = 129;
constexpr UINT kStatusNeedsNoCoverage = 131;
constexpr UINT kSystemField = 132;
constexpr UINT kUnknownObject = 146;
constexpr UINT kCorruptData = 220;
// This field is tied to direct coverage: AddFieldLocked refuses it without coverage, and
// RemoveFieldLocked can refuse to take it away while coverage is on.
constexpr std::u16string_view kStatusField = u"RQ_REQ_STATUS";
constexpr std::u16string_view kTypeField = u"RQ_REQ_TYPE";
constexpr std::u16string_view kRequirements = u"REQ";

// A 1x1 transparent PNG image.
constexpr std::array<std::uint8_t, 67> kDefaultIcon = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00,
    0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01,
    0x0D, 0x0A, 0x2D, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// The text is broken into lines of 76 characters, so get_Icon has to skip line breaks when it
// decodes. The 67 bytes of kDefaultIcon come to 92 characters: one line of 76 and one of 16.
CBstr Encode(std::span<const std::uint8_t> bytes) {
  qv::crypto::Base64EncodeOptions options;
  options.lineLength = 76;
  options.lineSeparator = "\r\n";
  return CBstr(qv::crypto::Base64EncodeWide(bytes, options));
}

// Keeps empty pieces, the last one included: "1,,2" gives "1", "" and "2", and "1," gives "1" and
// "". Empty text gives no pieces at all rather than one empty piece.
std::vector<CBstr> SplitAtCommas(const CBstr& text) {
  std::vector<CBstr> parts;
  if (text.IsEmpty()) return parts;
  std::u16string_view rest = text.View();
  for (;;) {
    const auto comma = rest.find(u',');
    // Without a further comma the position is npos, and substr then takes the whole rest as the
    // last piece.
    parts.emplace_back(rest.substr(0, comma));
    if (comma == std::u16string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return parts;
}

bool SameText(const CBstr& a, std::u16string_view b) { return a.EqualsNoCase(CBstr(b)); }

}  // namespace

CBstr DefaultTypeIcon() { return Encode(kDefaultIcon); }

// Resets the type before filling it, so nothing of an earlier load shows through where the record
// has an empty value. The typed fields come last; if they fail, the properties stay loaded but the
// digest keeps its never-loaded mark, which turns Freshen off.
HRESULT CReqType::LoadFromRecord(std::weak_ptr<CCustomization> owner, const CFrec& record) {
  owner_ = std::move(owner);
  fields_.clear();
  removedFields_.clear();
  fieldsDigest_ = CBstr(kNeverLoadedDigest);
  id_ = -1;
  icon_ = CBstr();
  editingControl_ = CBstr();
  prefix_ = CBstr();
  richTextTemplate_ = CBstr();
  directCoverage_ = false;
  riskAnalysisType_ = 1;

  // The server's name as it is (the types section reports a clash).
  name_ = record.Get(u"TPR_NAME");
  // The member was emptied above because PutText skips a text that differs in letter case alone;
  // an old "Abc" would otherwise survive a loaded "ABC".
  PutText(editingControl_, record.Get(u"TPR_EDITING_CONTROL"));
  PutText(prefix_, record.Get(u"TPR_PREFIX"));
  directCoverage_ = IsYes(record.Get(u"TPR_HAS_DIRECT_COVERAGE"));
  // The result is not looked at: a value outside 0 to 2 is refused, the 1 set above stays, and the
  // load goes on.
  SetRiskAnalysisLocked(ParseLong(record.Get(u"TPR_RISK_ANALYSIS_TYPE")));
  PutText(richTextTemplate_, record.Get(u"TPR_RICH_TEXT_TEMPLATE"));
  icon_ = record.Get(u"TPR_ICON_STREAM2");
  if (icon_.IsEmpty()) icon_ = DefaultTypeIcon();
  // Set after the setters above, which would mark the type changed once its id is 0 or more.
  id_ = ParseLong(record.Get(u"TPR_TYPE_ID"));
  validParentTypes_ = SplitAtCommas(record.Get(u"VALID_PARENT_TYPES"));
  validChildTypes_ = SplitAtCommas(record.Get(u"VALID_CHILD_TYPES"));
  isTemplate_ = IsYes(record.Get(u"IS_TEMPLATE"));
  changed_ = false;

  // With false, a typed field whose field object cannot be found is still kept in the map.
  const HRESULT hr = LoadTypedFields(owner_, record.Get(u"TypedFields"), false, fields_);
  if (FAILED(hr)) return hr;
  fieldsDigest_ = FieldsView(owner_.lock()).Digest();
  return S_OK;
}

// Needs a negative number, which marks the type as not yet known to the server. The name goes
// through SetNameLocked first, so a name in use stops the copy before any property or field is
// taken over.
HRESULT CReqType::InitAsCopy(std::weak_ptr<CCustomization> owner, LONG number, const CBstr& name, CReqType& from) {
  if (number >= 0) return E_INVALIDARG;
  owner_ = std::move(owner);
  id_ = number;
  // This also sets changed_, so the new type has a change record even if nothing else is edited.
  HRESULT hr = SetNameLocked(name);
  if (FAILED(hr)) return hr;
  editingControl_ = from.editingControl_;
  prefix_ = from.prefix_;
  icon_ = from.icon_;
  directCoverage_ = from.directCoverage_;
  riskAnalysisType_ = from.riskAnalysisType_;
  richTextTemplate_ = from.richTextTemplate_;
  fields_.clear();
  removedFields_.clear();
  for (const auto& [column, field] : from.fields_) {
    Ref<CTypedField> copy;
    if (FAILED(hr = MakeRef(copy))) return hr;
    // Each copy gets the new type's number as its owner and is marked changed, so ChangeRecord
    // lists it under "Post".
    copy->InitAsCopy(owner_, CBstr(Decimal(number)), *field.get());
    fields_.emplace(copy->ColumnName().Str(), copy);
  }
  fieldsDigest_ = FieldsView(owner_.lock()).Digest();
  return S_OK;
}

// Compares the stored digest of the fields with the current one and does nothing while they are
// equal. Call it under the lock before field objects are handed out or their flags are read.
void CReqType::Freshen() {
  if (fieldsDigest_.EqualsNoCase(CBstr(kNeverLoadedDigest))) return;
  const CBstr current = FieldsView(owner_.lock()).Digest();
  if (current.Str() == fieldsDigest_.Str()) return;
  for (auto& [column, field] : fields_) {
    // Leaving here keeps the old digest, so the next call starts the refresh again.
    if (FAILED(field->Refresh())) return;
  }
  fieldsDigest_ = current;
}

// The name check is passed over when the types section cannot be reached. A name that gets through
// marks the type changed whatever its id, unlike the puts that go through PutText.
HRESULT CReqType::SetNameLocked(const CBstr& name) {
  return Guarded([&]() -> HRESULT {
    const auto types = CCustomizationTypes::Of(owner_.lock());
    if (types && types->IsTypeNameUsedLocked(name)) return Fail(QvOLE_INVALID_PARAM, kNameUsed);
    name_ = name;
    changed_ = true;
    return S_OK;
  });
}

// Putting "req" over a stored "REQ" leaves "REQ" in place and marks nothing.
void CReqType::PutText(CBstr& member, const CBstr& text) {
  if (member.EqualsNoCase(text)) return;
  member = text;
  // A type with a negative id is left unmarked here; InitAsCopy has already marked it through
  // SetNameLocked, so the new text still goes out.
  if (id_ >= 0) changed_ = true;
}

// Accepts 0, 1 and 2. Any other value fails and leaves the stored one as it was; the value already
// stored succeeds without marking a change.
HRESULT CReqType::SetRiskAnalysisLocked(LONG value) {
  return Guarded([&]() -> HRESULT {
    if (value < 0 || value > 2) return Fail(QvOLE_GENERROR, kIllegalAnalysisType);
    if (value == riskAnalysisType_) return S_OK;
    riskAnalysisType_ = value;
    if (id_ >= 0) changed_ = true;
    return S_OK;
  });
}

// Marks the type changed without comparing, so putting the same image again still sends it. No
// bytes at all are stored as they come, since the default icon is filled in by LoadFromRecord
// alone.
HRESULT CReqType::SetIconBytes(const std::vector<std::uint8_t>& bytes) {
  return Guarded([&]() -> HRESULT {
    icon_ = Encode(bytes);
    changed_ = true;
    return S_OK;
  });
}

// Builds up to two parts, "Properties" and "TypedFields", and adds the type's id only if one of
// them exists. It clears no marks, so calling it twice gives the same text.
CBstr CReqType::ChangeRecord() const {
  CFrec record;
  bool any = false;
  // One changed property sends the whole set, since changed_ does not tell which one it was.
  if (changed_) {
    CFrec properties;
    properties.Add(u"TPR_NAME", name_);
    properties.Add(u"TPR_PREFIX", prefix_);
    properties.Add(u"TPR_EDITING_CONTROL", editingControl_);
    properties.Add(u"TPR_HAS_DIRECT_COVERAGE", directCoverage_ ? u"Y" : u"N");
    properties.Add(u"TPR_RISK_ANALYSIS_TYPE", Decimal(riskAnalysisType_));
    properties.Add(u"TPR_ICON_STREAM2", icon_);
    properties.Add(u"TPR_RICH_TEXT_TEMPLATE", richTextTemplate_);
    record.Add(u"Properties", properties.WriteText());
    any = true;
  }
  std::u16string post;
  // Unmarked fields give an empty text and so add nothing to the post.
  for (const auto& [column, field] : fields_) post += field->ChangeRecord().Str();
  std::u16string deleted;
  for (const auto& [column, field] : removedFields_) {
    // A field added here and removed again has id 0, so the server has nothing to delete. Removed
    // fields with ids 12, 0 and 15, in that order, give "12,15".
    if (field->Id() <= 0) continue;
    if (!deleted.empty()) deleted += u",";
    deleted += Decimal(field->Id());
  }
  if (!post.empty() || !deleted.empty()) {
    CFrec typedFields;
    if (!post.empty()) typedFields.Add(u"Post", post);
    if (!deleted.empty()) typedFields.Add(u"Delete", deleted);
    record.Add(u"TypedFields", typedFields.WriteText());
    any = true;
  }
  if (!any) return CBstr();
  // The id alone is not a change, so it is added after the check for an empty record.
  record.Add(u"TPR_TYPE_ID", Decimal(id_));
  return record.WriteText();
}

// Adds a column of the requirements table to the type. The order of the checks matters: a field
// already present, then the status field without coverage, then a removed field to bring back, and
// last a new one, whose column has to exist.
HRESULT CReqType::AddFieldLocked(const CBstr& name, IDispatch** added) {
  return Guarded([&]() -> HRESULT {
    if (added) *added = nullptr;
    if (fields_.count(name.Str())) return Fail(QvOLE_INVALID_PARAM, kFieldNameUsed);
    if (SameText(name, kStatusField) && !directCoverage_) return Fail(ITEM_E_NO_ADD, kStatusNeedsCoverage);
    // Bringing back the removed object keeps its id and its own changed mark. Field 12 removed and
    // added again thus leaves the "Delete" list, and is posted only if it was itself edited.
    if (const auto removed = removedFields_.find(name.Str()); removed != removedFields_.end()) {
      const Ref<CTypedField> revived = removed->second;
      removedFields_.erase(removed);
      fields_.emplace(name.Str(), revived);
      if (added) *added = revived.Dispatch().Detach();
      return S_OK;
    }
    FieldsView view(owner_.lock());
    bool exists = false;
    HRESULT hr = view.Exists(CBstr(kRequirements), name, exists);
    if (FAILED(hr)) return hr;
    if (!exists) return E_INVALIDARG;
    Ref<CTypedField> field;
    if (FAILED(hr = MakeRef(field))) return hr;
    // The last argument marks the new field changed, which is what puts it into the next change
    // record.
    field->InitForField(owner_, CBstr(Decimal(id_)), CBstr(kRequirements), name, true);
    fields_.emplace(name.Str(), field);
    if (added) *added = field.Dispatch().Detach();
    return S_OK;
  });
}

// Moves the entry to removedFields_ instead of dropping it, since ChangeRecord needs its id and
// AddFieldLocked may bring it back.
HRESULT CReqType::RemoveFieldLocked(const CBstr& name) {
  return Guarded([&]() -> HRESULT {
    // The flags read below come from the field objects, so these have to be current first.
    Freshen();
    const auto found = fields_.find(name.Str());
    if (found == fields_.end()) return Fail(QvOLE_INVALID_PARAM, kNoSuchField);
    IDispatch* field = found->second->FieldObject();
    bool system = false;
    bool active = false;
    // The limits apply to fields that are both system and active. Of those, the status field may
    // go once coverage is off, the type field may go at any time, and the rest are refused.
    if (field && SUCCEEDED(FieldFlag(field, u"IsSystem", system)) && SUCCEEDED(FieldFlag(field, u"IsActive", active)) &&
        system && active) {
      if (SameText(name, kStatusField)) {
        if (directCoverage_) return Fail(ITEM_E_NO_REMOVE, kStatusNeedsNoCoverage);
      } else if (!SameText(name, kTypeField)) {
        return Fail(ITEM_E_NO_REMOVE, kSystemField);
      }
    }
    const Ref<CTypedField> removed = found->second;
    fields_.erase(found);
    removedFields_.emplace(name.Str(), removed);
    return S_OK;
  });
}

HRESULT CReqType::get_ID(LONG* pVal) {
  return Guarded([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    const OwnerLock lock(owner_);
    *pVal = id_;
    return S_OK;
  });
}

HRESULT CReqType::get_Name(BSTR* pVal) {
  return Guarded([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    const OwnerLock lock(owner_);
    return CopyText(name_, pVal);
  });
}

HRESULT CReqType::put_Name(BSTR newVal) {
  try {
    const OwnerLock lock(owner_);
    return SetNameLocked(CBstr(newVal, true));
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CReqType::get_Fields(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const OwnerLock lock(owner_);
    // Refreshed under the same lock that covers building the list, so the list matches the fields
    // as they now stand.
    Freshen();
    return FieldObjectList(fields_, pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CReqType::get_Field(BSTR FieldName, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const OwnerLock lock(owner_);
    Freshen();
    return FieldObjectNamed(fields_, FieldName, pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CReqType::AddField(BSTR FieldName, IDispatch** pVal) {
  if (pVal) *pVal = nullptr;
  try {
    const OwnerLock lock(owner_);
    return AddFieldLocked(CBstr(FieldName, true), pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CReqType::RemoveField(BSTR FieldName) {
  try {
    const OwnerLock lock(owner_);
    return RemoveFieldLocked(CBstr(FieldName, true));
  } catch (...) {
    return FailCaught();
  }
}

// Copies the text under the lock and decodes it after letting go. SHCreateMemStream makes its own
// copy of the bytes, so the stream does not depend on the decoded buffer.
HRESULT CReqType::get_Icon(IStream** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    CBstr icon;
    {
      const OwnerLock lock(owner_);
      icon = icon_;
    }
    const auto decoded = qv::crypto::Base64Decode(icon.View(), qv::crypto::Base64LineBreaks::kSkipped);
    if (!decoded.ok) return Fail(QvOLE_UNEXPECTED, kCorruptData);
    *pVal = SHCreateMemStream(decoded.bytes.data(), static_cast<UINT>(decoded.bytes.size()));
    return *pVal ? S_OK : E_OUTOFMEMORY;
  } catch (...) {
    return FailCaught();
  }
}

// Reads the caller's whole stream before taking the lock, so a slow stream does not hold up other
// users of the customization. The stream's position is moved.
HRESULT CReqType::put_Icon(IStream* newVal) {
  if (!newVal) return E_POINTER;
  try {
    STATSTG stat{};
    HRESULT hr = newVal->Stat(&stat, 1 /* no name */);
    if (FAILED(hr)) return hr;
    if (stat.cbSize.QuadPart > 0x7FFFFFFF) return E_INVALIDARG;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER start{};
    // Stat gives the size of the whole stream, so reading has to start at its beginning wherever
    // the caller left it.
    if (FAILED(hr = newVal->Seek(start, 0 /* from the beginning */, nullptr))) return hr;
    ULONG read = 0;
    if (!bytes.empty() && FAILED(hr = newVal->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read))) {
      return hr;
    }
    // A stream may deliver fewer bytes than asked for; the unread zero bytes at the end must not
    // become part of the icon.
    bytes.resize(read);
    const OwnerLock lock(owner_);
    return SetIconBytes(bytes);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CReqType::SetIcon(VARIANT Icon) {
  try {
    SAFEARRAY* array = nullptr;
    // With VT_BYREF the variant holds a pointer to the array pointer, which may itself be null;
    // both cases end in the error below.
    if ((Icon.vt & VT_ARRAY) != 0) array = (Icon.vt & VT_BYREF) ? (Icon.pparray ? *Icon.pparray : nullptr) : Icon.parray;
    if (!array) return Global::MakeError(E_INVALIDARG, kUnknownObject, IID_NULL, IID_NULL);
    LONG lower = 0;
    LONG upper = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) {
      return Global::MakeError(E_POINTER, kCorruptData, IID_NULL, IID_NULL);
    }
    // Every byte is kept, zero bytes included.
    std::vector<std::uint8_t> bytes;
    // Both bounds are inclusive and the lower one need not be 0: bounds 1 and 3 give three bytes,
    // while 0 and -1 give none.
    for (LONG i = lower; i <= upper; ++i) {
      std::uint8_t byte = 0;
      LONG index = i;
      if (FAILED(SafeArrayGetElement(array, &index, &byte))) {
        return Global::MakeError(E_POINTER, kCorruptData, IID_NULL, IID_NULL);
      }
      bytes.push_back(byte);
    }
    const OwnerLock lock(owner_);
    return SetIconBytes(bytes);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CReqType::get_EditingControl(BSTR* pVal) {
  return Guarded([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    const OwnerLock lock(owner_);
    return CopyText(editingControl_, pVal);
  });
}

HRESULT CReqType::put_EditingControl(BSTR newVal) {
  return Guarded([&]() -> HRESULT {
    const OwnerLock lock(owner_);
    PutText(editingControl_, CBstr(newVal, true));
    return S_OK;
  });
}

HRESULT CReqType::get_Prefix(BSTR* pVal) {
  return Guarded([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    const OwnerLock lock(owner_);
    return CopyText(prefix_, pVal);
  });
}

HRESULT CReqType::put_Prefix(BSTR newVal) {
  return Guarded([&]() -> HRESULT {
    const OwnerLock lock(owner_);
    PutText(prefix_, CBstr(newVal, true));
    return S_OK;
  });
}

HRESULT CReqType::get_RichTextTemplate(BSTR* pVal) {
  return Guarded([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    const OwnerLock lock(owner_);
    return CopyText(richTextTemplate_, pVal);
  });
}

HRESULT CReqType::put_RichTextTemplate(BSTR newVal) {
  return Guarded([&]() -> HRESULT {
    const OwnerLock lock(owner_);
    PutText(richTextTemplate_, CBstr(newVal, true));
    return S_OK;
  });
}

HRESULT CReqType::get_HasDirectCoverage(VARIANT_BOOL* pVal) {
  return Guarded([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    const OwnerLock lock(owner_);
    *pVal = directCoverage_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

// Turning coverage off for a type the server knows first asks how many requirements stand in the
// way. Turning it on, repeating the current value or changing a new type needs no question.
HRESULT CReqType::put_HasDirectCoverage(VARIANT_BOOL newVal) {
  try {
    const bool wanted = newVal != VARIANT_FALSE;
    OwnerLock lock(owner_);
    if (id_ >= 0 && wanted != directCoverage_ && !wanted) {
      // Asked with the customization's lock let go.
      const LONG id = id_;
      const auto owner = lock.Owner();
      // The id and the owner are taken before this point, since members must not be read without
      // the lock.
      lock.Release();
      if (!owner) return E_FAIL;
      CFrec request;
      request.Add(u"TPR_TYPE_ID", Decimal(id));
      CBstr answer;
      if (FAILED(owner->ServerCall(CBstr(u"ValidateHasDirectCoverage"), request.WriteText(), answer))) {
        return Global::MakeQvError(QvOLE_UNEXPECTED, IID_NULL, IID_NULL);
      }
      CFrec read;
      if (!read.TrySetText(answer) || read.ReadRecord() != 1) return E_FAIL;
      if (ParseLong(read.Get(u"NUM_OF_REQS")) > 0) return Fail(QvOLE_FAIL_TO_REMOVE_TYPE_COVERAGE, kCoveredRequirements);
      // The coverage may have changed while the lock was free. PutCoverageLocked compares it
      // again, so if it is already off by now the call succeeds and does nothing more.
      const OwnerLock again(owner_);
      return PutCoverageLocked(wanted);
    }
    return PutCoverageLocked(wanted);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CReqType::PutCoverageLocked(bool wanted) {
  if (wanted == directCoverage_) return S_OK;
  // Has to come before the field is added or removed: AddFieldLocked wants coverage on for the
  // status field, and RemoveFieldLocked wants it off.
  directCoverage_ = wanted;
  // A new type stores the flag alone; its fields stay as they are.
  if (id_ < 0) return S_OK;
  const HRESULT hr = wanted ? AddFieldLocked(CBstr(kStatusField), nullptr) : RemoveFieldLocked(CBstr(kStatusField));
  if (FAILED(hr)) return hr;
  changed_ = true;
  return S_OK;
}

HRESULT CReqType::get_RiskAnalysisType(LONG* pVal) {
  return Guarded([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    const OwnerLock lock(owner_);
    *pVal = riskAnalysisType_;
    return S_OK;
  });
}

HRESULT CReqType::put_RiskAnalysisType(LONG newVal) {
  return Guarded([&]() -> HRESULT {
    const OwnerLock lock(owner_);
    return SetRiskAnalysisLocked(newVal);
  });
}

HRESULT CReqType::get_IsTemplate(VARIANT_BOOL* pVal) {
  return Guarded([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    const OwnerLock lock(owner_);
    *pVal = isTemplate_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

}  // namespace qv::customization::types
