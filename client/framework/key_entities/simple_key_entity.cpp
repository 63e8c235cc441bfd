/*
 * Adds to an entity's post what the simple-key requests need, and makes the bindings that send
 * those requests. BuildPostRecordLocked asks the virtual GetCreationColumns and
 * GetOwnerColumnPairs for the columns of a new entity, writes them as entries and passes the
 * record on to the base. CSimpleKeyBindings keeps the last binding it made, so that calls with the
 * same base binding share one.
 */
#include "client/framework/key_entities/simple_key_entity.h"

#include "client/core/records/frec.h"
#include "client/framework/factory/factory_entity_services.h"

namespace {

constexpr char16_t kFetchRequest[] = u"GetSimpleKeyEntity";
constexpr char16_t kPostRequest[] = u"PostSimpleKeyEntity";

}  // namespace

HRESULT CQvBaseSimpleKeyField::GetCreationColumns(std::vector<CBstr>& columns) {
  columns.clear();
  return S_OK;
}

HRESULT CQvBaseSimpleKeyField::GetOwnerColumnPairs(std::vector<std::pair<CBstr, CBstr>>& pairs) {
  pairs.clear();
  return S_OK;
}

HRESULT CQvBaseSimpleKeyField::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  CFrec post;
  if (!inRecord.IsEmpty()) {
    post.SetText(inRecord);
    post.ReadRecord();
  }
  post.Set(u"TABLE_NAME", TableName());
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  if (isVirtual == VARIANT_TRUE) {
    std::vector<CBstr> columns;
    HRESULT hr = GetCreationColumns(columns);
    if (FAILED(hr)) return hr;
    std::vector<std::pair<CBstr, CBstr>> owners;
    if (FAILED(hr = GetOwnerColumnPairs(owners))) return hr;
    std::vector<std::pair<CBstr, CBstr>> sent;
    // Creation columns go under their own names, owner columns under the request name paired with
    // them: a creation column NAME is sent as NAME, an owner column PARENT paired with OWNER_ID as
    // OWNER_ID.
    for (const CBstr& column : columns) sent.emplace_back(column, column);
    sent.insert(sent.end(), owners.begin(), owners.end());
    for (const auto& [column, name] : sent) {
      CBstr value;
      int group = 0;
      // Only a result of 1 gives a value to send; otherwise the entry still goes out, empty.
      if (GetValueAndGroup(column, value, group) != 1) value = CBstr();
      post.Set(name, value);
      ClearFieldModified(column);
    }
  }
  return CQvBaseField::BuildPostRecordLocked(post.WriteText(), record);
}

std::shared_ptr<CItemBinding> SimpleKeyBinding(const CItemBinding& base, RefPtr<CProjectData> project,
                                               CRemApiLinkXPtr link) {
  auto binding = std::make_shared<CItemBinding>();
  binding->type = base.type;
  binding->services = std::make_shared<CFactoryEntityServices>(
      std::move(project), std::move(link),
      CProjectEntityServer::NamedCalls{base.type.tableName, CBstr(kFetchRequest), CBstr(kPostRequest)});
  return binding;
}

std::shared_ptr<CItemBinding> CSimpleKeyBindings::For(const std::shared_ptr<CItemBinding>& base,
                                                      const RefPtr<CProjectData>& project,
                                                      const CRemApiLinkXPtr& link) {
  if (!base) return nullptr;
  {
    const std::lock_guard guard(lock_);
    // Bases are compared by address. base_ holds a reference, so no newer binding can come to sit
    // at the old one's address and match by mistake.
    if (base == base_ && made_) return made_;
  }
  // Made, and the one it replaces let go, outside the lock: both may call
  // the transport (an out-of-process proxy is released), whose locks rank
  // before this leaf.
  std::shared_ptr<CItemBinding> made = SimpleKeyBinding(*base, project, link);
  // Declared before the guard, so it is destroyed after the guard has unlocked; moved below it,
  // the old binding would be released under the lock.
  std::shared_ptr<CItemBinding> replaced;
  const std::lock_guard guard(lock_);
  // Another thread made one for the same base first: that one is kept.
  if (base == base_ && made_) return made_;
  replaced = std::move(made_);
  made_ = made;
  base_ = base;
  return made_;
}
