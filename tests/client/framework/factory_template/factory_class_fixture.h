#pragma once
// The factory fixture at the gateway, with factories made from the
// registered factory classes.
#include "client/framework/factory_template/factory_object.h"
#include "client/idl/factory_faces.h"
#include "tests/client/framework/factory/factory_gateway_fixture.h"

namespace qv::testing {

class FactoryClassAtTheGateway : public FactoryAtTheGateway {
 protected:
  // A new factory of the class bound to the open project the way the
  // server link binds the factories it makes.
  CComPtr<IBaseFactory3> Bound(const char16_t* name) {
    CComPtr<IUnknown> made;
    EXPECT_EQ(CreateFactoryObjectOfClass(*FindFactoryClass(name), &made), S_OK);
    CComPtr<IBaseFactory3> factory;
    if (!made || FAILED(made->QueryInterface(IBaseFactory3::kIid, reinterpret_cast<void**>(&factory)))) return {};
    VARIANT link;
    VariantInit(&link);
    link.byref = &connectionObject_->Link();
    EXPECT_EQ(factory->InitializeFactoryEx(link), S_OK);
    return factory;
  }
};

}  // namespace qv::testing
