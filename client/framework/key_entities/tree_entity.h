#pragma once
// CQvBaseTreeField: a node of a hierarchy that has children: the items of
// its class's child factories, those of the first factory first.
#include <initializer_list>
#include <vector>

#include "client/framework/key_entities/child_entity.h"
#include "platform/com/com_ptr.h"

class CQvBaseTreeField : public CQvBaseChildField {
 public:
  using CQvBaseChildField::CQvBaseChildField;

  // The factories whose lists are the node's children, in order.
  virtual HRESULT GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr& link) = 0;

  // Every item of each child factory's list (empty filter), as objects; a
  // failing list ends the walk with its error and gives no list. Takes no
  // lock: the factories lock themselves.
  HRESULT GetChildren(IList** children, IDispatch* wrapper, const CRemApiLinkXPtr& link) override;

 protected:
  // The child factories of the classes named, in order, as make(class,
  // &object) hands them out. A class whose factory cannot be made, or has
  // no factory face, is left out: for trees whose children come from
  // another subsystem, which then hides only its own children.
  template <class Make>
  static void AvailableChildFactories(std::initializer_list<const char16_t*> factoryClasses, Make make,
                                      std::vector<CComPtr<IBaseFactory>>& factories) {
    factories.clear();
    for (const char16_t* factoryClass : factoryClasses) {
      CComPtr<IDispatch> made;
      CComPtr<IBaseFactory> factory;
      if (FAILED(make(factoryClass, &made)) ||
          FAILED(made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) {
        continue;
      }
      factories.push_back(factory);
    }
  }
};
