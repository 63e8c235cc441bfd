#pragma once
// The extension kind of the automation objects of the classes whose items
// carry wrapper extensions: requirements 7, runs 8, tests 10, test sets
// 11, test instances 12, components 19. -1 for every other class
// (defects, links, coverage ...), whose items get none.
#include "client/framework/factory_template/factory_class.h"

LONG WrapperExtensionKindOf(const FactoryClass& row);
