/*
 * Loads mail conditions from section rows into a map of COM objects, lets clients look up, add,
 * edit and mark them, and turns the flagged ones back into change text. The collection and its
 * items share one context, and its lock guards both, so an item's setter cannot run in the middle
 * of a walk over the map. Removing a condition only marks it; the entry stays until Clear.
 * Building the change text leaves the flags as they were.
 */
#include "client/entities/customization/named_collections/mail_conditions.h"

#include <mutex>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/entities/customization/named_collections/named_section.h"

namespace qv::customization {
namespace {

constexpr LONG kInvalidParameter = 5100;
constexpr UINT kEmptyNameMessage = 358;
constexpr LONG kGeneralError = 1002;
constexpr UINT kExistsMessage = 359;
constexpr LONG kNotFound = 1850;
constexpr UINT kNotFoundMessage = 357;

// A user and a field may share a name: "Status" gives "Status:0" and "Status:1", two separate
// entries. The type's digits hold no colon, so the last colon splits the key even when the name
// has one.
std::u16string KeyOf(const CBstr& name, LONG type) { return name.Str() + u":" + DecimalText(type); }

HRESULT Missing(const CBstr& name) { return Global::MakeFormatQvError(kNotFound, kNotFoundMessage, name.c_str(), nullptr); }

}  // namespace

// The reference in `object` keeps the new item alive; `condition` is a plain pointer to the same
// item and is valid only while some reference remains. The texts are stored directly, not through
// put_ConditionText, which would flag the item as updated.
HRESULT CCustomizationMailCondition::Make(std::shared_ptr<NamedContext> context, LONG type, std::u16string name,
                                          std::u16string text, CComPtr<IDispatch>& object,
                                          CCustomizationMailCondition*& condition) {
  CComObject<CCustomizationMailCondition>* made = nullptr;
  const HRESULT hr = CComObject<CCustomizationMailCondition>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  object = static_cast<IDispatchImpl<ICustomizationMailCondition>*>(made);
  made->context_ = std::move(context);
  made->type_ = type;
  made->texts_[kName] = std::move(name);
  made->texts_[kCondition] = std::move(text);
  condition = made;
  return S_OK;
}

// Takes no lock itself, since GetChanges already holds it. The "@" put before a field's name is
// what LoadRows strips again: type 1 and "Status" travel as "@Status".
void CCustomizationMailCondition::WriteChange(CFrec& record) const {
  record.Add(u"MC_USER", type_ == kFieldMailCondition ? u"@" + texts_[kName] : texts_[kName]);
  record.Add(u"MC_CONDITION", texts_[kCondition]);
  if (deleted_) record.Add(u"Deleted", u"Y");
}

HRESULT CCustomizationMailCondition::put_ConditionText(BSTR newVal) {
  const std::lock_guard guard(context_->lock);
  texts_[kCondition] = CBstr(newVal).Str();
  // Set even when the new text equals the old one, so such a condition is marked updated too.
  updated_ = true;
  return S_OK;
}

HRESULT CCustomizationMailCondition::put_Updated(VARIANT_BOOL newVal) {
  const std::lock_guard guard(context_->lock);
  // VARIANT_TRUE is -1, so the test is against VARIANT_FALSE and any nonzero value counts as true.
  updated_ = newVal != VARIANT_FALSE;
  return S_OK;
}

HRESULT CCustomizationMailCondition::put_Deleted(VARIANT_BOOL newVal) {
  const std::lock_guard guard(context_->lock);
  MarkDeleted(newVal != VARIANT_FALSE);
  return S_OK;
}

HRESULT CCustomizationMailCondition::get_ConditionType(LONG* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(context_->lock);
  *pVal = type_;
  return S_OK;
}

CCustomizationMailConditions::CCustomizationMailConditions()
    : CCustomizationSection(*FindSection(u"MailConditions")), context_(std::make_shared<NamedContext>()) {
  // A plain back pointer that owns nothing; the destructor has to reset it.
  context_->section = this;
}

// Items share ownership of the context and can outlive the collection while a client holds them,
// so the pointer must not be left aimed at a destroyed object.
CCustomizationMailConditions::~CCustomizationMailConditions() { context_->section = nullptr; }

std::shared_ptr<CCustomizationSection> CCustomizationMailConditions::MakeSection() {
  return MakeNamedSection<CCustomizationMailConditions>();
}

HRESULT CCustomizationMailConditions::QueryDispatch(IDispatch** object) {
  if (!object) return E_POINTER;
  *object = static_cast<IDispatchImpl<ICustomizationMailConditions>*>(this);
  (*object)->AddRef();
  return S_OK;
}

// Drops only the map's references. An item that a client still holds lives on, but its later edits
// no longer reach the change text.
void CCustomizationMailConditions::Clear() {
  const std::lock_guard guard(context_->lock);
  items_.Clear();
}

// Rows with the same name and type replace one another, the last one staying. If an item cannot be
// created, loading stops and the rows filed so far remain.
HRESULT CCustomizationMailConditions::LoadRows(SectionData& data) {
  const std::lock_guard guard(context_->lock);
  while (data.Next()) {
    CBstr name = data.Value(u"MC_USER");
    LONG type = kUserMailCondition;
    // The empty check comes first because the first character is read right after it.
    if (!name.IsEmpty() && name.View()[0] == u'@') {
      type = kFieldMailCondition;
      name = name.Mid(1);
    }
    CComPtr<IDispatch> object;
    CCustomizationMailCondition* condition = nullptr;
    const HRESULT hr =
        CCustomizationMailCondition::Make(context_, type, name.Str(), data.Value(u"MC_CONDITION").Str(), object, condition);
    if (FAILED(hr)) return hr;
    items_.File(KeyOf(name, type), object.get(), condition);
  }
  return S_OK;
}

HRESULT CCustomizationMailConditions::GetChanges(CBstr& changes) {
  const std::lock_guard guard(context_->lock);
  changes = items_.Changes([](const CCustomizationMailCondition& condition, CFrec& record) {
    condition.WriteChange(record);
  });
  return S_OK;
}

HRESULT CCustomizationMailConditions::IsChanged(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  const std::lock_guard guard(context_->lock);
  *changed = items_.AnyFlagged() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCustomizationMailConditions::get_Condition(BSTR Name, LONG ConditionType, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const CBstr name(Name);
  const std::lock_guard guard(context_->lock);
  return ObjectOut(items_.ObjectOf(KeyOf(name, ConditionType)), pVal, [&] { return Missing(name); });
}

HRESULT CCustomizationMailConditions::get_Conditions(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return NamedGuarded([&] {
    const std::lock_guard guard(context_->lock);
    return items_.List(pVal);
  });
}

// The search and the filing happen under one lock, so two threads adding the same key cannot both
// succeed. Letter case does not make a name new: with "Bob" present, "BOB" of the same type is
// refused, or restores "Bob" if that was marked deleted.
HRESULT CCustomizationMailConditions::AddCondition(BSTR Name, LONG ConditionType, BSTR ConditionText,
                                                   IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return NamedGuarded([&]() -> HRESULT {
    const CBstr name(Name);
    if (name.IsBlank()) return Global::MakeQvError(kInvalidParameter, kEmptyNameMessage, IID_NULL, IID_NULL);
    const std::u16string key = KeyOf(name, ConditionType);
    const std::lock_guard guard(context_->lock);
    if (CCustomizationMailCondition* existing = items_.Find(key)) {
      if (!existing->IsDeleted()) return Global::MakeQvError(kGeneralError, kExistsMessage, IID_NULL, IID_NULL);
      // Restored with the text it had.
      existing->MarkDeleted(false);
      return ObjectOut(items_.ObjectOf(key), pVal, [] { return E_FAIL; });
    }
    CComPtr<IDispatch> object;
    CCustomizationMailCondition* condition = nullptr;
    const HRESULT hr = CCustomizationMailCondition::Make(context_, ConditionType, name.Str(), CBstr(ConditionText).Str(),
                                                         object, condition);
    if (FAILED(hr)) return hr;
    condition->SetFlags(true, false, false, false);
    items_.File(key, object.get(), condition);
    return ObjectOut(object.get(), pVal, [] { return E_FAIL; });
  });
}

// The entry stays in the map so that GetChanges can still send its "Deleted" record. Lookups and
// the list therefore keep returning it, and a second removal succeeds as well.
HRESULT CCustomizationMailConditions::RemoveCondition(BSTR Name, LONG ConditionType) {
  return NamedGuarded([&]() -> HRESULT {
    const CBstr name(Name);
    const std::lock_guard guard(context_->lock);
    CCustomizationMailCondition* condition = items_.Find(KeyOf(name, ConditionType));
    if (!condition) return Missing(name);
    condition->MarkDeleted(true);
    return S_OK;
  });
}

HRESULT CCustomizationMailConditions::get_ConditionExist(BSTR Name, LONG ConditionType, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(context_->lock);
  *pVal = items_.Find(KeyOf(CBstr(Name), ConditionType)) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

}  // namespace qv::customization
