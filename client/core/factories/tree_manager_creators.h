#pragma once
// How the server link makes the two folder-tree managers it hands out:
// the entity framework and the test lab install the creators of
// "CTreeManager" and "CTestSetTreeManager". A creator makes a new manager
// holding the folder factory (which may be null for the subject tree when
// its factory could not be had) and a copy of the link.
#include <functional>
#include <string_view>

#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"

class CRemApiLinkXPtr;

using TreeManagerCreator =
    std::function<HRESULT(IDispatch* folderFactory, const CRemApiLinkXPtr& link, IDispatch** manager)>;

// Replaces the creator of a class; an empty creator removes it.
void RegisterTreeManagerCreator(std::u16string_view managerClass, TreeManagerCreator creator);
// REGDB_E_CLASSNOTREG without a creator for the class.
HRESULT CreateTreeManager(std::u16string_view managerClass, IDispatch* folderFactory, const CRemApiLinkXPtr& link,
                          IDispatch** manager);
