/*
 * Keeps the modules as COM objects in a map by id and lets clients reach them through the
 * collection or one by one. LoadRows builds a new map from the server's rows and swaps it in. Text
 * gets work on a copy of a module's values taken under its lock; puts that store a value also set
 * the updated flag, from which IsChanged and GetChanges tell what to send. Group arguments are
 * resolved by the project's customization, found over a weak link to the section, so Make has to
 * attach the object before those calls can succeed.
 */
#include "client/entities/customization/permissions/modules.h"

#include <mutex>
#include <string>
#include <utility>

#include "client/core/errors/global_errors.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/permissions/group_list.h"
#include "client/core/permissions/permission_mask.h"
#include "client/core/project/customization_service.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/core/values/variant_list.h"
#include "client/entities/customization/permissions/project_customization.h"
#include "client/entities/customization/section_data.h"
#include "platform/automation/bstr.h"

namespace qv::customization {
namespace {

// Codes and messages go in pairs: 1002 with 217, 5100 with 365, 1480 with 427. 5000 is given
// without a message number.
constexpr LONG kGeneralError = 1002;
constexpr UINT kNotInValueSet = 217;
constexpr LONG kInvalidParam = 5100;
constexpr UINT kGroupNotFound = 365;
constexpr LONG kUnexpected = 5000;
constexpr LONG kNoSuchGroup = 1480;
constexpr UINT kNoSuchGroupMessage = 427;

// Widening char by char is enough, since to_string yields only ASCII digits and a minus sign: -12
// becomes u"-12".
std::u16string Decimal(LONG value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The result is a view into the caller's text and must not outlive it. Text of blanks alone gives
// an empty view.
std::u16string_view Trimmed(std::u16string_view text) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Lets MakeGroupList ask the customization for groups by id. It holds a plain reference, so the
// customization must outlive the lookup.
class GroupLookup final : public IUserGroupLookup {
 public:
  explicit GroupLookup(ICustomizationService& customization) : customization_(customization) {}
  HRESULT FindGroup(LONG groupId, IDispatch** group) override { return customization_.GroupById(groupId, group); }

 private:
  ICustomizationService& customization_;
};

// For the catch (...) blocks below: whatever was thrown becomes error 5000, so the exception goes
// no further than the method that caught it.
HRESULT FailCaught() { return Global::MakeQvError(kUnexpected, IID_NULL, IID_NULL); }

}  // namespace

// ---- one module ----------------------------------------------------------------

HRESULT CModule::Create(const Values& values, CComPtr<IModule>& module) {
  // As in ATL, a created object starts without a reference; the QueryInterface at the end takes
  // the first one, which the caller's pointer then owns. The values are set without the lock
  // because nobody else can know the object yet, and updated_ stays false, so a freshly loaded
  // module is no change.
  CComObject<CModule>* made = nullptr;
  const HRESULT hr = CComObject<CModule>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->values_ = values;
  return made->QueryInterface(IID_IModule, reinterpret_cast<void**>(&module));
}

// The whole set is copied in one hold of the lock, so the values belong together and the caller
// can go on without the lock.
CModule::Values CModule::Read() const {
  const std::lock_guard guard(lock_);
  return values_;
}

bool CModule::Updated() const {
  const std::lock_guard guard(lock_);
  return updated_;
}

HRESULT CModule::get_ID(LONG* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(lock_);
  *pVal = values_.id;
  return S_OK;
}

// The member pointer picks which text to set, so the four text puts share this one body. Text and
// flag change in the same hold of the lock.
HRESULT CModule::PutText(CBstr Values::*member, BSTR value) {
  const std::lock_guard guard(lock_);
  values_.*member = CBstr(qv::BstrView(value));
  updated_ = true;
  return S_OK;
}

HRESULT CModule::get_Name(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  // The copy lives until the statement ends, so TextOut works on it after the lock has been
  // released.
  return TextOut(Read().name, pVal);
}
HRESULT CModule::put_Name(BSTR newVal) { return PutText(&Values::name, newVal); }

HRESULT CModule::get_Description(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return TextOut(Read().description, pVal);
}
HRESULT CModule::put_Description(BSTR newVal) { return PutText(&Values::description, newVal); }

HRESULT CModule::get_GUID(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return TextOut(Read().guid, pVal);
}
HRESULT CModule::put_GUID(BSTR newVal) { return PutText(&Values::guid, newVal); }

// The mask as text, unlike the collection's get_Visible, which answers a number.
HRESULT CModule::get_Visible(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return TextOut(Read().visible, pVal);
}
HRESULT CModule::put_Visible(BSTR newVal) { return PutText(&Values::visible, newVal); }

HRESULT CModule::get_Updated(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = Updated() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CModule::put_Updated(VARIANT_BOOL newVal) {
  const std::lock_guard guard(lock_);
  // VARIANT_TRUE is -1, so a value such as 1 clears the flag, and GetChanges then passes the
  // module over.
  updated_ = newVal == VARIANT_TRUE;
  return S_OK;
}

HRESULT CModule::put_VisibleForGroup(LONG GroupId, VARIANT_BOOL newVal) {
  if (GroupId < 0) return Global::MakeQvError(kGeneralError, kNotInValueSet, IID_NULL, IID_NULL);
  // The module knows no groups; an id no mask can hold is none of the
  // project's, and would grow the mask to its digit.
  if (GroupId > kMaxMaskGroupId) return Global::MakeQvError(kNoSuchGroup, kNoSuchGroupMessage, IID_NULL, IID_NULL);
  const std::lock_guard guard(lock_);
  // Only the digit of this group is given. As above, 1 is not VARIANT_TRUE and takes the group
  // out. The flag is set even if the group already had this value.
  ModifyPermissionForGroupInMask(values_.visible, GroupId, newVal == VARIANT_TRUE ? u'1' : u'0');
  updated_ = true;
  return S_OK;
}

HRESULT CModule::put_NumericVisible(LONG newVal) {
  const std::lock_guard guard(lock_);
  // Leaving here keeps updated_ as it was, so putting an equal number does not turn the module
  // into a change.
  if (!PermissionMaskDiffersFromLong(newVal, values_.visible)) return S_OK;
  PermissionMaskFromLong(newVal, values_.visible);
  updated_ = true;
  return S_OK;
}

HRESULT CModule::get_Order(LONG* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(lock_);
  *pVal = values_.order;
  return S_OK;
}

// Marks the module too: a new order alone makes GetChanges write a record for it, though the order
// is not among the record's fields.
HRESULT CModule::put_Order(LONG newVal) {
  const std::lock_guard guard(lock_);
  values_.order = newVal;
  updated_ = true;
  return S_OK;
}

// ---- the collection's face ----------------------------------------------------

CComPtr<IModule> CCustomizationModulesObject::Find(LONG id) const {
  // The returned pointer holds its own reference, so the module stays alive even if Replace drops
  // it from the map meanwhile. An empty pointer means an unknown id, which the callers answer with
  // S_FALSE.
  const std::lock_guard guard(lock_);
  const auto found = modules_.find(id);
  return found == modules_.end() ? CComPtr<IModule>() : found->second;
}

// A copy of the map, each entry with its own reference: callers walk it and take the modules'
// locks while the collection's lock is free.
std::map<LONG, CComPtr<IModule>> CCustomizationModulesObject::All() const {
  const std::lock_guard guard(lock_);
  return modules_;
}

// A client still holding one of the old modules keeps a working object, but its puts no longer
// reach GetChanges, which walks the new map.
void CCustomizationModulesObject::Replace(std::map<LONG, CComPtr<IModule>> modules) {
  {
    const std::lock_guard guard(lock_);
    modules_.swap(modules);
  }
  // The old modules are let go here, with the lock let go.
}

HRESULT CCustomizationModulesObject::GetText(LONG id, CBstr CModule::Values::*member, BSTR* pVal) const {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const auto module = Find(id);
  if (!module) return S_FALSE;
  // The cast in Of relies on the map holding nothing but objects from CModule::Create, as LoadRows
  // fills it.
  return TextOut(CModule::Of(module.get()).Read().*member, pVal);
}

// member names the text to compare with, put the method that stores the new one; the two must
// belong to the same property.
HRESULT CCustomizationModulesObject::PutThrough(LONG id, BSTR value, CBstr CModule::Values::*member,
                                                HRESULT (CModule::*put)(BSTR)) {
  try {
    const auto module = Find(id);
    if (!module) return S_FALSE;
    const CBstr current = CModule::Of(module.get()).Read().*member;
    // With "Defects" stored, " defects " counts as equal and leaves the module unmarked, and so
    // does a change of letter case alone. Trimming serves the comparison only: "Bugs " is passed
    // on with its blank.
    if (qv::text::CompareNoCase(Trimmed(qv::BstrView(value)), current.View()) == 0) return S_OK;
    return (CModule::Of(module.get()).*put)(value);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationModulesObject::get_Name(LONG ModuleID, BSTR* pVal) {
  return GetText(ModuleID, &CModule::Values::name, pVal);
}
HRESULT CCustomizationModulesObject::put_Name(LONG ModuleID, BSTR newVal) {
  return PutThrough(ModuleID, newVal, &CModule::Values::name, &CModule::put_Name);
}
HRESULT CCustomizationModulesObject::get_GUID(LONG ModuleID, BSTR* pVal) {
  return GetText(ModuleID, &CModule::Values::guid, pVal);
}
HRESULT CCustomizationModulesObject::put_GUID(LONG ModuleID, BSTR newVal) {
  return PutThrough(ModuleID, newVal, &CModule::Values::guid, &CModule::put_GUID);
}
HRESULT CCustomizationModulesObject::get_Description(LONG ModuleID, BSTR* pVal) {
  return GetText(ModuleID, &CModule::Values::description, pVal);
}
HRESULT CCustomizationModulesObject::put_Description(LONG ModuleID, BSTR newVal) {
  return PutThrough(ModuleID, newVal, &CModule::Values::description, &CModule::put_Description);
}

HRESULT CCustomizationModulesObject::get_Visible(LONG ModuleID, LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  const auto module = Find(ModuleID);
  if (!module) return S_FALSE;
  *pVal = PermissionMaskToLong(CModule::Of(module.get()).Read().visible);
  return S_OK;
}

// No comparison here as in PutThrough, since put_NumericVisible makes its own.
HRESULT CCustomizationModulesObject::put_Visible(LONG ModuleID, LONG newVal) {
  const auto module = Find(ModuleID);
  return module ? module->put_NumericVisible(newVal) : S_FALSE;
}

// Clients may hold this object longer than the section lives. Once the section is gone, or if none
// was attached, the answer is the same 5100 as for an unknown group.
HRESULT CCustomizationModulesObject::Customization(std::shared_ptr<ICustomizationService>& customization) const {
  const auto section = section_.lock();
  if (!section) return Global::MakeQvError(kInvalidParam, kGroupNotFound, IID_NULL, IID_NULL);
  return ProjectCustomizationOf(*section, customization);
}

HRESULT CCustomizationModulesObject::GroupOf(const VARIANT& group, LONG* id) const {
  std::shared_ptr<ICustomizationService> customization;
  if (const HRESULT hr = Customization(customization); FAILED(hr)) return hr;
  // Whatever the reason for the failure, the caller sees 5100 with message 365; only a failure to
  // reach the customization keeps its own code.
  if (FAILED(ResolveGroupArgument(group, *customization, id))) {
    return Global::MakeQvError(kInvalidParam, kGroupNotFound, IID_NULL, IID_NULL);
  }
  return S_OK;
}

HRESULT CCustomizationModulesObject::get_IsVisibleForGroup(LONG ModuleID, VARIANT Group, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  try {
    const auto module = Find(ModuleID);
    // The module is looked up first, so an unknown module answers S_FALSE even if the group is
    // wrong as well.
    if (!module) return S_FALSE;
    LONG id = -1;
    if (const HRESULT hr = GroupOf(Group, &id); FAILED(hr)) return hr;
    *pVal = IsGroupInPermissionMask(CModule::Of(module.get()).Read().visible, id) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationModulesObject::put_IsVisibleForGroup(LONG ModuleID, VARIANT Group, VARIANT_BOOL newVal) {
  try {
    const auto module = Find(ModuleID);
    if (!module) return S_FALSE;
    LONG id = -1;
    if (const HRESULT hr = GroupOf(Group, &id); FAILED(hr)) return hr;
    // The module checks the range of the id itself: a negative one gives 1002, one above
    // kMaxMaskGroupId gives 1480.
    return module->put_VisibleForGroup(id, newVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationModulesObject::get_VisibleForGroups(LONG ModuleID, IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const auto module = Find(ModuleID);
    if (!module) return S_FALSE;
    std::shared_ptr<ICustomizationService> customization;
    if (const HRESULT hr = Customization(customization); FAILED(hr)) return hr;
    // The local shared_ptr keeps the customization alive for as long as the lookup refers to it.
    GroupLookup lookup(*customization);
    return MakeGroupList(CModule::Of(module.get()).Read().visible, lookup, pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationModulesObject::get_Modules(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    CComPtr<IList> list;
    HRESULT hr = CVariantList::CreateList(&list);
    if (FAILED(hr)) return hr;
    // The ids come out in ascending order, the map's own. On a failure the half-filled list is
    // released and the caller keeps the null set above.
    for (const auto& [id, module] : All()) {
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_I4;
      if (FAILED(hr = module->get_ID(&item.lVal)) || FAILED(hr = list->Add(item))) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// Hands out the collection's own module, not a copy: what a client puts on it shows in the
// collection and in GetChanges.
HRESULT CCustomizationModulesObject::get_Module(LONG ModuleID, IModule** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const auto module = Find(ModuleID);
  if (!module) return S_FALSE;
  return module->QueryInterface(IID_IModule, reinterpret_cast<void**>(pVal));
}

// ---- the section --------------------------------------------------------------

CCustomizationModules::CCustomizationModules() : CCustomizationSection(*FindSection(u"Modules")) {
  // object_ is a plain pointer kept alive by the reference in face_. It is set only when both
  // steps succeed, which is how Make can tell a usable section.
  CComObject<CCustomizationModulesObject>* made = nullptr;
  if (SUCCEEDED(CComObject<CCustomizationModulesObject>::CreateInstance(&made)) &&
      SUCCEEDED(made->QueryInterface(IID_ICustomizationModules3, reinterpret_cast<void**>(&face_)))) {
    object_ = made;
  }
}

// Attaching needs a shared_ptr to the section, which does not exist yet while the constructor
// runs. The object keeps only a weak link back, as the section already owns it through face_; two
// strong links would keep both alive forever.
std::shared_ptr<CCustomizationModules> CCustomizationModules::Make() {
  auto made = std::make_shared<CCustomizationModules>();
  if (!made->object_) return nullptr;
  made->object_->Attach(made);
  return made;
}

// The new modules are built aside and swapped in together, so clients do not see a half-read map.
// They start unmarked, and edits made on the old ones go with those.
HRESULT CCustomizationModules::LoadRows(SectionData& data) {
  if (!data.HasHeader()) return S_OK;
  std::map<LONG, CComPtr<IModule>> modules;
  HRESULT hr = S_OK;
  while (data.Next()) {
    CModule::Values values;
    values.id = StrToLong(data.Value(u"MD_ID").View());
    values.order = StrToLong(data.Value(u"MD_ORDER").View());
    values.visible = data.Value(u"MD_VISIBLE");
    values.name = data.Value(u"MD_NAME");
    values.guid = data.Value(u"MD_GUID");
    values.description = data.Value(u"MD_DESC");
    // A number met again keeps the first module.
    if (modules.count(values.id)) continue;
    CComPtr<IModule> module;
    if (FAILED(hr = CModule::Create(values, module))) break;
    modules.emplace(values.id, std::move(module));
  }
  object_->Replace(std::move(modules));
  return hr;
}

// The flags are left standing, so a second call gives the same records again. With modules 7 and 3
// updated, the text has two records, 3 before 7; with none updated it stays empty.
HRESULT CCustomizationModules::GetChanges(CBstr& changes) {
  changes = CBstr();
  CFrec text;
  bool any = false;
  for (const auto& [id, module] : object_->All()) {
    if (!CModule::Of(module.get()).Updated()) continue;
    const CModule::Values values = CModule::Of(module.get()).Read();
    text.Add(u"MD_ID", Decimal(values.id));
    text.Add(u"MD_NAME", values.name);
    text.Add(u"MD_GUID", values.guid);
    text.Add(u"MD_DESC", values.description);
    text.Add(u"MD_VISIBLE", values.visible);
    text.EndRecord();
    any = true;
  }
  if (any) changes = text.GetText();
  return S_OK;
}

HRESULT CCustomizationModules::IsChanged(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  *changed = VARIANT_FALSE;
  for (const auto& [id, module] : object_->All()) {
    if (CModule::Of(module.get()).Updated()) {
      *changed = VARIANT_TRUE;
      break;
    }
  }
  return S_OK;
}

HRESULT CCustomizationModules::QueryDispatch(IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return face_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
}

// Takes the customization from the caller and so does not need the section link that
// get_VisibleForGroups uses. An unknown module goes through MakeGroupList with an empty mask, and
// a failure there wins over S_FALSE.
HRESULT CCustomizationModules::ModuleGroups(LONG id, ICustomizationService& customization, IList** groups) {
  if (!groups) return E_POINTER;
  *groups = nullptr;
  const auto module = object_->Find(id);
  GroupLookup lookup(customization);
  const HRESULT hr = MakeGroupList(module ? CModule::Of(module.get()).Read().visible : CBstr(), lookup, groups);
  if (FAILED(hr)) return hr;
  return module ? S_OK : S_FALSE;
}

}  // namespace qv::customization
