// Building the factory object of a class from its row, and the creators
// through which the server link makes factories by class name.
#include <atomic>
#include <string>

#include "client/core/factories/factory_registry.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/qv_base_factory.h"

XMultiDualImpl::ClassNames& FactoryClassNames(const FactoryClass& row) {
  // One table per class, never destroyed: calls made while the process
  // shuts down may still look names up.
  static XMultiDualImpl::ClassNames* const names = new XMultiDualImpl::ClassNames[FactoryClasses().size()];
  return names[FactoryClassIndex(row)];
}

namespace {

// One per row; never destroyed, so that a maker installed at load time is
// still read while the process shuts down.
std::atomic<FactoryObjectMaker>* ObjectMakers() {
  static auto* const makers = new std::atomic<FactoryObjectMaker>[FactoryClasses().size()]();
  return makers;
}

}  // namespace

void SetFactoryObjectMaker(const FactoryClass& row, FactoryObjectMaker maker) {
  ObjectMakers()[FactoryClassIndex(row)].store(maker);
}

HRESULT CreateFactoryObjectOfClass(const FactoryClass& row, IUnknown** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if (const FactoryObjectMaker maker = ObjectMakers()[FactoryClassIndex(row)].load()) return maker(row, factory);
  return row.mainFace == FactoryMainFace::kBaseFactoryEx
             ? MakeFactoryObject<CFactoryObject<IBaseFactoryEx>>(row, factory)
             : MakeFactoryObject<CFactoryObject<IBaseFactory>>(row, factory);
}

namespace {

// A generic factory learns its table and type code from the entity type it
// serves.
HRESULT GiveFieldType(IUnknown* factory, const EntityTypeInfo* record) {
  if (!factory || !record) return E_POINTER;
  CComPtr<IFactoryTemplate> made;
  const HRESULT hr = factory->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return hr;
  made->Core().SetFieldType(record);
  return S_OK;
}

}  // namespace

void RegisterFactoryClasses() {
  for (const FactoryClass& row : FactoryClasses()) {
    const FactoryClass* const bound = &row;
    RegisterFactoryCreator(row.name, [bound](const EntityTypeInfo* record, IUnknown** factory) {
      if (!factory) return E_POINTER;
      const HRESULT hr = CreateFactoryObjectOfClass(*bound, factory);
      if (SUCCEEDED(hr) && record) (void)GiveFieldType(*factory, record);
      return hr;
    });
  }
  RegisterFactoryFieldTypeSetter(GiveFieldType);
}

void UnregisterFactoryClasses() {
  for (const FactoryClass& row : FactoryClasses()) RegisterFactoryCreator(row.name, {});
  RegisterFactoryFieldTypeSetter({});
}
