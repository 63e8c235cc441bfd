#pragma once
// Program identifiers: the names under which classes are registered in
// HKEY_CLASSES_ROOT.
#include "platform/automation/guid.h"

// The class of a program identifier: HKCR\<progid>\CLSID. A program
// identifier without a CLSID key of its own (a version-independent name
// that only names its current version) resolves through HKCR\<progid>\CurVer.
// CO_E_CLASSSTRING when the name resolves to no class.
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);

// HKCR\CLSID\{clsid}\ProgID, in memory from CoTaskMemAlloc that the caller
// frees. REGDB_E_CLASSNOTREG when the class names none.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);
