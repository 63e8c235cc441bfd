// Building the factory object of a class from its row, and the creators
// through which the server link makes factories by class name.
#include <functional>
#include <map>
#include <mutex>
#include <new>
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

template <class IFactory>
HRESULT Create(const FactoryClass& row, IUnknown** factory) {
  CFactoryObject<IFactory>* made = nullptr;
  try {
    // A part that fails to build unwinds what was built before it, the
    // module's lock included.
    made = new CFactoryObject<IFactory>(row);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  made->AddRef();
  *factory = static_cast<IBaseFactory3*>(made);
  return S_OK;
}

}  // namespace

namespace {

struct ObjectMakers {
  std::mutex lock;  // a leaf: no maker is called while it is held
  std::map<std::u16string, FactoryObjectMaker, std::less<>> byClass;
};

ObjectMakers& Makers() {
  // Never destroyed: factories may still be made while the process ends.
  static ObjectMakers* const makers = new ObjectMakers;
  return *makers;
}

FactoryObjectMaker MakerOf(std::u16string_view className) {
  ObjectMakers& makers = Makers();
  const std::lock_guard guard(makers.lock);
  const auto found = makers.byClass.find(className);
  return found == makers.byClass.end() ? nullptr : found->second;
}

}  // namespace

void SetFactoryObjectMaker(std::u16string_view className, FactoryObjectMaker maker) {
  ObjectMakers& makers = Makers();
  const std::lock_guard guard(makers.lock);
  if (maker) {
    makers.byClass.insert_or_assign(std::u16string(className), maker);
  } else if (const auto found = makers.byClass.find(className); found != makers.byClass.end()) {
    makers.byClass.erase(found);
  }
}

HRESULT CreateFactoryObjectOfClass(const FactoryClass& row, IUnknown** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if (const FactoryObjectMaker maker = MakerOf(row.name)) return maker(row, factory);
  return row.mainFace == FactoryMainFace::kBaseFactoryEx ? Create<IBaseFactoryEx>(row, factory)
                                                         : Create<IBaseFactory>(row, factory);
}

void RegisterFactoryClasses() {
  for (const FactoryClass& row : FactoryClasses()) {
    const FactoryClass* const bound = &row;
    RegisterFactoryCreator(row.name, [bound](const EntityTypeInfo* record, IUnknown** factory) {
      if (!factory) return E_POINTER;
      const HRESULT hr = CreateFactoryObjectOfClass(*bound, factory);
      // A generic factory learns its table from the entity type it serves.
      if (SUCCEEDED(hr) && record) {
        CComPtr<IFactoryTemplate> made;
        if (SUCCEEDED((*factory)->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&made)))) {
          made->Core().SetFieldType(record);
        }
      }
      return hr;
    });
  }
}

void UnregisterFactoryClasses() {
  for (const FactoryClass& row : FactoryClasses()) RegisterFactoryCreator(row.name, {});
}
