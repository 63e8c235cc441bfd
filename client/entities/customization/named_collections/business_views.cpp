/*
 * Fills a name-keyed collection of business views from section text, lets clients look up, add,
 * edit, rename and remove them, and writes the flagged ones out as change records. Loading files
 * unflagged views; client edits and removals set flags, which IsChanged and GetChanges read later.
 * The collection and its views share one NamedContext, whose recursive lock guards both and whose
 * owner pointer carries a view's rename back to the collection's map. Views must come from Make,
 * which hands them that context.
 */
#include "client/entities/customization/named_collections/business_views.h"

#include <mutex>

#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/entities/customization/named_collections/named_section.h"

namespace qv::customization {
namespace {

constexpr LONG kDuplicateName = 9400;
constexpr LONG kNotFound = 9401;
constexpr LONG kEmptyName = 9402;
constexpr LONG kCannotLoad = 9403;
constexpr LONG kEmptyLabel = 9405;

TemporaryIds& NewViewIds() {
  static TemporaryIds ids;
  return ids;
}

HRESULT Refuse(LONG code) { return Global::MakeQvError(code, IID_NULL, IID_NULL); }

}  // namespace

// The object is default-built with no context, so the context is set here before a caller can
// reach a method that locks it. `view` is a borrowed pointer: it stays valid only while `object`
// or another reference holds the view.
HRESULT CCustomizationBusinessView::Make(std::shared_ptr<NamedContext> context, CComPtr<IDispatch>& object,
                                         CCustomizationBusinessView*& view) {
  CComObject<CCustomizationBusinessView>* made = nullptr;
  const HRESULT hr = CComObject<CCustomizationBusinessView>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  object = static_cast<IDispatchImpl<ICustomizationBusinessView>*>(made);
  made->context_ = std::move(context);
  view = made;
  return S_OK;
}

void CCustomizationBusinessView::WriteChange(CFrec& record) const {
  record.Add(u"BV_ID", DecimalText(id_));
  record.Add(u"BV_NAME", texts_[kName]);
  record.Add(u"BV_LABEL", texts_[kLabel]);
  record.Add(u"BV_DQL", texts_[kDql]);
  record.Add(u"BV_DESCRIPTION", texts_[kDescription]);
  record.Add(u"BV_COLUMN_LABEL_MAPPING", texts_[kMapping]);
  record.Add(u"BV_KEYWORDS", texts_[kKeywords]);
  record.Add(u"BV_IS_PUBLISHED", published_ ? u"Y" : u"N");
  AppendFlags(record);
}

// Rename has the collection file the view under the new name first, so a name held by another view
// comes back as 9400 and leaves the view's text and flags as they were.
HRESULT CCustomizationBusinessView::put_Name(BSTR newVal) {
  return NamedGuarded([&] { return Rename(kName, newVal); });
}

HRESULT CCustomizationBusinessView::get_ID(LONG* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(context_->lock);
  *pVal = id_;
  return S_OK;
}

HRESULT CCustomizationBusinessView::put_IsPublished(VARIANT_BOOL newVal) {
  const std::lock_guard guard(context_->lock);
  published_ = newVal != VARIANT_FALSE;
  updated_ = true;
  return S_OK;
}

CCustomizationBusinessViews::CCustomizationBusinessViews()
    : CCustomizationSection(*FindSection(u"BusinessViews")), context_(std::make_shared<NamedContext>()) {
  context_->owner = this;
  context_->section = this;
}

// A client may still hold a view after the collection is gone. Clearing the shared context's
// pointers makes its later renames skip the map instead of calling into a destroyed object.
CCustomizationBusinessViews::~CCustomizationBusinessViews() {
  context_->owner = nullptr;
  context_->section = nullptr;
}

std::shared_ptr<CCustomizationSection> CCustomizationBusinessViews::MakeSection() {
  return MakeNamedSection<CCustomizationBusinessViews>();
}

HRESULT CCustomizationBusinessViews::QueryDispatch(IDispatch** object) {
  if (!object) return E_POINTER;
  *object = static_cast<IDispatchImpl<ICustomizationBusinessViews>*>(this);
  (*object)->AddRef();
  return S_OK;
}

void CCustomizationBusinessViews::Clear() {
  const std::lock_guard guard(context_->lock);
  items_.Clear();
}

// A text without a record empties the collection and answers 9403, so no views of an earlier load
// remain. Clear locks again under this lock, which works because the mutex is recursive.
HRESULT CCustomizationBusinessViews::LoadFromSection(const CBstr& text) {
  const std::lock_guard guard(context_->lock);
  if (!HoldsRecord(text)) {
    Clear();
    return Refuse(kCannotLoad);
  }
  return CCustomizationSection::LoadFromSection(text);
}

// Takes no lock, so the caller must hold it. A view that cannot be made ends the loop with its
// error, after the earlier rows have already been filed.
HRESULT CCustomizationBusinessViews::LoadRows(SectionData& data) {
  while (data.Next()) {
    CComPtr<IDispatch> object;
    CCustomizationBusinessView* view = nullptr;
    const HRESULT hr = CCustomizationBusinessView::Make(context_, object, view);
    if (FAILED(hr)) return hr;
    view->SetId(NumberOf(data.Value(u"BV_ID")));
    view->SetText(CCustomizationBusinessView::kName, data.Value(u"BV_NAME").Str());
    view->SetText(CCustomizationBusinessView::kLabel, data.Value(u"BV_LABEL").Str());
    view->SetText(CCustomizationBusinessView::kDql, data.Value(u"BV_DQL").Str());
    view->SetText(CCustomizationBusinessView::kDescription, data.Value(u"BV_DESCRIPTION").Str());
    view->SetText(CCustomizationBusinessView::kMapping, data.Value(u"BV_COLUMN_LABEL_MAPPING").Str());
    view->SetText(CCustomizationBusinessView::kKeywords, data.Value(u"BV_KEYWORDS").Str());
    view->SetPublished(BeginsWithYes(data.Value(u"BV_IS_PUBLISHED").View()));
    // The change flags start clear, so a freshly loaded view does not count as a change; only the
    // template mark comes from the row.
    view->SetFlags(false, false, false, BeginsWithYes(data.Value(u"IS_TEMPLATE").View()));
    items_.File(view->Text(CCustomizationBusinessView::kName), object.get(), view);
  }
  return S_OK;
}

HRESULT CCustomizationBusinessViews::GetChanges(CBstr& changes) {
  const std::lock_guard guard(context_->lock);
  changes = items_.Changes([](const CCustomizationBusinessView& view, CFrec& record) { view.WriteChange(record); });
  return S_OK;
}

HRESULT CCustomizationBusinessViews::IsChanged(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  const std::lock_guard guard(context_->lock);
  *changed = items_.AnyFlagged() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Called by CFlaggedRecord::Rename with the shared lock already held.
HRESULT CCustomizationBusinessViews::RenameItem(const std::u16string& current, const std::u16string& wanted) {
  return items_.Rename(current, wanted, [] { return Refuse(kDuplicateName); });
}

HRESULT CCustomizationBusinessViews::get_BusinessView(BSTR Name, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // Traced, as the views' look-ups are followed in the logs.
  CLogRecord trace("CCustomizationBusinessViews::get_BusinessView", true, true, false, this, g_pLogMQ);
  const CBstr name(Name);
  trace.AddMsg(name.c_str());
  const std::lock_guard guard(context_->lock);
  IDispatch* found = items_.ObjectOf(name.View());
  trace.AddMsg(found ? u"UT::CCustomizationBusinessViews::get_BusinessView>found"
                     : u"UT::CCustomizationBusinessViews::get_BusinessView>not found");
  return ObjectOut(found, pVal, [] { return Refuse(kNotFound); });
}

HRESULT CCustomizationBusinessViews::get_BusinessViewByID(LONG ID, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const std::lock_guard guard(context_->lock);
  return ObjectOut(items_.ObjectById(ID), pVal, [] { return Refuse(kNotFound); });
}

HRESULT CCustomizationBusinessViews::get_BusinessViews(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return NamedGuarded([&] {
    const std::lock_guard guard(context_->lock);
    return items_.List(pVal);
  });
}

HRESULT CCustomizationBusinessViews::AddBusinessView(BSTR Name, BSTR _Label, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return NamedGuarded([&]() -> HRESULT {
    const CBstr name(Name);
    const CBstr label(_Label);
    if (name.IsBlank()) return Refuse(kEmptyName);
    if (label.IsBlank()) return Refuse(kEmptyLabel);
    const std::lock_guard guard(context_->lock);
    // A removed view stays in the map, so its name is found here: adding it again revives it with
    // its old number and query. It remains flagged updated, and if it was new it is still sent as
    // "New" too.
    if (CCustomizationBusinessView* existing = items_.Find(name.View())) {
      if (!existing->IsDeleted()) return Refuse(kDuplicateName);
      // Revived as it was, with the label given.
      existing->MarkDeleted(false);
      existing->SetText(CCustomizationBusinessView::kLabel, label.Str());
      return ObjectOut(items_.ObjectOf(name.View()), pVal, [] { return E_FAIL; });
    }
    CComPtr<IDispatch> object;
    CCustomizationBusinessView* view = nullptr;
    const HRESULT hr = CCustomizationBusinessView::Make(context_, object, view);
    if (FAILED(hr)) return hr;
    view->SetText(CCustomizationBusinessView::kName, name.Str());
    view->SetText(CCustomizationBusinessView::kLabel, label.Str());
    // Views are built with number -1; without this step each added view would carry that same
    // number. The first one added in the process gets -1, the second -2.
    view->SetId(NewViewIds().Next());
    view->SetFlags(false, false, true, false);
    items_.File(name.Str(), object.get(), view);
    return ObjectOut(object.get(), pVal, [] { return E_FAIL; });
  });
}

// Marks the view instead of erasing it, since GetChanges needs the record to tell of the deletion.
// get_BusinessView lets its lock go on return, so the view is looked up again under the lock that
// covers the marking.
HRESULT CCustomizationBusinessViews::RemoveBusinessView(BSTR Name) {
  return NamedGuarded([&]() -> HRESULT {
    CComPtr<IDispatch> found;
    const HRESULT hr = get_BusinessView(Name, &found);
    if (FAILED(hr)) return hr;
    const std::lock_guard guard(context_->lock);
    CCustomizationBusinessView* view = items_.Find(CBstr(Name).View());
    if (!view) return Refuse(kNotFound);
    view->MarkDeleted(true);
    return S_OK;
  });
}

}  // namespace qv::customization
