#include "client/framework/factory/factory_list_source.h"

#include <algorithm>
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

void CFactoryListSource::PlaceItem(IDispatch*, IListKeys& ids, std::size_t position) {
  const std::shared_lock guard(lock_);
  const std::size_t count = ids.Count();
  if (!factory_ || position >= count) return;
  // The entity of the key, as the factory keeps it for the object just
  // handed out.
  CQvBaseField* entity = nullptr;
  RefPtr<ICachedEntity> held;
  VARIANT key;
  HRESULT hr = ids.KeyAt(position, &key);
  if (SUCCEEDED(hr)) hr = factory_->GetItem(key, &entity, &held);
  VariantClear(&key);
  if (FAILED(hr) || !entity) return;
  // Only the entity's page of the keys is read and turned into texts: a
  // client walking a long list places every item it reads.
  std::size_t begin = 0;
  std::size_t end = count;
  const LONG page = entity->TypeInfo().fetchChunkSize;
  if (page >= 1) {
    begin = position / static_cast<std::size_t>(page) * static_cast<std::size_t>(page);
    end = std::min(count, begin + static_cast<std::size_t>(page));
  }
  std::vector<CBstr> texts;
  texts.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    // A list that got shorter meanwhile ends the page where it ends now.
    if (FAILED(ids.KeyAt(i, &key))) break;
    texts.emplace_back(CBstr::FromVariant(key));
    VariantClear(&key);
  }
  if (position - begin >= texts.size()) return;
  entity->SetNeighborhood(&texts, static_cast<LONG>(position - begin));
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
