#pragma once
// CTestParameterFactory and CParameterValueFactory: the factory template
// over the tables of a test's parameters ("TEST_PARAMS", 67) and of the
// values its steps give them ("STEP_PARAMS", 68), with their own faces and
// item classes. The test parameter factory's items carry the wrapper
// extensions of their kind; the parameter values' none.
#include <memory>

#include "client/framework/factory_template/qv_base_factory.h"
#include "client/idl/test_parameters.h"

class CTestParameterFactory : public CQvBaseFactory<ITestParameterFactory2> {
 public:
  using OwnFace = ITestParameterFactory2;
  // ITestParameterFactory2 and the face it extends ahead of the
  // template's map.
  IUnknown* OwnFaceFor(REFIID iid);
  // The face ITestParameterFactory2 extends sets error information too.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == ITestParameterFactory::kIid ? S_OK : CQvBaseFactory::InterfaceSupportsErrorInfo(riid);
  }

 protected:
  explicit CTestParameterFactory(const FactoryClass& row) : CQvBaseFactory(row) {}
  // A CTestParameterEntity (test_parameter_entity.h).
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  // A CTestParameter with the extensions of the class's kind.
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;
};

class CParameterValueFactory : public CQvBaseFactory<IParameterValueFactory> {
 public:
  using OwnFace = IParameterValueFactory;

 protected:
  explicit CParameterValueFactory(const FactoryClass& row) : CQvBaseFactory(row) {}
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;
};

// Makes the two classes' objects in place of the template's
// (SetFactoryObjectMaker); Unregister gives the rows back to the template.
void RegisterParameterFactories();
void UnregisterParameterFactories();
