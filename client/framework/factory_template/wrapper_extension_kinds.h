#pragma once
// The extension kind of the automation objects of the classes whose items
// carry wrapper extensions: requirements 7, runs 8, tests 10, test sets
// 11, test instances 12, components 19, test parameters 67. -1 for every
// other class
// (defects, links, coverage ...), whose items get none.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/framework/factory_template/factory_class.h"

LONG WrapperExtensionKindOf(const FactoryClass& row);

// The connection's tables of component and resource column names, which
// the business-component subsystem keeps: a component's item brings them
// up to date once its wrapper extensions know its entity. The subsystem
// installs them when it loads; until then there is nothing to update.
class IComponentColumnMaps {
 public:
  virtual ~IComponentColumnMaps() = default;
  virtual HRESULT UpdateComponentResourceColumnMaps(const CRemApiLinkXPtr& link) = 0;
};

// Installing null takes them away again.
void SetComponentColumnMaps(std::shared_ptr<IComponentColumnMaps> maps);

// What an item of the kind does once its wrapper extensions know its
// entity: components update the column maps (S_OK while none are
// installed); every other kind nothing.
HRESULT FinishWrapperExtensions(LONG kind, const CRemApiLinkXPtr& link);
