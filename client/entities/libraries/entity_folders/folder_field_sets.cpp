/*
 * Reads the three sets of field names a folder tree uses and keeps them for later calls. Load
 * takes the lock twice, briefly: once to look for kept sets and once to store new ones, with the
 * metadata read in between. SystemFieldNames turns the first set into the text form for requests.
 */
#include "client/entities/libraries/entity_folders/folder_field_sets.h"

#include <vector>

#include "client/core/permissions/group_gates.h"
#include "client/core/errors/global_errors.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/entities/libraries/entity_folders/folder_kind.h"
#include "client/framework/fields/system_fields.h"

namespace qv::entity_folders {
namespace {

constexpr LONG kInvalidProjectData = 5010;

// The selection of the field metadata for one kind of set: one record per
// table (the folder code names one table).
CBstr Selection(const FolderKind& kind, int setKind) {
  CFrec record;
  // Kind 0 asks for the table's rows with SF_IS_SYSTEM "Y" and kind 1 for those with "N"; kind 2
  // adds neither column, so its record is empty.
  if (setKind != 2) {
    record.Add(u"SF_TABLE_NAME", kind.table);
    record.Add(u"SF_IS_SYSTEM", setKind == 0 ? u"Y" : u"N");
  }
  record.EndRecord();
  return record.GetText();
}

}  // namespace

HRESULT CFolderFieldSets::Load(const FolderKind& kind, const CRemApiLinkXPtr& link, Sets& sets) {
  {
    const std::lock_guard guard(lock_);
    if (loaded_) {
      sets = sets_;
      return S_OK;
    }
  }
  RefPtr<CProjectData> project;
  // Nothing is stored on this path, so a later call tries again.
  if (FAILED(FindProjectDataOfSession(link, project)) || !project) {
    return Global::MakeQvError(kInvalidProjectData, *kind.folderClsid, IID_NULL);
  }
  const auto metadata = std::dynamic_pointer_cast<CSystemFields>(project->SystemFields(link));
  Sets read;
  for (int setKind = 0; setKind < kKinds; ++setKind) {
    read[setKind] = std::make_shared<FieldGroupList>();
    std::vector<CBstr> names;
    if (metadata) metadata->GetTableFields(Selection(kind, setKind), names);
    for (const CBstr& name : names) read[setKind]->Insert(name);
    read[setKind]->SetFilled();
  }
  const std::lock_guard guard(lock_);
  // Another thread may have stored its sets meanwhile. Those win and this thread's are dropped, so
  // all callers share the same list objects.
  if (!loaded_) {
    sets_ = std::move(read);
    loaded_ = true;
  }
  sets = sets_;
  return S_OK;
}

CBstr SystemFieldNames(const CFolderFieldSets::Sets& sets) {
  std::u16string joined;
  // A null first set gives an empty text; names A and B give "A,B".
  if (sets[0]) {
    for (const CBstr& name : *sets[0]->Names()) {
      if (!joined.empty()) joined += u',';
      joined += name.View();
    }
  }
  return CBstr(joined);
}

}  // namespace qv::entity_folders
