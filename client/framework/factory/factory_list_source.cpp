#include "client/framework/factory/factory_list_source.h"

#include <mutex>

#include "client/framework/factory/base_factory.h"

void CFactoryListSource::Detach() {
  const std::unique_lock guard(lock_);
  factory_ = nullptr;
}

HRESULT CFactoryListSource::FetchIds(const CBstr& text, VARIANT* ids) {
  const std::shared_lock guard(lock_);
  return factory_ ? factory_->FetchItemArray(text, ids) : E_UNEXPECTED;
}

HRESULT CFactoryListSource::FetchItem(const VARIANT& id, IDispatch** item) {
  const std::shared_lock guard(lock_);
  return factory_ ? factory_->get_Item(id, item) : E_UNEXPECTED;
}

void CFactoryListSource::PlaceItem(IDispatch*, const std::vector<VARIANT>& ids, std::size_t position) {
  const std::shared_lock guard(lock_);
  if (!factory_ || position >= ids.size()) return;
  // The entity of the key, as the factory keeps it for the object just
  // handed out.
  CQvBaseField* entity = nullptr;
  RefPtr<ICachedEntity> held;
  if (FAILED(factory_->GetItem(ids[position], &entity, &held)) || !entity) return;
  std::vector<CBstr> texts;
  texts.reserve(ids.size());
  for (const VARIANT& id : ids) texts.emplace_back(CBstr::FromVariant(id));
  entity->SetNeighborhood(&texts, static_cast<LONG>(position));
}

HRESULT CFactoryListSource::Post(const CBstr& text) {
  const std::shared_lock guard(lock_);
  return factory_ ? factory_->RemoveCachedList(text) : E_UNEXPECTED;
}

HRESULT CFactoryListSource::GetFields(IList** fields) {
  if (!fields) return E_POINTER;
  *fields = nullptr;
  const std::shared_lock guard(lock_);
  return factory_ ? factory_->Fields(fields) : E_UNEXPECTED;
}
