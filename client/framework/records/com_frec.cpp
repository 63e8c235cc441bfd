/*
 * Lets scripts read and build record texts through the one CFrec in frec_. To read, Open sets the
 * text and each get_ReadRecord loads the next record's entries, which the name, value and position
 * methods then work on. To write, entries are added, WriteRecord ends the record and get_Buffer
 * returns the text gathered so far, while get_RecordString gives the current entries as a record.
 * Getters answer E_POINTER for a null out pointer before they touch frec_.
 */
#include "client/framework/records/com_frec.h"

#include <string>
#include <utility>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "platform/automation/bstr.h"

namespace {

constexpr LONG kCorruptRecord = 5020;
constexpr const char16_t* kCorruptRecordText =
    u"The data in the Frec is corrupted , most likely invalid data was inserted in the open operation";

// A null BSTR reads as the empty text, never as a string-table number.
std::u16string_view Arg(BSTR text) { return qv::BstrView(text); }

// A null result counts as out of memory only when there was text to copy; for an empty text it is
// passed on with S_OK.
HRESULT OutText(const CBstr& text, BSTR* out) {
  *out = text.AllocSysString();
  return *out || text.IsEmpty() ? S_OK : E_OUTOFMEMORY;
}

// CFrec keeps no way to drop its entries alone; removing from the end
// leaves the text and the read position as they were.
void ClearEntries(CFrec& frec) {
  // Counting down keeps every index still to come valid, since a removal shifts only the entries
  // behind it.
  for (int i = frec.GetCount() - 1; i >= 0; --i) frec.RemoveAt(i);
}

}  // namespace

HRESULT CComFrec::Open(BSTR NewData) {
  frec_.SetText(WideArg(Arg(NewData)));
  return S_OK;
}

HRESULT CComFrec::WriteRecord() {
  frec_.EndRecord();
  return S_OK;
}

HRESULT CComFrec::get_ReadRecord(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  // Three outcomes: negative is broken text and becomes an error, 0 is no further record and gives
  // VARIANT_FALSE with S_OK, positive is a record read.
  const int read = frec_.ReadRecord();
  if (read < 0) return Global::MakeQvError(kCorruptRecord, kCorruptRecordText, CLSID_ComFrec, IID_IComFrec);
  *pVal = read > 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CComFrec::get_RecordString(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return OutText(frec_.WriteText(), pVal);
}

HRESULT CComFrec::get_Buffer(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return OutText(frec_.GetText(), pVal);
}

HRESULT CComFrec::get_Value(BSTR AtributeName, BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return OutText(frec_.Get(WideArg(Arg(AtributeName))), pVal);
}

HRESULT CComFrec::put_Value(BSTR AtributeName, BSTR newVal) {
  frec_.Set(WideArg(Arg(AtributeName)), WideArg(Arg(newVal)));
  return S_OK;
}

HRESULT CComFrec::AddItem(BSTR AttrName, BSTR Value) {
  frec_.Add(WideArg(Arg(AttrName)), WideArg(Arg(Value)));
  return S_OK;
}

HRESULT CComFrec::get_ValuePos(LONG Pos, BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return OutText(frec_.GetValueAt(Pos), pVal);
}

HRESULT CComFrec::put_ValuePos(LONG Pos, BSTR newVal) {
  frec_.SetValueAt(Pos, WideArg(Arg(newVal)));
  return S_OK;
}

HRESULT CComFrec::get_IsAttribute(BSTR AttributeName, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = frec_.Exists(WideArg(Arg(AttributeName))) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CComFrec::get_NumberOfAttributes(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = frec_.GetCount();
  return S_OK;
}

HRESULT CComFrec::get_AttributeName(LONG Position, BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return OutText(frec_.GetNameAt(Position), pVal);
}

HRESULT CComFrec::put_AttributeName(LONG Position, BSTR newVal) {
  // Positions count from 0; one out of range changes nothing and still answers S_OK.
  if (Position < 0 || Position >= frec_.GetCount()) return S_OK;
  // Rebuilt in the same order, so that only the one name changes.
  std::vector<std::pair<CBstr, CBstr>> entries;
  // The pairs are copied out first, because ClearEntries empties the record before they are added
  // back.
  for (int i = 0; i < frec_.GetCount(); ++i) entries.emplace_back(frec_.GetNameAt(i), frec_.GetValueAt(i));
  // Renaming position 1 to X turns A=1, B=2, C=3 into A=1, X=2, C=3.
  entries[static_cast<std::size_t>(Position)].first = CBstr(Arg(newVal));
  ClearEntries(frec_);
  for (const auto& [name, value] : entries) frec_.Add(name, value);
  return S_OK;
}

HRESULT CComFrec::get_AttributePosition(BSTR AttributeName, LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = frec_.IndexOf(WideArg(Arg(AttributeName)));
  return S_OK;
}

HRESULT CComFrec::RemoveItem(BSTR AttributeName) {
  frec_.Remove(WideArg(Arg(AttributeName)));
  return S_OK;
}

HRESULT CComFrec::RemoveItemPos(LONG ItemPos) {
  // A position outside the record is ignored, so the caller gets S_OK whether or not an entry
  // went.
  if (ItemPos >= 0 && ItemPos < frec_.GetCount()) frec_.RemoveAt(ItemPos);
  return S_OK;
}

HRESULT CComFrec::ClearItemList() {
  // Only the current entries go; the buffer stays, so get_Buffer returns the same text as before.
  ClearEntries(frec_);
  return S_OK;
}
