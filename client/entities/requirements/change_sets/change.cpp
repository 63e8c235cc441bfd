/*
 * Passes the automation calls on a change and its file entries to the entities behind them. Text
 * columns go through the wrapper's GetTextProperty and PutTextProperty, date columns through the
 * two templates below, and calls about links, refresh and the entry factory straight to
 * CQvBaseChange. Methods that reach the entity themselves open a trace record, reject a null out
 * pointer, set the result to an empty value and then test InnerEntity(), so a detached object
 * answers kNotAttached with a defined result.
 */
#include "client/entities/requirements/change_sets/change.h"

namespace {

// Reads a date column for either wrapper; W supplies InnerEntity() and kNotAttached. The result is
// zeroed before the attachment test, so on kNotAttached the caller holds date 0, which automation
// reads as 30 December 1899.
template <class W>
HRESULT DateMember(W& self, const char* member, const char16_t* column, DATE* value) {
  const CLogRecord trace = WrapperTrace(member, &self);
  if (!value) return E_POINTER;
  *value = 0;
  if (!self.InnerEntity()) return W::kNotAttached;
  return self.InnerEntity()->GetFieldDate(CBstr(column), value);
}

// Writes a date column the same way; the value goes to the entity as given, with no range test
// here.
template <class W>
HRESULT PutDateMember(W& self, const char* member, const char16_t* column, DATE value) {
  const CLogRecord trace = WrapperTrace(member, &self);
  if (!self.InnerEntity()) return W::kNotAttached;
  return self.InnerEntity()->PutFieldDate(CBstr(column), value);
}

}  // namespace

// ---- CChange -------------------------------------------------------------------

HRESULT CChange::Refresh() {
  const CLogRecord trace = WrapperTrace("Refresh", this);
  if (!InnerEntity()) return kNotAttached;
  // Calling the entity's plain Refresh here would leave the pending link changes in place, and the
  // next post would still send them.
  return InnerEntity()->RefreshChange();
}

HRESULT CChange::get_Description(BSTR* pVal) {
  return GetTextProperty("get_Description", CBstr(u"CH_DESCRIPTION"), pVal);
}
HRESULT CChange::put_Description(BSTR newVal) {
  return PutTextProperty("put_Description", CBstr(u"CH_DESCRIPTION"), newVal);
}
HRESULT CChange::get_Comments(BSTR* pVal) { return GetTextProperty("get_Comments", CBstr(u"CH_COMMENTS"), pVal); }
HRESULT CChange::put_Comments(BSTR newVal) {
  return PutTextProperty("put_Comments", CBstr(u"CH_COMMENTS"), newVal);
}
HRESULT CChange::get_CreatedBy(BSTR* pVal) {
  return GetTextProperty("get_CreatedBy", CBstr(u"CH_CREATED_BY"), pVal);
}
HRESULT CChange::get_CreationDate(DATE* pVal) {
  return DateMember(*this, "get_CreationDate", u"CH_CREATION_DATE", pVal);
}
HRESULT CChange::get_ClosingDate(DATE* pVal) { return DateMember(*this, "get_ClosingDate", u"CH_CLOSING_DATE", pVal); }
HRESULT CChange::put_ClosingDate(DATE newVal) {
  return PutDateMember(*this, "put_ClosingDate", u"CH_CLOSING_DATE", newVal);
}
HRESULT CChange::get_VOB_Labels(BSTR* pVal) {
  return GetTextProperty("get_VOB_Labels", CBstr(u"CH_HUGH_LIST"), pVal);
}
HRESULT CChange::put_VOB_Labels(BSTR newVal) {
  return PutTextProperty("put_VOB_Labels", CBstr(u"CH_HUGH_LIST"), newVal);
}
// Gives the comma-separated text as it stands; GetBugLinks turns the same column into defect
// objects. There is no setter, as the entity refuses a write to CH_BUG_LINKS.
HRESULT CChange::get_Links(BSTR* pVal) { return GetTextProperty("get_Links", CBstr(u"CH_BUG_LINKS"), pVal); }

HRESULT CChange::get_ChangeEntryFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_ChangeEntryFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetChangeEntryFactory(pVal);
}

HRESULT CChange::AddBugLink(LONG newVal) {
  const CLogRecord trace = WrapperTrace("AddBugLink", this);
  if (!InnerEntity()) return kNotAttached;
  // The entity just notes the link, and the server learns of it with the next post. S_FALSE tells
  // the caller that the same id was already waiting to be added.
  return InnerEntity()->AddBugLink(newVal);
}

HRESULT CChange::RemoveBugLink(LONG newVal) {
  const CLogRecord trace = WrapperTrace("RemoveBugLink", this);
  if (!InnerEntity()) return kNotAttached;
  // Mirrors AddBugLink: the removal waits for the post, and S_FALSE means it was already waiting.
  return InnerEntity()->RemoveBugLink(newVal);
}

HRESULT CChange::GetBugLinks(IList** pVal) {
  const CLogRecord trace = WrapperTrace("GetBugLinks", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetBugLinks(pVal);
}

HRESULT CChange::get_AutoGetLinks(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_AutoGetLinks", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  *pVal = InnerEntity()->AutoGetLinks() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CChange::put_AutoGetLinks(VARIANT_BOOL newVal) {
  const CLogRecord trace = WrapperTrace("put_AutoGetLinks", this);
  if (!InnerEntity()) return kNotAttached;
  // Any non-zero value turns the flag on, so a caller's 1 works like VARIANT_TRUE, which is -1.
  InnerEntity()->SetAutoGetLinks(newVal != VARIANT_FALSE);
  return S_OK;
}

// ---- CChangeEntry ----------------------------------------------------------------

HRESULT CChangeEntry::get_FileName(BSTR* pVal) {
  return GetTextProperty("get_FileName", CBstr(u"CE_FILE_NAME"), pVal);
}
HRESULT CChangeEntry::get_FilePath(BSTR* pVal) {
  return GetTextProperty("get_FilePath", CBstr(u"CE_FILE_PATH"), pVal);
}
HRESULT CChangeEntry::get_StartVersion(BSTR* pVal) {
  return GetTextProperty("get_StartVersion", CBstr(u"CE_START_VERSION"), pVal);
}
HRESULT CChangeEntry::get_WorkingVersion(BSTR* pVal) {
  return GetTextProperty("get_WorkingVersion", CBstr(u"CE_WORKING_VERSION"), pVal);
}
HRESULT CChangeEntry::put_WorkingVersion(BSTR newVal) {
  return PutTextProperty("put_WorkingVersion", CBstr(u"CE_WORKING_VERSION"), newVal);
}
HRESULT CChangeEntry::get_EndVersion(BSTR* pVal) {
  return GetTextProperty("get_EndVersion", CBstr(u"CE_END_VERSION"), pVal);
}
HRESULT CChangeEntry::put_EndVersion(BSTR newVal) {
  return PutTextProperty("put_EndVersion", CBstr(u"CE_END_VERSION"), newVal);
}
// The column's name ends with one blank, as the server names it.
HRESULT CChangeEntry::get_CreatedBy(BSTR* pVal) {
  return GetTextProperty("get_CreatedBy", CBstr(u"CE_CREATED_BY "), pVal);
}
HRESULT CChangeEntry::get_CreationDate(DATE* pVal) {
  return DateMember(*this, "get_CreationDate", u"CE_CREATION_DATE", pVal);
}
