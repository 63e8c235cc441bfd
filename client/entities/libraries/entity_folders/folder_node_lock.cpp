// A folder node's lock: the entity's lock state, with the folder's own
// lock request, whose answer may carry the fresh records of the folder
// (and of others, each applied to its own node).
#include <string>

#include "client/core/records/frec.h"
#include "client/entities/libraries/entity_folders/folder_entity.h"
#include "client/entities/libraries/entity_folders/folder_node_run.h"
#include "client/entities/libraries/entity_folders/folder_records.h"
#include "platform/system/critical_section.h"

namespace qv::entity_folders {
namespace {

constexpr LONG kNodeError = 1023;

}  // namespace

HRESULT CEntityFolderNode::get_IsLocked(VARIANT_BOOL* locked) {
  QV_FOLDER_TRACE("get_IsLocked");
  // The null check comes before Run, so a caller's null pointer gets plain E_POINTER and no error
  // object is made for it.
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  HRESULT hr = S_OK;
  // Entity() goes through Link() and can throw, which is why it is called inside Run. Two results
  // come back: ran holds what was thrown, hr what the entity returned, and a failed ran wins.
  const HRESULT ran = Run([&] { hr = Entity().get_IsLocked(locked); }, IID_IObjectLockingSupport);
  return FAILED(ran) ? ran : hr;
}

HRESULT CEntityFolderNode::UnLockObject() {
  QV_FOLDER_TRACE("UnLockObject");
  HRESULT hr = S_OK;
  const HRESULT ran = Run([&] { hr = Entity().UnLockObject(); }, IID_IObjectLockingSupport);
  return FAILED(ran) ? ran : hr;
}

HRESULT CEntityFolderNode::GetLockParams(BSTR* UserName, BSTR* MachineName) {
  QV_FOLDER_TRACE("GetLockParams");
  if (!UserName || !MachineName) return E_POINTER;
  *UserName = nullptr;
  *MachineName = nullptr;
  return Run(
      [&] {
        CBstr user;
        CBstr machine;
        // Both strings are allocated only after the entity has answered, so a failed call leaves
        // both out-parameters null.
        ThrowIfFailed(Entity().GetLockParams(user, machine));
        *UserName = user.AllocSysString();
        *MachineName = machine.AllocSysString();
      },
      IID_IObjectLockingSupport2);
}

HRESULT CEntityFolderNode::LockObject(VARIANT_BOOL* locked) {
  QV_FOLDER_TRACE("LockObject");
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  HRESULT result = S_OK;
  const HRESULT ran = Run(
      [&] {
        const CRemApiLinkXPtr link = Link();
        CFolderEntity& entity = Entity();
        VARIANT_BOOL isVirtual = VARIANT_FALSE;
        entity.get_Virtual(&isVirtual);
        // A virtual folder, or one whose type has no version stamp column, is not locked: the
        // caller gets S_FALSE with locked still false, and no lock request is made.
        if (isVirtual == VARIANT_TRUE || entity.TypeInfo().versionStampColumn.IsEmpty()) {
          result = S_FALSE;
          return;
        }
        CFolderFieldSets::Sets sets;
        {
          // InitNode replaces fieldSets_ under this same lock. Copying here lets the name loop and
          // the server request run without holding it.
          const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
          sets = fieldSets_;
        }
        std::u16string fields;
        // Sets of ID,NAME and SONS give "ID,NAME,SONS"; a name found in two sets appears twice.
        for (const auto& set : sets) {
          if (!set || !set->Filled()) continue;
          for (const CBstr& name : *set->Names()) {
            if (!fields.empty()) fields += u',';
            fields += name.View();
          }
        }
        CBstr data;
        // S_FALSE: the lock this session holds is still in time.
        ThrowIfFailed(entity.LockFolder(link, CBstr(fields), data));
        CFrec records(data);
        // An answer without records skips the loop, and the lock is still reported as held.
        while (records.ReadRecord() == 1) {
          const LONG id = records.Exists(u"ID") ? records.GetLong(u"ID") : 0;
          if (id == 0) Raise(tree_, kNodeError, u"Tree node does not exist.");
          const CBstr picked = PickFields(records.Get(u"FIELDS"), CBstr(fields));
          if (id != id_) {
            // Another folder's record is that folder's own data: given to
            // its node when the tree holds one, never to this node.
            if (const NodePtr other = RegisteredNode(tree_, id)) other->SetNodeData(picked);
            continue;
          }
          CFrec own(picked);
          own.ReadRecord();
          {
            const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
            sons_ = own.GetLong(tree_.kind->sonsColumn);
            name_ = own.Get(tree_.kind->nameColumn);
          }
          // Called with the tree's lock released, since SetNodeData takes it itself and may file a
          // child, which can send a request.
          SetNodeData(picked);
          // RefreshNode sets sons_ to -1, replacing the count stored above; being nonzero, it
          // makes BuildSubNodes ask the server when no list is held yet.
          RefreshNode();
        }
        *locked = VARIANT_TRUE;
      },
      IID_IObjectLockingSupport);
  return FAILED(ran) ? ran : result;
}

}  // namespace qv::entity_folders
