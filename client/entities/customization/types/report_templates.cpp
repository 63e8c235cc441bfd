/*
 * Holds the report project templates in a map keyed by category and name, and tracks local edits
 * to them. A load builds one object per row; later edits only set the updated, deleted and isNew
 * flags on these objects, and GetChanges turns the flagged ones into records. Removal marks a
 * template and leaves it in the map, so lookups must pass over deleted entries. Because name and
 * category form the key, changing either has to move the map entry along with the value. State is
 * guarded by the owner's lock.
 */
#include "client/entities/customization/types/report_templates.h"

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/entities/customization/section_data.h"

namespace qv::customization::types {
namespace {

HRESULT FailCode(LONG code) { return Global::MakeQvError(code, IID_NULL, IID_NULL); }

// An empty text is blank too, since the search finds nothing in it. Only the space character
// counts: a name made of one tab is not blank.
bool Blank(const CBstr& text) { return text.View().find_first_not_of(u' ') == std::u16string_view::npos; }

}  // namespace

// Empty pieces between commas are kept, but not one after a last comma: "a,,b" gives "a", "" and
// "b", while "a," gives only "a", because the rest is then empty and the loop ends. An empty text
// gives no pieces.
std::vector<CBstr> SplitFieldList(const CBstr& text) {
  std::vector<CBstr> pieces;
  std::u16string_view rest = text.View();
  while (!rest.empty()) {
    const auto comma = rest.find(u',');
    pieces.emplace_back(rest.substr(0, comma));
    // Without a further comma the substr above has already taken the whole rest.
    if (comma == std::u16string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return pieces;
}

void CReportTemplate::Init(std::weak_ptr<CCustomization> owner, const Values& values) {
  // The reference is weak, so a template held by a client does not keep the customization alive;
  // methods that need the owner must cope with its being gone.
  owner_ = std::move(owner);
  values_ = values;
}

void CReportTemplate::PutText(CBstr& member, const CBstr& text) {
  // The flag is only ever raised here. Putting the same text again does not mark the template, but
  // a change of letter case does, and putting the old text back does not take the mark away.
  if (!updated && member.Str() != text.Str()) updated = true;
  member = text;
}

// An unchanged template gives an empty text, so it adds nothing when GetChanges joins the records.
// A changed one is written with all the values below, not only those that differ.
CBstr CReportTemplate::ChangeRecord() const {
  if (!updated && !deleted && !isNew) return CBstr();
  CFrec record;
  record.Add(u"RPT_ID", Decimal(values_.id));
  record.Add(u"RPT_NAME", values_.name);
  record.Add(u"RPT_CATEGORY", values_.category);
  record.Add(u"RPT_TEMPLATE_TYPE", values_.templateType);
  record.Add(u"RPT_FILENAME", values_.fileName);
  record.Add(u"RPT_IS_DEFAULT", values_.isDefault ? u"Y" : u"N");
  record.Add(u"RPT_MODIFIED_BY", values_.modifiedBy);
  record.Add(u"RPT_FILE_LAST_MODIFIED", values_.lastModified);
  std::u16string fields;
  for (std::size_t i = 0; i < values_.fields.size(); ++i) {
    // The comma goes before each field but the first, so fields "A" and "B" become "A,B", the form
    // SplitFieldList reads.
    if (i) fields += u",";
    fields += values_.fields[i].Str();
  }
  record.Add(u"RPT_FIELD_LIST", fields);
  // The flags are independent and several can be written at once: a template added and then
  // renamed carries both Updated and New.
  if (deleted) record.Add(u"Deleted", u"Y");
  if (updated) record.Add(u"Updated", u"Y");
  if (isNew) record.Add(u"New", u"Y");
  return record.WriteText();
}

HRESULT CReportTemplate::get_ID(LONG* pVal) {
  return Guarded([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    const OwnerLock lock(owner_);
    *pVal = values_.id;
    return S_OK;
  });
}

HRESULT CReportTemplate::get_Name(BSTR* pVal) {
  return Guarded([&]() -> HRESULT {
    const OwnerLock lock(owner_);
    return CopyText(values_.name, pVal);
  });
}

HRESULT CReportTemplate::put_Name(BSTR newVal) {
  try {
    const OwnerLock lock(owner_);
    // The section is reached through the owner the lock holds; with the customization gone this is
    // null and the call fails.
    const auto templates = CReportTemplates::Of(lock.Owner());
    if (!templates) return E_FAIL;
    const CBstr name(newVal, true);
    // The map entry is moved before the name changes, because RenameLocked finds it by the old
    // name. If the new name clashes, both the entry and the name stay as they were.
    const HRESULT hr = templates->RenameLocked(*this, values_.name, values_.category, name);
    if (FAILED(hr)) return hr;
    PutText(values_.name, name);
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CReportTemplate::get_TemplateCategory(BSTR* pVal) {
  return Guarded([&]() -> HRESULT {
    const OwnerLock lock(owner_);
    return CopyText(values_.category, pVal);
  });
}

HRESULT CReportTemplate::get_FileName(BSTR* pVal) {
  return Guarded([&]() -> HRESULT {
    const OwnerLock lock(owner_);
    return CopyText(values_.fileName, pVal);
  });
}

HRESULT CReportTemplate::put_FileName(BSTR newVal) {
  return Guarded([&]() -> HRESULT {
    const OwnerLock lock(owner_);
    PutText(values_.fileName, CBstr(newVal, true));
    return S_OK;
  });
}

HRESULT CReportTemplate::get_ModifiedBy(BSTR* pVal) {
  return Guarded([&]() -> HRESULT {
    const OwnerLock lock(owner_);
    return CopyText(values_.modifiedBy, pVal);
  });
}

HRESULT CReportTemplate::get_IsDefault(VARIANT_BOOL* pVal) {
  return Guarded([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    const OwnerLock lock(owner_);
    *pVal = values_.isDefault ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CReportTemplate::put_IsDefault(VARIANT_BOOL newVal) {
  return Guarded([&]() -> HRESULT {
    const OwnerLock lock(owner_);
    values_.isDefault = newVal != VARIANT_FALSE;
    // Unlike PutText, this marks the template even when the value put is the one it had.
    updated = true;
    return S_OK;
  });
}

HRESULT CReportTemplate::get_Fields(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const OwnerLock lock(owner_);
    // The client gets a list built from the fields, not the stored vector; to change the fields it
    // has to put a list back.
    return MakeTextList(values_.fields, pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CReportTemplate::put_Fields(IList* newVal) {
  try {
    std::vector<CBstr> fields;
    // The caller's list is read into a local vector before the lock is taken, so calls into a
    // foreign object do not run under it and a failed read leaves the old fields in place.
    const HRESULT hr = ReadTextList(newVal, fields);
    if (FAILED(hr)) return hr;
    const OwnerLock lock(owner_);
    values_.fields = std::move(fields);
    // A null list is told apart from an empty one by this flag.
    values_.hasFields = newVal != nullptr;
    updated = true;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CReportTemplate::get_LastModified(BSTR* pVal) {
  return Guarded([&]() -> HRESULT {
    const OwnerLock lock(owner_);
    return CopyText(values_.lastModified, pVal);
  });
}

HRESULT CReportTemplate::put_LastModified(BSTR newVal) {
  return Guarded([&]() -> HRESULT {
    const OwnerLock lock(owner_);
    PutText(values_.lastModified, CBstr(newVal, true));
    return S_OK;
  });
}

HRESULT CReportTemplate::get_TemplateType(BSTR* pVal) {
  return Guarded([&]() -> HRESULT {
    const OwnerLock lock(owner_);
    return CopyText(values_.templateType, pVal);
  });
}

HRESULT CReportTemplate::put_TemplateType(BSTR newVal) {
  return Guarded([&]() -> HRESULT {
    const OwnerLock lock(owner_);
    PutText(values_.templateType, CBstr(newVal, true));
    return S_OK;
  });
}

HRESULT CReportTemplate::get_IsTemplate(VARIANT_BOOL* pVal) {
  return Guarded([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    const OwnerLock lock(owner_);
    *pVal = values_.isTemplate ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

// Asks the server rather than local state. The result is set to VARIANT_FALSE first, so every
// failure after that leaves the answer "not removable".
HRESULT CReportTemplate::get_IsRemovable(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  try {
    LONG id = 0;
    std::shared_ptr<CCustomization> owner;
    {
      // The block limits the lock to copying the id and the owner, so this method does not hold it
      // while it waits for the server. The shared pointer keeps the customization alive during the
      // call.
      const OwnerLock lock(owner_);
      id = values_.id;
      owner = lock.Owner();
    }
    if (!owner) return E_FAIL;
    CFrec request;
    request.Add(u"ID", Decimal(id));
    CBstr answer;
    const HRESULT hr = owner->ServerCall(CBstr(u"IsRemovableReportProjectTemplate"), request.WriteText(), answer);
    if (FAILED(hr)) return hr;
    CFrec read;
    if (!read.TrySetText(answer) || read.ReadRecord() == -1) return E_FAIL;
    *pVal = IsYes(read.Get(u"REMOVABLE")) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

CReportTemplates::CReportTemplates() : CCustomizationSection(*FindSection(u"ReportProjectTemplates")) {}

// Gives null both without a customization and when the section's object is of another class, so
// callers have one check to make.
std::shared_ptr<CReportTemplates> CReportTemplates::Of(const std::shared_ptr<CCustomization>& owner) {
  if (!owner) return nullptr;
  return std::dynamic_pointer_cast<CReportTemplates>(owner->SectionObject(u"ReportProjectTemplates"));
}

// The category comes first: name "Sales" in category "Graph" gives "Graph$$$Sales". Every lookup
// and insert must build its key here, or entries will not be found again.
std::u16string CReportTemplates::KeyOf(const CBstr& name, const CBstr& category) {
  return category.Str() + u"$$$" + name.Str();
}

// Treats a deleted template as absent. The result points into the map, so it holds only under the
// lock and until that entry is erased. AddReportProjectTemplate searches the map itself because it
// has to see deleted entries.
Ref<CReportTemplate>* CReportTemplates::FindLive(const CBstr& name, const CBstr& category) {
  const auto found = templates_.find(KeyOf(name, category));
  if (found == templates_.end() || found->second->deleted) return nullptr;
  return &found->second;
}

HRESULT CReportTemplates::LoadFromSection(const CBstr& text) {
  try {
    const OwnerLock lock(Owner());
    CFrec section;
    // A text refused here leaves the digest and the templates as they were.
    if (text.IsEmpty() || !section.TrySetText(text) || section.ReadRecord() != 1) {
      return FailCode(QvAPI_REPORT_PROJECT_TEMPLATE_LOAD_FAILED);
    }
    SetDigest(section.Get(u"DIGEST"));
    SectionData data(section.Get(u"DATA"), HeaderConvention::kNamed);
    if (!data.HasHeader()) return S_OK;
    // The change flags live in the templates, so replacing the templates also drops updates,
    // removals and additions not yet collected.
    templates_.clear();
    while (data.Next()) {
      CReportTemplate::Values values;
      values.name = data.Value(u"RPT_NAME");
      values.category = data.Value(u"RPT_CATEGORY");
      values.isTemplate = IsYes(data.Value(u"IS_TEMPLATE"));
      values.id = ParseLong(data.Value(u"RPT_ID"));
      values.fileName = data.Value(u"RPT_FILENAME");
      values.templateType = data.Value(u"RPT_TEMPLATE_TYPE");
      values.modifiedBy = data.Value(u"RPT_MODIFIED_BY");
      values.lastModified = data.Value(u"RPT_FILE_LAST_MODIFIED");
      values.isDefault = IsYes(data.Value(u"RPT_IS_DEFAULT"));
      values.fields = SplitFieldList(data.Value(u"RPT_FIELD_LIST"));
      // Set for each loaded row, even when its field list is empty.
      values.hasFields = true;
      Ref<CReportTemplate> made;
      if (const HRESULT hr = MakeRef(made); FAILED(hr)) return hr;
      // The object gets its values before it enters the map, and its flags stay untouched, so
      // loading does not count as a change.
      made->Init(Owner(), values);
      // A later template of an equal key replaces the earlier one.
      templates_[KeyOf(values.name, values.category)] = made;
    }
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// Joins the records in map order. Collecting does not reset the flags, so a second call without
// edits gives the same text.
HRESULT CReportTemplates::GetChanges(CBstr& changes) {
  return Guarded([&]() -> HRESULT {
    changes = CBstr();
    const OwnerLock lock(Owner());
    std::u16string text;
    for (const auto& [key, entry] : templates_) text += entry->ChangeRecord().Str();
    changes = CBstr(std::move(text));
    return S_OK;
  });
}

HRESULT CReportTemplates::IsChanged(VARIANT_BOOL* changed) {
  return Guarded([&]() -> HRESULT {
    if (!changed) return E_POINTER;
    const OwnerLock lock(Owner());
    *changed = VARIANT_FALSE;
    for (const auto& [key, entry] : templates_) {
      // These are the flags ChangeRecord tests, so the answer agrees with whether GetChanges has
      // anything to write. A new flag must be added in both places.
      if (entry->updated || entry->deleted || entry->isNew) {
        *changed = VARIANT_TRUE;
        break;
      }
    }
    return S_OK;
  });
}

HRESULT CReportTemplates::QueryDispatch(IDispatch** object) {
  if (!object) return E_POINTER;
  return static_cast<ICustomizationReportProjectTemplates*>(this)->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
}

HRESULT CReportTemplates::AddReportProjectTemplate(BSTR Name, BSTR Category, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const OwnerLock lock(Owner());
    const CBstr name(Name, true);
    const CBstr category(Category, true);
    if (Blank(name) || Blank(category)) return FailCode(QvAPI_REPORT_PROJECT_TEMPLATE_ILLEGAL_NAME);
    // Searches the map directly, since a deleted entry still occupies the key. Adding its name
    // again revives the same object with its old values and does not mark it new: removing and
    // then adding an otherwise unchanged template leaves no change to write.
    const auto found = templates_.find(KeyOf(name, category));
    if (found != templates_.end()) {
      if (!found->second->deleted) return FailCode(QvAPI_REPORT_PROJECT_TEMPLATE_DUPLICATE);
      found->second->deleted = false;
      *pVal = found->second.Dispatch().Detach();
      return S_OK;
    }
    CReportTemplate::Values values;
    values.name = name;
    values.category = category;
    Ref<CReportTemplate> made;
    if (const HRESULT hr = MakeRef(made); FAILED(hr)) return hr;
    made->Init(Owner(), values);
    // Marked new before it is shared, so a template the client leaves untouched is still written
    // by GetChanges.
    made->isNew = true;
    templates_.emplace(KeyOf(name, category), made);
    *pVal = made.Dispatch().Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CReportTemplates::RemoveReportProjectTemplate(BSTR Name, BSTR Category) {
  try {
    const OwnerLock lock(Owner());
    Ref<CReportTemplate>* found = FindLive(CBstr(Name, true), CBstr(Category, true));
    if (!found) return FailCode(QvAPI_REPORT_PROJECT_TEMPLATE_NOT_FOUND);
    // Entries loaded with IS_TEMPLATE set cannot be removed. Those made by
    // AddReportProjectTemplate do not get that flag from it.
    if ((*found)->Current().isTemplate) return FailCode(QvAPI_REPORT_PROJECT_TEMPLATE_IS_TEMPLATE);
    (*found)->deleted = true;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CReportTemplates::GetReportProjectTemplate(BSTR Name, BSTR Category, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const OwnerLock lock(Owner());
    Ref<CReportTemplate>* found = FindLive(CBstr(Name, true), CBstr(Category, true));
    if (!found) return FailCode(QvAPI_REPORT_PROJECT_TEMPLATE_NOT_FOUND);
    *pVal = found->Dispatch().Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CReportTemplates::get_ReportProjectTemplates(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const OwnerLock lock(Owner());
    std::vector<CComPtr<IDispatch>> objects;
    for (const auto& [key, entry] : templates_) {
      // Removed templates stay in the map until a load replaces it, so they are filtered out here.
      if (!entry->deleted) objects.push_back(entry.Dispatch());
    }
    return MakeObjectList(objects, pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CReportTemplates::IsReportProjectTemplateExist(BSTR Name, BSTR Category, VARIANT_BOOL* pVal) {
  return Guarded([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    const OwnerLock lock(Owner());
    *pVal = FindLive(CBstr(Name, true), CBstr(Category, true)) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

// Moves the map entry from the old name to the new one within the same category. The caller holds
// the lock and changes the template's own name afterwards.
HRESULT CReportTemplates::RenameLocked(const CReportTemplate& which, const CBstr& name, const CBstr& category,
                                       const CBstr& newName) {
  // The template itself under its new name in other letter case is no clash.
  if (Ref<CReportTemplate>* other = FindLive(newName, category); other && other->get() != &which) {
    return FailCode(QvAPI_REPORT_PROJECT_TEMPLATE_DUPLICATE);
  }
  const auto current = templates_.find(KeyOf(name, category));
  if (current == templates_.end()) return FailCode(QvAPI_REPORT_PROJECT_TEMPLATE_NOT_FOUND);
  // This copy keeps the template alive across the erase. Erasing comes first because the two keys
  // can be equal but for letter case; inserting first would then hit the old entry, and the erase
  // would remove the template.
  const Ref<CReportTemplate> moved = current->second;
  templates_.erase(current);
  templates_[KeyOf(newName, category)] = moved;
  return S_OK;
}

// Moves the template to another category under the same name, with the same clash test as a
// rename.
HRESULT CReportTemplates::SetCategoryLocked(CReportTemplate& which, const CBstr& category) {
  return Guarded([&]() -> HRESULT {
    const CBstr name = which.Current().name;
    if (Ref<CReportTemplate>* other = FindLive(name, category); other && other->get() != &which) {
      return FailCode(QvAPI_REPORT_PROJECT_TEMPLATE_DUPLICATE);
    }
    const auto current = templates_.find(KeyOf(name, which.Current().category));
    // The entry is moved only if it is this very object. A template that is not in the map, or
    // whose key now belongs to another object, just gets its category changed.
    if (current != templates_.end() && current->second.get() == &which) {
      const Ref<CReportTemplate> moved = current->second;
      templates_.erase(current);
      templates_[KeyOf(name, category)] = moved;
    }
    // Done last, because the lookup above needs the old category. PutText also marks the template
    // updated if the category differs.
    which.PutText(which.Mutable().category, category);
    return S_OK;
  });
}

}  // namespace qv::customization::types
