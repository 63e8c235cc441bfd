#pragma once
// Creating the factory object of a class: the object of the class's row,
// counted like every object of the module (the module stays locked while
// one lives), and the creators the server link asks for factories by
// class name.
#include "client/framework/factory_template/factory_class.h"
#include "platform/automation/guid.h"
#include "platform/automation/unknown.h"

class CFactoryTemplateCore;

// The factory class's own object behind any of its faces, for code of the
// object model that holds the class (not an automation face).
struct IFactoryTemplate : public IUnknown {
  static constexpr IID kIid = qv::GuidFrom("03720E38-C326-4E00-8152-B84D3BBD7250");
  virtual CFactoryTemplateCore& Core() = 0;
};

// A new, unbound factory of the row's class with one reference, as
// IUnknown; E_POINTER for a null out argument, E_OUTOFMEMORY (and null,
// with no lock of the module left held) when it cannot be built. A class
// whose folder installed a maker of its own is made by that maker.
HRESULT CreateFactoryObjectOfClass(const FactoryClass& row, IUnknown** factory);

// How the objects of a class are made whose factory is built on the
// template with members of its own (the stub factories of the types
// extensions define, the link and trace factories, the favorites):
// installed by that class's library, consulted by
// CreateFactoryObjectOfClass; null makes the template's own object again.
using FactoryObjectMaker = HRESULT (*)(const FactoryClass& row, IUnknown** factory);
void SetFactoryObjectMaker(const FactoryClass& row, FactoryObjectMaker maker);

// Registers a creator for every factory class of the table with the
// client core's factory creators (a class already registered there is
// replaced); UnregisterFactoryClasses removes them again.
void RegisterFactoryClasses();
void UnregisterFactoryClasses();
