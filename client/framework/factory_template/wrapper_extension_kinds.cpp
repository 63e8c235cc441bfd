#include "client/framework/factory_template/wrapper_extension_kinds.h"

#include <string_view>

namespace {

struct Kind {
  std::u16string_view className;
  LONG kind;
};
constexpr Kind kKinds[] = {{u"CReqFactory", 7},
                           {u"CRunFactory", 8},
                           {u"CTestFactory", 10},
                           {u"CTestSetFactory", 11},
                           {u"CTSTestFactory", 12},
                           {u"CComponentFactory", 19}};

}  // namespace

LONG WrapperExtensionKindOf(const FactoryClass& row) {
  for (const Kind& kind : kKinds) {
    if (kind.className == row.name) return kind.kind;
  }
  return -1;
}
