// Reading the Fields section's rows into field objects, and the code/value
// pairs of the by-code reference tables.
#include <map>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/entities/customization/fields/customization_fields.h"
#include "platform/errors/com_error.h"
#include "platform/system/debug_output.h"

using qv::customization::FieldState;
using qv::customization::OwnedVariant;
using qv::customization::SectionData;

namespace {

constexpr LONG kUnexpected = 5000;

// Said on the debugger channel before a question waits for the pairs
// another thread is fetching: a look-up that stalls shows what it waits
// for, and a test knows the question waits before it lets the fetch end.
void SayWaitingForByCodeFetch() {
  if (qv::sys::DebugOutputWanted()) {
    OutputDebugStringA("[Zeph] CCustomizationFields: waiting for the GetByCodeValue in progress\n");
  }
}

// Only the first character counts, in either case. An empty text is false.
VARIANT_BOOL FlagOf(const CBstr& text) {
  const std::u16string_view view = text.View();
  return !view.empty() && (view[0] == u'Y' || view[0] == u'y') ? VARIANT_TRUE : VARIANT_FALSE;
}

// A decimal integer; anything else (an empty text included) reads as 0.
LONG NumberOf(const CBstr& text) {
  std::u16string_view view = text.View();
  bool negative = false;
  if (!view.empty() && (view[0] == u'-' || view[0] == u'+')) {
    negative = view[0] == u'-';
    view.remove_prefix(1);
  }
  long long value = 0;
  for (const char16_t c : view) {
    if (c < u'0' || c > u'9') return 0;
    // Checked after each digit, so the value can't grow past what a long long holds. 2147483648 is
    // let through because it is valid after a minus sign; without one the range check below turns
    // it into 0.
    value = value * 10 + (c - u'0');
    if (value > 0x80000000LL) return 0;
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFFLL || value < -0x80000000LL) return 0;
  return static_cast<LONG>(value);
}

// Unlike NumberOf it reports a bad text instead of reading it as 0, since 0 may be a real code. A
// leading plus is refused, and `code` is set only on success.
bool ReadCode(const CBstr& text, LONG& code) {
  std::u16string_view view = text.View();
  if (view.empty()) return false;
  const bool negative = view[0] == u'-';
  if (negative) view.remove_prefix(1);
  // Ten digits are enough for a 32-bit number and far from overflowing a long long, so the range
  // is checked only once, after the loop.
  if (view.empty() || view.size() > 10) return false;
  long long value = 0;
  for (const char16_t c : view) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFFLL || value < -0x80000000LL) return false;
  code = static_cast<LONG>(value);
  return true;
}

struct ReferenceRecord {
  CBstr nameColumn;
  CBstr idColumn;
};

}  // namespace

// Replaces the fields by the section's rows and notes which reference tables their codes need. The
// pairs themselves are not fetched here: ResolveByCode sends the noted request when the first
// look-up asks.
HRESULT CCustomizationFields::Load(const CBstr& digest, SectionData& data) {
  {
    const std::lock_guard guard(lock_);
    digest_ = digest;
  }
  // A section without a header brings no rows to load: the fields already held stay, and only the
  // digest is new.
  if (!data.HasHeader()) return S_OK;
  Clear();
  // Reference tables by name, the first field naming one wins.
  std::map<std::u16string, ReferenceRecord> references;
  while (data.Next()) {
    const auto text = [&](std::u16string_view column) { return data.Value(column); };
    const auto flag = [&](std::u16string_view column) { return FlagOf(data.Value(column)); };
    FieldPtr field;
    HRESULT hr = CCustomizationField::Create(context_, text(u"SF_TABLE_NAME"), text(u"SF_COLUMN_NAME"),
                                             text(u"SF_USER_LABEL"), false, field);
    if (FAILED(hr)) return hr;
    // The row is written over a copy of the state the field was created with, so members that no
    // column sets keep what Create gave them.
    FieldState s = field->Snapshot();
    s.columnType = text(u"SF_COLUMN_TYPE");
    s.editMask = text(u"SF_EDIT_MASK");
    s.editStyle = text(u"SF_EDIT_STYLE");
    s.fieldSize = NumberOf(text(u"SF_FIELD_SIZE"));
    s.isActive = flag(u"SF_IS_ACTIVE");
    s.isToSum = flag(u"SF_IS_TO_SUM");
    s.isByCode = flag(u"SF_IS_BY_CODE");
    s.referenceTable = text(u"SF_REFERENCE_TABLE");
    s.referenceNameColumn = text(u"SF_REFERENCE_NAME_COLUMN");
    s.referenceIdColumn = text(u"SF_REFERENCE_ID_COLUMN");
    s.isCanFilter = flag(u"SF_IS_CANFILTER");
    s.isCustomizable = flag(u"SF_IS_CUSTOMIZABLE");
    s.isEdit = flag(u"SF_IS_EDIT");
    s.isHistory = flag(u"SF_IS_HISTORY");
    s.isKeepValue = flag(u"SF_IS_KEEP_VALUE");
    s.isKey = flag(u"SF_IS_KEY");
    s.isMail = flag(u"SF_IS_MAIL");
    s.isRequired = flag(u"SF_IS_REQUIRED");
    s.isSystem = flag(u"SF_IS_SYSTEM");
    s.isVerify = flag(u"SF_IS_VERIFY");
    s.isSearchable = flag(u"SF_IS_SEARCHABLE");
    s.keyOrder = NumberOf(text(u"SF_KEY_ORDER"));
    const CBstr root = text(u"SF_ROOT_ID");
    // An empty text leaves the root empty, meaning no list, and must not become 0. A text that is
    // no number does read as 0.
    s.rootId = root.IsEmpty() ? OwnedVariant() : OwnedVariant::Int(NumberOf(root));
    s.userColumnType = text(u"SF_USER_COLUMN_TYPE");
    s.grantModify = text(u"SF_GRANT_MODIFY");
    s.ownerSensible = text(u"SF_OWNER_SENSIBLE");
    s.visibleInNewBug = text(u"SF_IS_VISIBLE_IN_NEW_BUG");
    s.isTransitionLogic = flag(u"SF_IS_TRANSITION_LOGIC");
    s.visibleForGroups = text(u"SF_IS_VISIBLE_FOR_GROUPS");
    s.versionControl = flag(u"SF_IS_UNDER_VCS");
    s.isCanGroup = flag(u"SF_CAN_GROUP");
    s.isVirtual = flag(u"SF_IS_VIRTUAL");
    s.isMultiValue = flag(u"SF_IS_MULTIVALUE");
    s.isTemplate = flag(u"IS_TEMPLATE");
    s.isCrossSubtype = flag(u"SF_IS_CROSS_SUBTYPE");
    s.isSupportsHistory = flag(u"SF_IS_SUPPORTS_HISTORY");
    s.isSupportsRequired = flag(u"SF_IS_SUPPORTS_REQUIRED");
    s.sanitization = text(u"SF_OUT_SANITIZATION");
    s.isSupportDataHiding = flag(u"SF_SUPPORTS_DATAHIDING");
    s.isTransient = VARIANT_FALSE;
    // With this flag off, the memo guards of put_FieldSize and put_ColumnType apply to the loaded
    // field.
    s.newCreated = VARIANT_FALSE;
    s.updated = VARIANT_FALSE;
    // The state goes in as a whole and not through the setters, so their checks and twin calls
    // don't run for values that come from the server.
    field->Replace(s);
    Insert(field);
    // The request needs all three names, so a field lacking one of them asks for nothing. Entity
    // tables are left out.
    if (!s.referenceTable.IsEmpty() && !s.referenceNameColumn.IsEmpty() && !s.referenceIdColumn.IsEmpty() &&
        !context_->IsEntityTable(s.referenceTable)) {
      // emplace keeps the entry already there, which is how the first field naming a table wins.
      references.emplace(s.referenceTable.Str(), ReferenceRecord{s.referenceNameColumn, s.referenceIdColumn});
    }
  }
  CFrec request;
  for (const auto& [table, record] : references) {
    request.Add(u"SF_REFERENCE_TABLE", CBstr(table));
    request.Add(u"SF_REFERENCE_NAME_COLUMN", record.nameColumn);
    request.Add(u"SF_REFERENCE_ID_COLUMN", record.idColumn);
    request.EndRecord();
  }
  // Taken only now, after the rows are read. The request and its due mark change together, so
  // ResolveByCode can't see one without the other.
  const std::lock_guard guard(lock_);
  byCodeRequest_ = references.empty() ? CBstr(u"") : request.GetText();
  byCodeDue_ = true;
  return S_OK;
}

// ---- By-code pairs.

HRESULT CCustomizationFields::ResolveByCode() {
  CBstr request;
  {
    std::unique_lock guard(lock_);
    // A loop, because another waiter may have started a fetch of its own by the time this one
    // holds the lock again.
    while (byCodeFetching_) {
      // The fetch in progress answers this question too.
      guard.unlock();
      SayWaitingForByCodeFetch();
      guard.lock();
      // The condition is tested under the lock before sleeping, so a fetch that ended while the
      // lock was free is not missed.
      byCodeFetched_.wait(guard, [this] { return !byCodeFetching_; });
    }
    if (!byCodeDue_) return S_OK;
    request = byCodeRequest_;
    // Cleared before the call and not after it, so a Load that runs during the fetch can set it
    // again and its request is not lost.
    byCodeDue_ = false;
    byCodeFetching_ = true;
  }
  // Ends the fetch for the questions waiting, however the call ends (an
  // exception included). Unanswered, the pairs are due again, unless a
  // newer load noted its own, and the first waiter to wake asks the server.
  struct FetchEnd {
    CCustomizationFields& fields;
    // A reference is enough: `request` is declared before `end` and so outlives it.
    const CBstr& request;
    bool answered = false;
    ~FetchEnd() {
      {
        const std::lock_guard guard(fields.lock_);
        // If a newer Load has set the mark meanwhile, its request stands and the old one is
        // dropped.
        if (!answered && !fields.byCodeDue_) {
          fields.byCodeDue_ = true;
          fields.byCodeRequest_ = request;
        }
        fields.byCodeFetching_ = false;
      }
      // Wakes all waiters after the lock is released. If the pairs are due again, the first to
      // take the lock fetches and the rest go back to waiting.
      fields.byCodeFetched_.notify_all();
    }
  } end{*this, request};
  CBstr answer;
  if (FAILED(context_->ServerCall(CBstr(u"GetByCodeValue"), request, answer))) {
    return Global::MakeQvError(kUnexpected, CLSID_CustomizationFields, IID_ICustomizationFields);
  }
  // Set before the answer is read: an empty or unreadable answer still counts as answered and is
  // not asked for again until the next Load.
  end.answered = true;
  CFrec reader;
  if (answer.IsEmpty() || !reader.TrySetText(answer)) return S_OK;
  // Declared after `end`, so it is released first when the method returns. The destructor of `end`
  // takes the same lock and would block if it were still held. The waiters also wake only once the
  // cache is filled.
  const std::lock_guard guard(lock_);
  while (reader.ReadRecord() == 1) {
    if (reader.GetCount() == 0) continue;
    // The first item of a record names the table and its value the column; the items after it are
    // code and text. A record T=C, 1=Open, 2=Closed fills byCode_["T"]["C"] with 1 for Open and 2
    // for Closed.
    ByCodeValues& values = byCode_[reader.GetNameAt(0).Str()][reader.GetValueAt(0).Str()];
    for (int i = 1; i < reader.GetCount(); ++i) {
      LONG code = 0;
      // An item whose name is no number is skipped, and the rest of the record is still read.
      if (ReadCode(reader.GetNameAt(i), code)) values.emplace(code, reader.GetValueAt(i));
    }
  }
  return S_OK;
}

// A table, column or code missing from the cache gives E_FAIL with `value` empty. Names are
// matched exactly, case included.
HRESULT CCustomizationFields::ReferenceValue(const CBstr& table, const CBstr& column, LONG code, CBstr& value) {
  value = CBstr();
  if (const HRESULT hr = ResolveByCode(); FAILED(hr)) return hr;
  const std::lock_guard guard(lock_);
  const auto tableFound = byCode_.find(table.Str());
  if (tableFound == byCode_.end()) return E_FAIL;
  const auto columnFound = tableFound->second.find(column.Str());
  if (columnFound == tableFound->second.end()) return E_FAIL;
  const auto codeFound = columnFound->second.find(code);
  if (codeFound == columnFound->second.end()) return E_FAIL;
  value = codeFound->second;
  return S_OK;
}

HRESULT CCustomizationFields::ReferenceCode(const CBstr& table, const CBstr& column, const VARIANT& value,
                                            LONG& code) {
  code = 0;
  if (const HRESULT hr = ResolveByCode(); FAILED(hr)) return hr;
  // The cache keeps texts: a value of any other type finds nothing.
  if (value.vt != VT_BSTR) return E_FAIL;
  const CBstr wanted(value.bstrVal);
  const std::lock_guard guard(lock_);
  const auto tableFound = byCode_.find(table.Str());
  if (tableFound == byCode_.end()) return E_FAIL;
  const auto columnFound = tableFound->second.find(column.Str());
  if (columnFound == tableFound->second.end()) return E_FAIL;
  // The cache is keyed by code, so the way back is a walk over the column's pairs. If two codes
  // share a text, the first one met is answered.
  for (const auto& [candidate, text] : columnFound->second) {
    if (text.Str() == wanted.Str()) {
      code = candidate;
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT CCustomizationFields::CodeToValue(BSTR Table, BSTR Column, LONG Code, VARIANT* Value) {
  if (!Value) return E_POINTER;
  // Initialised without clearing, as suits an out parameter: whatever the caller had in it is not
  // released.
  VariantInit(Value);
  try {
    CBstr text;
    const HRESULT hr = ReferenceValue(CBstr(Table), CBstr(Column), Code, text);
    if (FAILED(hr)) return hr;
    Value->vt = VT_BSTR;
    // The new string belongs to the caller, who frees it by clearing the VARIANT.
    Value->bstrVal = text.AllocSysString();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// Answered from the by-code cache alone: the project's extensions give the
// client field-metadata handlers only, none with a code look-up, so there
// is no extension to offer the question to first.
HRESULT CCustomizationFields::ValueToCode(BSTR Table, BSTR Column, VARIANT Value, LONG* Code) {
  if (!Code) return E_POINTER;
  *Code = 0;
  try {
    return ReferenceCode(CBstr(Table), CBstr(Column), Value, *Code);
  } catch (...) {
    return FailCaught();
  }
}

// The id is looked up as a code in the same cache, with the name column as the column.
// GetReferenceId is the way back.
HRESULT CCustomizationFields::GetReferenceValue(BSTR Table, BSTR NameColumn, LONG Id, VARIANT* Value) {
  return CodeToValue(Table, NameColumn, Id, Value);
}

HRESULT CCustomizationFields::GetReferenceId(BSTR Table, BSTR NameColumn, VARIANT Value, LONG* Id) {
  return ValueToCode(Table, NameColumn, Value, Id);
}
