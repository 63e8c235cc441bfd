/*
 * Keeps KPI types in a name-keyed collection: rows load unflagged, client calls set flags, and
 * GetChanges writes the flagged types out. Template types refuse new names, texts and values, and
 * RemoveKPIType refuses a type that the server reports as used by a KPI. One recursive lock, held
 * in the context shared by collection and types, guards the data; it is let go before the server
 * or the breakdown types maker is called. SetBreakdownTypesMaker must have run before breakdown
 * types can be handed out.
 */
#include "client/entities/customization/named_collections/kpi_types.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/entities/customization/customization_server.h"
#include "client/entities/customization/named_collections/named_section.h"
#include "platform/text/utf.h"

namespace qv::customization {
namespace {

constexpr LONG kNotFound = 9201;
constexpr LONG kDuplicateName = 9202;
constexpr LONG kCannotLoad = 9203;
constexpr LONG kEmptyName = 9204;
constexpr LONG kNegativeTolerance = 9205;
constexpr LONG kReferenced = 9206;
constexpr LONG kTemplate = 9207;

TemporaryIds& NewTypeIds() {
  static TemporaryIds ids;
  return ids;
}

std::atomic<BreakdownTypesMaker> breakdownTypesMaker{nullptr};

HRESULT Refuse(LONG code) { return Global::MakeQvError(code, IID_NULL, IID_NULL); }

// Indexed by CCustomizationKPIType::Field, so the order must be that of the enum. The assertion
// below checks only the number of keys: two swapped lines would still build, and loading and
// saving would both use the wrong column for those fields.
constexpr std::u16string_view kKeys[] = {
    u"KPIT_NAME",
    u"KPIT_ENTITY_TYPE",
    u"KPIT_MEASUREMENT_TYPE",
    u"KPIT_DESCRIPTION",
    u"KPIT_NUM_FUNCTION_NAME",
    u"KPIT_NUM_FUNCTION_FIELD",
    u"KPIT_NUM_FILTER",
    u"KPIT_NUM_TRANSITION_FIELD",
    u"KPIT_NUM_TRANSITION_FROM",
    u"KPIT_NUM_TRANSITION_TO",
    u"KPIT_NUM_TRANSITION_PERIOD",
    u"KPIT_DEN_FUNCTION_NAME",
    u"KPIT_DEN_FUNCTION_FIELD",
    u"KPIT_DEN_FILTER",
    u"KPIT_DEN_TRANSITION_FIELD",
    u"KPIT_DEN_TRANSITION_FROM",
    u"KPIT_DEN_TRANSITION_TO",
    u"KPIT_DEN_TRANSITION_PERIOD",
};
static_assert(std::size(kKeys) == CCustomizationKPIType::kFieldCount);

// A decimal text, whole or not; anything else reads as 0.
double ToleranceOf(const CBstr& text) {
  try {
    std::size_t used = 0;
    const std::string digits = qv::text::Utf16ToUtf8(text.View());
    const double value = std::stod(digits, &used);
    // std::stod also accepts "inf" and "nan"; those become 0 here, as WriteChange later rounds the
    // tolerance to a whole number, which neither of them has.
    return std::isfinite(value) ? value : 0.0;
  } catch (const std::exception&) {
    return 0.0;
  }
}

}  // namespace

void SetBreakdownTypesMaker(BreakdownTypesMaker maker) { breakdownTypesMaker.store(maker); }

std::u16string_view CCustomizationKPIType::KeyOf(Field field) { return kKeys[field]; }

HRESULT CCustomizationKPIType::Make(std::shared_ptr<NamedContext> context, CComPtr<IDispatch>& object,
                                    CCustomizationKPIType*& type) {
  CComObject<CCustomizationKPIType>* made = nullptr;
  const HRESULT hr = CComObject<CCustomizationKPIType>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  object = static_cast<IDispatchImpl<ICustomizationKPIType>*>(made);
  made->context_ = std::move(context);
  type = made;
  return S_OK;
}

// Writes all values of the type, changed or not, and relies on GetChanges for the lock. A
// tolerance of 2.5 goes out as "3" and one of 2.4 as "2".
void CCustomizationKPIType::WriteChange(CFrec& record) const {
  record.Add(u"KPIT_ID", DecimalText(id_));
  record.Add(u"KPIT_DEFAULT_TARGET_VALUE", DecimalText(target_));
  // This list is kept by hand: a new Field missing here would be loaded but not sent, and the
  // assertion on kKeys would not notice.
  for (const Field field : {kDenFilter, kDenFunctionName, kDenFunctionField, kDenTransitionField, kDenTransitionFrom,
                            kDenTransitionTo, kDenTransitionPeriod, kDescription, kEntityType, kMeasurementType, kName,
                            kNumFilter, kNumFunctionName, kNumFunctionField, kNumTransitionField, kNumTransitionFrom,
                            kNumTransitionTo, kNumTransitionPeriod}) {
    record.Add(KeyOf(field), texts_[field]);
  }
  record.Add(u"KPIT_TREND_GROWS", higher_ ? u"Y" : u"N");
  // The server keeps whole tolerances: the nearest one, not a cut.
  record.Add(u"KPIT_DEFAULT_TOLERANCE", DecimalText(std::llround(tolerance_)));
  AppendFlags(record);
}

HRESULT CCustomizationKPIType::Put(Field field, BSTR text) {
  return NamedGuarded([&]() -> HRESULT {
    const std::lock_guard guard(context_->lock);
    if (template_) return Refuse(kTemplate);
    texts_[field] = CBstr(text).Str();
    updated_ = true;
    return S_OK;
  });
}

HRESULT CCustomizationKPIType::put_Name(BSTR newVal) {
  return NamedGuarded([&]() -> HRESULT {
    const std::lock_guard guard(context_->lock);
    if (template_) return Refuse(kTemplate);
    // Rename locks the same mutex again, which a recursive one allows; holding it from the
    // template check onward keeps both steps together.
    return Rename(kName, newVal);
  });
}

HRESULT CCustomizationKPIType::get_DefaultTargetValue(LONG* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(context_->lock);
  *pVal = target_;
  return S_OK;
}

HRESULT CCustomizationKPIType::put_DefaultTargetValue(LONG newVal) {
  const std::lock_guard guard(context_->lock);
  if (template_) return Refuse(kTemplate);
  target_ = newVal;
  updated_ = true;
  return S_OK;
}

HRESULT CCustomizationKPIType::put_KPIBetterWhenHigher(VARIANT_BOOL newVal) {
  const std::lock_guard guard(context_->lock);
  if (template_) return Refuse(kTemplate);
  higher_ = newVal != VARIANT_FALSE;
  updated_ = true;
  return S_OK;
}

// VARIANT_FALSE takes back a deletion, but the type stays flagged updated and so still counts as a
// change.
HRESULT CCustomizationKPIType::put_Deleted(VARIANT_BOOL newVal) {
  const std::lock_guard guard(context_->lock);
  MarkDeleted(newVal != VARIANT_FALSE);
  return S_OK;
}

HRESULT CCustomizationKPIType::get_ID(LONG* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(context_->lock);
  *pVal = id_;
  return S_OK;
}

HRESULT CCustomizationKPIType::get_DefaultTolerance(double* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(context_->lock);
  *pVal = tolerance_;
  return S_OK;
}

HRESULT CCustomizationKPIType::put_DefaultTolerance(double newVal) {
  const std::lock_guard guard(context_->lock);
  if (template_) return Refuse(kTemplate);
  // Written as a negation so that NaN is refused too, since NaN >= 0.0 is false. Zero is accepted;
  // -0.5 answers 9205.
  if (!(newVal >= 0.0)) return Refuse(kNegativeTolerance);
  tolerance_ = newVal;
  updated_ = true;
  return S_OK;
}

HRESULT CCustomizationKPIType::get_BreakdownTypes(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return NamedGuarded([&]() -> HRESULT {
    const BreakdownTypesMaker maker = breakdownTypesMaker.load();
    if (!maker) return Global::MakeFormatQvError(5200, 266u, u"Breakdown Types", nullptr);
    // The shared pointer keeps the customization alive once the lock is gone; it stays null when
    // the collection no longer exists. The maker then runs unlocked and gets whichever of the two
    // was found.
    std::shared_ptr<CCustomization> owner;
    {
      const std::lock_guard guard(context_->lock);
      if (context_->section) owner = context_->section->Owner();
    }
    return maker(static_cast<IDispatchImpl<ICustomizationKPIType>*>(this), owner, pVal);
  });
}

// Asks the server whether a KPI uses this type. The server object and the request are prepared
// under the lock and the call is made after its release, so a slow answer does not block other
// users of the collection. `referenced` is false on each failure path, so callers must look at the
// result first.
HRESULT CCustomizationKPIType::AskReferenced(bool& referenced) {
  referenced = false;
  std::unique_ptr<ICustomizationServer> server;
  CFrec request;
  {
    const std::lock_guard guard(context_->lock);
    // With the collection destroyed, section is null and so is the cast, and the call goes through
    // a server built on an empty link.
    auto* types = dynamic_cast<CCustomizationKPITypes*>(context_->section);
    server = types ? types->MakeServer() : MakeLinkServer(CRemApiLinkXPtr());
    request.Add(u"KPIT_ID", DecimalText(id_));
  }
  CBstr answer;
  const HRESULT hr = server->Call(CBstr(u"IsKPITypeReferencedByAKpi"), request.WriteText(), answer);
  if (FAILED(hr)) return hr;
  CFrec record;
  if (!record.TrySetText(answer)) return E_OUTOFMEMORY;
  const int read = record.ReadRecord();
  if (read < 0) return E_FAIL;
  // Only a read result of 1 with a value beginning with Y counts; a result of 0 means not
  // referenced and is no error.
  referenced = read == 1 && BeginsWithYes(record.Get(u"KPI_TYPE_REFERENCED").View());
  return S_OK;
}

HRESULT CCustomizationKPIType::get_IsReferenced(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  return NamedGuarded([&]() -> HRESULT {
    bool referenced = false;
    const HRESULT hr = AskReferenced(referenced);
    *pVal = referenced ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  });
}

// The context gets two ways to reach the collection: owner takes renames, section lets a type find
// its server and the owning customization. They are plain pointers, so the destructor must clear
// them for types that outlive the collection.
CCustomizationKPITypes::CCustomizationKPITypes()
    : CCustomizationSection(*FindSection(u"KPITypes")), context_(std::make_shared<NamedContext>()) {
  context_->owner = this;
  context_->section = this;
}

CCustomizationKPITypes::~CCustomizationKPITypes() {
  context_->owner = nullptr;
  context_->section = nullptr;
}

std::shared_ptr<CCustomizationSection> CCustomizationKPITypes::MakeSection() {
  return MakeNamedSection<CCustomizationKPITypes>();
}

// An empty maker brings back the server made from the section's link.
void CCustomizationKPITypes::SetServerMaker(ServerMaker maker) {
  const std::lock_guard guard(context_->lock);
  serverMaker_ = std::move(maker);
}

std::unique_ptr<ICustomizationServer> CCustomizationKPITypes::MakeServer() {
  const std::lock_guard guard(context_->lock);
  return serverMaker_ ? serverMaker_(Link()) : MakeLinkServer(Link());
}

HRESULT CCustomizationKPITypes::QueryDispatch(IDispatch** object) {
  if (!object) return E_POINTER;
  *object = static_cast<IDispatchImpl<ICustomizationKPITypes2>*>(this);
  (*object)->AddRef();
  return S_OK;
}

void CCustomizationKPITypes::Clear() {
  const std::lock_guard guard(context_->lock);
  items_.Clear();
}

HRESULT CCustomizationKPITypes::LoadFromSection(const CBstr& text) {
  const std::lock_guard guard(context_->lock);
  // A text with no record drops the types of an earlier load and answers 9203, without reaching
  // the base class.
  if (!HoldsRecord(text)) {
    Clear();
    return Refuse(kCannotLoad);
  }
  return CCustomizationSection::LoadFromSection(text);
}

HRESULT CCustomizationKPITypes::LoadRows(SectionData& data) {
  while (data.Next()) {
    CComPtr<IDispatch> object;
    CCustomizationKPIType* type = nullptr;
    const HRESULT hr = CCustomizationKPIType::Make(context_, object, type);
    if (FAILED(hr)) return hr;
    for (std::size_t field = 0; field < CCustomizationKPIType::kFieldCount; ++field) {
      type->SetText(field, data.Value(CCustomizationKPIType::KeyOf(static_cast<CCustomizationKPIType::Field>(field))).Str());
    }
    type->SetId(NumberOf(data.Value(u"KPIT_ID")));
    type->SetTarget(NumberOf(data.Value(u"KPIT_DEFAULT_TARGET_VALUE")));
    type->SetBetterWhenHigher(BeginsWithYes(data.Value(u"KPIT_TREND_GROWS").View()));
    type->SetTolerance(ToleranceOf(data.Value(u"KPIT_DEFAULT_TOLERANCE")));
    // The template mark is the one flag a row can set; types made by AddKPIType are not templates.
    type->SetFlags(false, false, false, BeginsWithYes(data.Value(u"IS_TEMPLATE").View()));
    items_.File(type->Text(CCustomizationKPIType::kName), object.get(), type);
  }
  return S_OK;
}

HRESULT CCustomizationKPITypes::GetChanges(CBstr& changes) {
  const std::lock_guard guard(context_->lock);
  changes = items_.Changes([](const CCustomizationKPIType& type, CFrec& record) { type.WriteChange(record); });
  return S_OK;
}

HRESULT CCustomizationKPITypes::IsChanged(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  const std::lock_guard guard(context_->lock);
  *changed = items_.AnyFlagged() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Needs the lock held by its caller, CFlaggedRecord::Rename.
HRESULT CCustomizationKPITypes::RenameItem(const std::u16string& current, const std::u16string& wanted) {
  return items_.Rename(current, wanted, [] { return Refuse(kDuplicateName); });
}

HRESULT CCustomizationKPITypes::get_KPIType(BSTR Name, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const std::lock_guard guard(context_->lock);
  return ObjectOut(items_.ObjectOf(CBstr(Name).View()), pVal, [] { return Refuse(kNotFound); });
}

HRESULT CCustomizationKPITypes::get_KPITypeByID(LONG ID, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const std::lock_guard guard(context_->lock);
  return ObjectOut(items_.ObjectById(ID), pVal, [] { return Refuse(kNotFound); });
}

HRESULT CCustomizationKPITypes::get_KPITypes(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return NamedGuarded([&] {
    const std::lock_guard guard(context_->lock);
    return items_.List(pVal);
  });
}

HRESULT CCustomizationKPITypes::AddKPIType(BSTR Name, BSTR measureType, BSTR EntityType, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return NamedGuarded([&]() -> HRESULT {
    const CBstr name(Name);
    if (name.IsBlank()) return Refuse(kEmptyName);
    const std::lock_guard guard(context_->lock);
    if (CCustomizationKPIType* existing = items_.Find(name.View())) {
      if (!existing->IsDeleted()) return Refuse(kDuplicateName);
      // Revival keeps the type's earlier texts and number; measureType and EntityType apply only
      // to a newly made type.
      existing->MarkDeleted(false);
      return ObjectOut(items_.ObjectOf(name.View()), pVal, [] { return E_FAIL; });
    }
    CComPtr<IDispatch> object;
    CCustomizationKPIType* type = nullptr;
    const HRESULT hr = CCustomizationKPIType::Make(context_, object, type);
    if (FAILED(hr)) return hr;
    type->SetText(CCustomizationKPIType::kName, name.Str());
    type->SetText(CCustomizationKPIType::kMeasurementType, CBstr(measureType).Str());
    type->SetText(CCustomizationKPIType::kEntityType, CBstr(EntityType).Str());
    // Numbers come from a counter of this kind's own: -1 for the first type added in the process,
    // then -2.
    type->SetId(NewTypeIds().Next());
    type->SetFlags(false, false, true, false);
    items_.File(name.Str(), object.get(), type);
    return ObjectOut(object.get(), pVal, [] { return E_FAIL; });
  });
}

HRESULT CCustomizationKPITypes::RemoveKPIType(BSTR Name) {
  return NamedGuarded([&]() -> HRESULT {
    CComPtr<IDispatch> object;
    CCustomizationKPIType* type = nullptr;
    {
      const std::lock_guard guard(context_->lock);
      type = items_.Find(CBstr(Name).View());
      if (!type) return Refuse(kNotFound);
      // This reference keeps the type alive while the lock is released for the server call; the
      // plain pointer `type` would not.
      object = items_.ObjectOf(CBstr(Name).View());
    }
    // The server is asked with the lock let go.
    bool referenced = false;
    HRESULT hr = type->AskReferenced(referenced);
    if (FAILED(hr)) return hr;
    if (referenced) return Refuse(kReferenced);
    const std::lock_guard guard(context_->lock);
    // Checked after the server's answer, so a template that is in use answers 9206, not 9207.
    if (type->IsTemplateItem()) return Refuse(kTemplate);
    // Marked, not erased, so that GetChanges can send the deletion and AddKPIType can revive the
    // type.
    type->MarkDeleted(true);
    return S_OK;
  });
}

// Works on the map alone: the type's own name text and updated flag are not set here, as put_Name
// would do.
HRESULT CCustomizationKPITypes::UpdateInternalKPITypeMap(BSTR oldName, BSTR NewName) {
  return NamedGuarded([&]() -> HRESULT {
    const std::lock_guard guard(context_->lock);
    const CBstr old(oldName);
    if (!items_.Find(old.View())) return Refuse(kNotFound);
    // The stored name is passed as the current key, since oldName may differ from it in letter
    // case. The callable answers S_OK where the one in RenameItem answers 9202.
    return items_.Rename(items_.Find(old.View())->Text(CCustomizationKPIType::kName), CBstr(NewName).Str(),
                         [] { return S_OK; });
  });
}

}  // namespace qv::customization
