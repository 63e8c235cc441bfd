#include "client/core/factories/factory_cache.h"

const char16_t* KeptFactoryClass(KeptFactory factory) {
  static constexpr const char16_t* kClasses[] = {
#define QV_KEPT_FACTORY(name, type) u"C" #name,
#include "client/core/factories/kept_factories.def"
#undef QV_KEPT_FACTORY
  };
  const auto index = static_cast<std::size_t>(factory);
  return index < std::size(kClasses) ? kClasses[index] : u"";
}
