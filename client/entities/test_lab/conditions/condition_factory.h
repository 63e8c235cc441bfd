#pragma once
// CConditionFactory: the factory template over the execution conditions
// of test sets ("CONDITION", 3), with its own face and item class.
#include <memory>

#include "client/framework/factory_template/qv_base_factory.h"
#include "client/idl/test_lab.h"

class CConditionFactory : public CQvBaseFactory<IConditionFactory> {
 public:
  using OwnFace = IConditionFactory;

 protected:
  explicit CConditionFactory(const FactoryClass& row) : CQvBaseFactory(row) {}
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;
};

// Makes the class's objects in place of the template's
// (SetFactoryObjectMaker); Unregister gives the row back to the template.
void RegisterConditionFactory();
void UnregisterConditionFactory();
