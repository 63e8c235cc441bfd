/*
 * Picks the entity object for a factory class and tells its extensions how the entity came about.
 * The kind found by class name decides between the plain and the extensible entity; the set-up
 * later recognises the extensible one by its dynamic type.
 */
#include "client/framework/factory_template/extensible_entity.h"

#include <string_view>

namespace {

struct Kind {
  std::u16string_view className;
  LONG kind;
};
constexpr Kind kKinds[] = {
    {u"CReqFactory", 7}, {u"CTestFactory", 10}, {u"CTestSetFactory", 11}, {u"CTSTestFactory", 12}};

}  // namespace

LONG EntityExtensionKindOf(const FactoryClass& row) {
  for (const Kind& kind : kKinds) {
    if (kind.className == row.name) return kind.kind;
  }
  return -1;
}

std::shared_ptr<CFactoryEntity> MakeFactoryEntity(const FactoryClass& row, std::shared_ptr<CItemBinding> binding) {
  const LONG kind = EntityExtensionKindOf(row);
  // CTestFactory has kind 10 and gets an extensible entity; a class without a row has -1 and gets
  // the plain one.
  if (kind < 0) return std::make_shared<CFactoryEntity>(std::move(binding));
  return std::make_shared<CExtensibleFactoryEntity>(std::move(binding), kind);
}

void InitializeEntityExtensions(CQvBaseField& entity, const VARIANT& key, bool hasVirtualFather,
                                const CRemApiLinkXPtr& link) {
  auto* extensible = dynamic_cast<CExtensibleFactoryEntity*>(&entity);
  if (!extensible) return;
  CRemApiLinkXPtr bound = link;
  extensible->EntityExtensions().Initialize(bound, extensible->ExtensionKind(), key.vt == VT_NULL, entity.IsNewEntity(),
                                            hasVirtualFather, key);
}

HRESULT CExtensibleFactoryEntity::GetExtensions(std::vector<CComPtr<IUnknown>>& extensions) {
  // Copying before the swap means that an exception while copying leaves the caller's vector
  // untouched; its former contents are released with the local one.
  std::vector<CComPtr<IUnknown>> copy = extensions_.Extensions();
  extensions.swap(copy);
  return S_OK;
}

CComPtr<IDispatch> CExtensibleFactoryEntity::KeepCoverageFactory(const CComPtr<IDispatch>& made) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  // When two callers have each made a factory, the first one stored wins and the later caller gets
  // that one back, so callers must use the result rather than what they passed in.
  if (!coverageFactory_) coverageFactory_ = made;
  return coverageFactory_;
}

CComPtr<IDispatch> CExtensibleFactoryEntity::KeptCoverageFactory() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return coverageFactory_;
}
