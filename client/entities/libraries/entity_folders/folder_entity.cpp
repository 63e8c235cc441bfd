/*
 * Builds the entity behind a folder node, moves it to another link and takes its lock. Make is the
 * way to a usable entity: it fills the base binding, project and replaceable services that Relink
 * and LockFolder rely on. LockFolder lets the framework build the lock request, sends its own form
 * of it, and splits the answer between the entity's lock state and the records left to the caller.
 */
#include "client/entities/libraries/entity_folders/folder_entity.h"

#include "client/core/factories/object_type_table.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/records/frec.h"
#include "client/idl/connection.h"
#include "platform/errors/com_error.h"
#include "client/entities/libraries/entity_folders/folder_kind.h"
#include "client/entities/libraries/entity_folders/relinkable_services.h"

namespace qv::entity_folders {
namespace {

constexpr LONG kInvalidProjectData = 5010;

}  // namespace

HRESULT CFolderEntity::Make(const FolderKind& kind, const CRemApiLinkXPtr& link, const CFolderFieldSets::Sets& sets,
                            std::shared_ptr<CFolderEntity>& entity) {
  const IObjectTypeTable* types = ObjectTypeTable();
  const EntityTypeInfo* type = types ? types->FindByNumber(kind.typeCode) : nullptr;
  RefPtr<CProjectData> project;
  // A missing type, a failed project lookup and a null project all end in the same 5010 error.
  if (!type || FAILED(FindProjectDataOfSession(link, project)) || !project) {
    return Global::MakeQvError(kInvalidProjectData, *kind.folderClsid, IID_NULL);
  }
  CItemBinding base;
  base.type = *type;
  // The entity's binding and services_ share this one wrapper, so replacing what it holds
  // redirects the entity without rebuilding it.
  auto services = std::make_shared<CRelinkableServices>(SimpleKeyBinding(base, project, link)->services);
  auto binding = std::make_shared<CItemBinding>();
  binding->type = base.type;
  binding->services = services;
  entity = std::make_shared<CFolderEntity>(std::move(binding));
  // The base binding and project are kept because Relink derives new services from them; they are
  // moved only after their last use here.
  entity->base_ = std::move(base);
  entity->project_ = std::move(project);
  entity->services_ = std::move(services);
  // A null set is skipped, and its group is not handed to the entity.
  for (int group = 0; group < CFolderFieldSets::kKinds; ++group) {
    if (sets[group]) entity->TakeFieldGroup(sets[group], group);
  }
  return S_OK;
}

void CFolderEntity::Relink(const CRemApiLinkXPtr& link) {
  services_->Replace(SimpleKeyBinding(base_, project_, link)->services);
}

HRESULT CFolderEntity::LockFolder(const CRemApiLinkXPtr& link, const CBstr& fieldNames, CBstr& data) {
  data = CBstr();
  // Held from building the request until the answer is applied, so the server call runs under the
  // entity's lock.
  const qv::sys::CriticalSectionLock guard(EntityLock());
  CBstr built;
  HRESULT hr = services_->BuildEntityLockRequest(*this, built);
  // Compares with S_OK rather than using FAILED, because S_FALSE also means that nothing is to be
  // sent.
  if (hr != S_OK) return hr;
  CFrec framework(built);
  framework.ReadRecord();
  CFrec request;
  request.Add(u"TYPE", framework.Get(u"TYPE"));
  request.Add(u"KEY", framework.Get(u"KEY"));
  request.Add(u"version", framework.Get(u"VERSION"));
  request.Add(u"FIELD", fieldNames);
  CBstr answerText;
  {
    IQvServerApi* server = link.operator->();
    const qv::core::InText sent(request.WriteText());
    qv::core::OutText received;
    ThrowIfFailed(server->ObjectLock(sent, received.Out()));
    received.MoveTo(answerText);
  }
  // The lock's own record sets the lock state; the records sent with it
  // are the node's to apply (they may be of other folders, which must
  // never land on this entity).
  CFrec answer(answerText);
  answer.ReadRecord();
  // This entry is named after the entity's own table and key. It goes to data, and every other
  // entry is copied in order to the record that sets the lock state; without such an entry data
  // stays empty.
  const CBstr dataEntry = LockEntryOf(TableName(), framework.Get(u"KEY")) + CBstr(u"_DATA");
  CFrec lockOnly;
  for (int i = 0; i < answer.GetCount(); ++i) {
    if (answer.GetNameAt(i).EqualsNoCase(dataEntry)) {
      data = answer.GetValueAt(i);
    } else {
      lockOnly.Add(answer.GetNameAt(i), answer.GetValueAt(i));
    }
  }
  bool changed = false;
  return services_->ApplyEntityLockAnswer(*this, lockOnly.WriteText(), changed);
}

}  // namespace qv::entity_folders
