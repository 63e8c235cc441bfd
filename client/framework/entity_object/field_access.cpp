// Reading and the checked store of an entity's fields.
#include <string>

#include "client/core/records/frec.h"
#include "client/core/text/html_text.h"
#include "client/framework/entity_object/qv_base_field.h"
#include "client/framework/field_validation/name_check.h"

namespace {

constexpr std::u16string_view kInvalidFieldName = u"Invalid field name < %s >.";
constexpr std::u16string_view kDisabledByEvent = u"This method is disabled by event handler.";
constexpr std::u16string_view kNotByUser = u"This field cannot be changed directly by user";
constexpr std::u16string_view kNoPermission = u"You do not have the required permissions to execute this action.";

// Frees a VARIANT on every path.
class ScopedVariant {
 public:
  ScopedVariant() { VariantInit(&value_); }
  ~ScopedVariant() { VariantClear(&value_); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
  VARIANT* operator&() { return &value_; }  // NOLINT: reads as a VARIANT out-parameter
  VARIANT& Get() { return value_; }

 private:
  VARIANT value_;
};

// "" when the value cannot be converted.
CBstr FieldText(const VARIANT& value) { return CBstr(CBstr::FromVariant(value)); }

bool IsTrailingBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

CBstr TrimRight(const CBstr& text) {
  std::u16string_view view = text.View();
  while (!view.empty() && IsTrailingBlank(view.back())) view.remove_suffix(1);
  return CBstr(view);
}

// The columns whose put only runs the metadata check, the server keeping
// their text.
bool IsPathLike(const CBstr& name) { return name.EqualsNoCase(u"ST_PATH") || name.EqualsNoCase(u"TSC_DATA_STATE"); }

// A test's subject may be kept as a record of its node; as loaded it reads
// as the name of the record's first entry.
CBstr SubjectAsLoaded(const CBstr& text) {
  if (text.View().empty() || text.View().front() != u'{') return text;
  CFrec record(text);
  if (record.ReadRecord() < 1 || record.GetCount() < 1) return text;
  return record.GetNameAt(0);
}

// The related data's value of a name, compared without regard to case.
bool FindInRecord(const CBstr& recordText, const CBstr& name, CBstr& value) {
  CFrec record(recordText);
  if (record.ReadRecord() < 1) return false;
  for (int i = 0; i < record.GetCount(); ++i) {
    if (record.GetNameAt(i).EqualsNoCase(name)) {
      value = record.GetValueAt(i);
      return true;
    }
  }
  return false;
}

constexpr LONG kRelatedFields = 17;

// The value a read hands out for the stored text: by the field's type when
// current, else the text itself; memo fields as plain text. Made with the
// entity's lock let go: a field shown by code reads as its tree node, which
// the folder tree makes through the folder factory, whose lock ranks before
// the entity's.
HRESULT ValueOfText(IEntityServices& services, bool htmlMemo, const CBstr& name, const CBstr& text, bool current,
                    bool hidden, VARIANT* value) {
  VariantClear(value);
  if (hidden) {
    CBstr().CopyToVariant(value);
    return S_OK;
  }
  if (current) {
    const HRESULT hr = services.TextToValue(name, text, value);
    if (FAILED(hr)) {
      VariantClear(value);
      return hr;
    }
  } else {
    text.CopyToVariant(value);
  }
  if (value->vt == VT_BSTR && htmlMemo) {
    const CBstr plain = HtmlToPlainText(value->bstrVal);
    VariantClear(value);
    plain.CopyToVariant(value);
  }
  return S_OK;
}

}  // namespace

// The item events go to outside code: they are raised with the entity's
// lock let go (the caller must not hold it), before and after the read.
// The stored text is taken under the lock and turned into the value after
// it.
HRESULT CQvBaseField::GetFieldValue(const CBstr& name, VARIANT* value, IDispatch* wrapper, bool current) {
  if (!value) return E_POINTER;
  VariantInit(value);
  if (wrapper && !services_.FireGettingItemValue(TableName(), wrapper, name)) return Fail(1800, kDisabledByEvent);
  bool hidden = false;
  ScopedVariant text;
  HRESULT hr = S_OK;
  {
    const qv::sys::CriticalSectionLock guard(lock_);
    hr = ReadFieldValue(name, &text, current, hidden);
  }
  if (SUCCEEDED(hr)) {
    hr = ValueOfText(services_, IsHtmlMemo(name), name, FieldText(text.Get()), current, hidden, value);
  }
  if (SUCCEEDED(hr) && wrapper && !hidden) services_.FireGetItemValue(TableName(), wrapper, name, value);
  return hr;
}

HRESULT CQvBaseField::ReadFieldValue(const CBstr& name, VARIANT* value, bool current, bool& hidden) {
  hidden = services_.IsHiddenField(name, dataHiding_);
  if (hidden) {
    CBstr().CopyToVariant(value);
    return S_OK;
  }
  TakeCachedRecord();
  CBstr text;
  int group = 0;
  int state = fields_.GetValueAndGroup(name, text, group);
  if (state < 0) return Fail(1308, kInvalidFieldName, name.View());
  if (state == 0) {
    if (virtual_) {
      // Nothing to fetch for an entity the server does not have yet.
      for (const CBstr& field : fields_.Names()) {
        if (!fields_.IsLoaded(field)) fields_.SetLoaded(field, CBstr());
      }
    } else {
      const HRESULT hr = services_.LoadFieldGroup(*this, group);
      if (FAILED(hr)) return hr;
    }
    state = fields_.GetValueAndGroup(name, text, group);
    if (state < 0) return Fail(1308, kInvalidFieldName, name.View());
  }
  if (!current) {
    text = fields_.GetOriginalValue(name);
    if (name.EqualsNoCase(u"TS_SUBJECT")) text = SubjectAsLoaded(text);
  }
  text.CopyToVariant(value);
  return S_OK;
}

HRESULT CQvBaseField::get_Field(const CBstr& name, VARIANT* value, IDispatch* wrapper) {
  HRESULT hr = GetFieldValue(name, value, wrapper, true);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = services_.IdToReference(name, value))) VariantClear(value);
  return hr;
}

HRESULT CQvBaseField::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  ScopedVariant replacement;
  const HRESULT offered = services_.OfferPutToExtensions(name, value, wrapper, &replacement);
  if (offered != S_FALSE) return offered;
  const VARTYPE replaced = replacement.Get().vt;
  const VARIANT& toPut = replaced == VT_EMPTY || replaced == VT_NULL ? value : replacement.Get();
  return SetFieldValue(name, toPut, wrapper, origin);
}

HRESULT CQvBaseField::SetFieldValue(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  ScopedVariant newValue;
  HRESULT hr = VariantCopyInd(&newValue, &value);
  if (FAILED(hr)) return hr;
  if (wrapper && !services_.FireSettingItemValue(TableName(), wrapper, name, &newValue)) {
    return Fail(1800, kDisabledByEvent);
  }
  if (FAILED(hr = CheckFieldForSubtype(name, origin))) return hr;
  if (FAILED(hr = services_.ReferenceToId(name, &newValue))) return hr;
  // The required flag the put checks, before the lock is taken.
  RefreshTypedFieldProperties();
  // What the put asks of the subtype under the lock is asked before it: a
  // new subtype's fields. (An AutoPost's post asks what it checks itself.)
  if (!typeInfo_.subtypeColumn.IsEmpty()) {
    bool isNew = false;
    {
      const qv::sys::CriticalSectionLock guard(lock_);
      isNew = virtual_;
    }
    if (isNew && typeInfo_.subtypeColumn.EqualsNoCase(name)) {
      PrepareSubtypeAnswers(TrimRight(FieldText(newValue.Get())));
    }
  }

  // OnSetItemValue goes to outside code: raised once the entity's lock is
  // let go, and before an AutoPost's post, which follows it with the lock
  // let go as well: the post asks the sinks about the item and tells them,
  // and tells the objects registered under a created entity, none of which
  // may happen inside the entity's lock.
  // The value's conversions (the field's current value read by its type,
  // the new value checked and turned into the field text) may reach the
  // folder tree and its factory, whose lock ranks before the entity's: they
  // run between two holds of the lock. The first reads what they need; the
  // second stores, and starts the put again when another thread changed the
  // field in between, so that the comparison and the checks are made
  // against what the store replaces.
  struct PutBasis {
    CBstr current;  // the stored text
    CBstr loaded;   // the text as loaded
    bool hidden = false;
    bool required = false;
    LONG root = -1;
  };
  const auto readBasis = [&](PutBasis& basis) -> HRESULT {
    const qv::sys::CriticalSectionLock guard(lock_);
    ScopedVariant text;
    HRESULT read = ReadFieldValue(name, &text, true, basis.hidden);
    if (FAILED(read)) return read;
    basis.current = FieldText(text.Get());
    VariantClear(&text);
    if (FAILED(read = ReadFieldValue(name, &text, false, basis.hidden))) return read;
    basis.loaded = FieldText(text.Get());
    PrepareRequiredMap();
    basis.required = RequiredOf(name);
    basis.root = RootOf(name);
    return S_OK;
  };
  const bool htmlMemo = IsHtmlMemo(name);
  bool stored = false;
  bool posts = false;
  ScopedVariant toStore;
  for (bool again = true; again;) {
    again = false;
    PutBasis basis;
    if (FAILED(hr = readBasis(basis))) return hr;
    ScopedVariant current;
    if (FAILED(hr = ValueOfText(services_, htmlMemo, name, basis.current, true, basis.hidden, &current))) return hr;
    const CBstr currentText = FieldText(current.Get());
    ScopedVariant loaded;
    if (FAILED(hr = ValueOfText(services_, htmlMemo, name, basis.loaded, false, basis.hidden, &loaded))) return hr;
    const CBstr loadedText = FieldText(loaded.Get());

    VariantClear(&toStore);
    if (FAILED(hr = VariantCopy(&toStore, &newValue.Get()))) return hr;
    CBstr newText = TrimRight(FieldText(toStore.Get()));
    if (toStore.Get().vt == VT_BSTR) {
      VariantClear(&toStore);
      newText.CopyToVariant(&toStore);
    }
    // Putting what the field holds is no change: no lock, no post.
    if (newText == currentText) return S_OK;

    if (FAILED(hr = CheckName(name, newText))) return hr;
    CBstr prepared = newText;
    if (IsPathLike(name)) {
      // The server derives these; the check only reports through the trace.
      ScopedVariant scratch;
      VariantCopy(&scratch, &toStore.Get());
      CBstr ignored;
      services_.PrepareValue(name, &scratch, ignored, basis.required, basis.root, false);
    } else {
      const bool assignment = IsWorkflowAssignment(origin);
      const CBstr& attachment = typeInfo_.attachmentColumn;
      if (!assignment &&
          (services_.IsManagedField(name) || (!attachment.IsEmpty() && attachment.EqualsNoCase(name)))) {
        return Fail(1304, kNotByUser);
      }
      if (FAILED(hr = services_.PrepareValue(name, &toStore, prepared, basis.required, basis.root, assignment))) {
        return hr;
      }
    }

    // Where the entity's owner is its parent's (a design step's is its
    // test's), the parent is fetched before the lock: it owns this entity,
    // and its factory and lock rank before this one's. Not found (a failed
    // fetch included), the check under the lock knows no owner and refuses
    // what only an owner may do.
    CBstr inheritedOwner;
    const bool ownerInherited =
        !IsPathLike(name) && services_.InheritedOwnerOfChange(wrapper, TableName(), name, inheritedOwner) == S_OK;
    const qv::sys::CriticalSectionLock guard(lock_);
    hr = [&]() -> HRESULT {
      // As held now, without a fetch: the first hold loaded what a fetch
      // brings, and a field no fetch brings reads the same unloaded.
      if (!basis.hidden) {
        CBstr now;
        int group = 0;
        if (fields_.GetValueAndGroup(name, now, group) < 0) return Fail(1308, kInvalidFieldName, name.View());
        CBstr nowLoaded = fields_.GetOriginalValue(name);
        if (name.EqualsNoCase(u"TS_SUBJECT")) nowLoaded = SubjectAsLoaded(nowLoaded);
        if (now != basis.current || nowLoaded != basis.loaded) {
          again = true;
          return S_OK;
        }
      }
      // A workflow's assignment is judged by the same permissions; the
      // customization knows when a workflow acts with its own.
      if (!IsPathLike(name) && !virtual_) {
        const HRESULT allowed = services_.CheckCanModifyFieldOwnedBy(
            wrapper, TableName(), name, loadedText, prepared, origin == PutOrigin::kPermittedWorkflowAssignment,
            ownerInherited ? &inheritedOwner : nullptr);
        if (FAILED(allowed)) {
          if (typeInfo_.typeNumber != 0) services_.UnlockEntity(*this);
          return Fail(HRESULT_CODE(allowed), kNoPermission);
        }
      }
      if (FAILED(hr = CheckSubtypeChange(name))) return hr;
      if (FAILED(hr = LockOnFirstChange(name))) return hr;
      if (origin == PutOrigin::kClientCheck) return S_OK;
      if (htmlMemo) prepared = PlainTextToHtml(prepared.c_str());

      const bool wasModified = fields_.IsModified(name);
      if (!fields_.SetValue(name, prepared)) return Fail(1308, kInvalidFieldName, name.View());
      stored = true;
      const CBstr& subtypeColumn = typeInfo_.subtypeColumn;
      if (virtual_ && wasModified && !subtypeColumn.IsEmpty() && subtypeColumn.EqualsNoCase(name)) {
        UndoIrrelevantToSubtype(prepared);
      }
      posts = autoPost_;
      return S_OK;
    }();
  }
  if (stored && wrapper) services_.FireSetItemValue(TableName(), wrapper, name, toStore.Get());
  if (SUCCEEDED(hr) && posts) return PostAfterPut(wrapper, origin);
  return hr;
}

bool CQvBaseField::IsHtmlMemo(const CBstr& name) {
  if (!services_.HtmlMemo()) return false;
  CBstr type;
  return services_.FieldProperty(name, u"SF_COLUMN_TYPE", type) == S_OK && type.EqualsNoCase(u"MEMO");
}

HRESULT CQvBaseField::_put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper, bool trusted) {
  const bool workflowMode = services_.WorkflowMode();
  const bool permitted = trusted || (workflowMode && !services_.IsProjectParamYes(u"DISABLE_WORKFLOW_PERMISSIONS"));
  if (!permitted && !workflowMode) return Fail(1300, kNoPermission);
  return put_Field(name, value, wrapper,
                   permitted ? PutOrigin::kPermittedWorkflowAssignment : PutOrigin::kWorkflowAssignment);
}

HRESULT CQvBaseField::GetFieldStringOrRelated(const CBstr& name, CBstr& text) {
  const HRESULT hr = GetFieldString(name, text);
  if (HRESULT_CODE(hr) != 1308 || HRESULT_FACILITY(hr) != FACILITY_ITF) return hr;
  CBstr related;
  const HRESULT found = GetRelatedData(kRelatedFields, related);
  if (FAILED(found)) return found;
  if (found != S_OK) return E_NOTIMPL;
  CBstr value;
  if (!FindInRecord(related, name, value)) return hr;
  text = value;
  return text.IsEmpty() ? S_FALSE : S_OK;
}

bool CQvBaseField::LocksBeforeChange(const CBstr&) {
  return !virtual_ && typeInfo_.typeNumber != 0 && !fields_.AnyModified() && LocksOwnRowOnChange();
}

HRESULT CQvBaseField::LockOnFirstChange(const CBstr& name) {
  if (!LocksBeforeChange(name)) return S_OK;
  return services_.LockEntity(*this);
}

HRESULT CQvBaseField::_VerifyPutFieldWithErrorOnFail(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                                     LONG* ok) {
  // The ordinary put, marked to stop before it stores: the sinks are told
  // with the entity's lock let go, as for any put.
  const HRESULT hr = put_Field(name, value, wrapper, PutOrigin::kClientCheck);
  if (ok) *ok = hr == S_OK ? 1 : 0;
  return hr;
}

HRESULT CQvBaseField::_IsFieldModified(const CBstr& name, VARIANT_BOOL* modified, VARIANT* value) {
  if (!modified) return E_POINTER;
  const qv::sys::CriticalSectionLock guard(lock_);
  const bool isModified = fields_.IsModified(name);
  *modified = isModified ? VARIANT_TRUE : VARIANT_FALSE;
  if (isModified && value && value->vt != VT_ERROR) {
    VariantClear(value);
    return GetFieldValue(name, value, nullptr, false);
  }
  return S_OK;
}
