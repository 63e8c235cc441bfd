#pragma once
// The maker of a test's version-control object (IVCS2). It belongs to the
// version-control subsystem, which installs it here when it loads; the
// test hands its link, its key text and its version-control information
// (the "TEST_VCS_INFO" record text).
#include <functional>

#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"

class CRemApiLinkXPtr;

using TestVcsCreator =
    std::function<HRESULT(const CRemApiLinkXPtr& link, const CBstr& keyText, const CBstr& vcsInfo, IDispatch** object)>;

// Replaces the maker; an empty one removes it.
void SetTestVcsCreator(TestVcsCreator creator);

// E_POINTER without object; REGDB_E_CLASSNOTREG while no maker is
// installed; else the maker's answer (a success always with an object).
HRESULT CreateTestVcs(const CRemApiLinkXPtr& link, const CBstr& keyText, const CBstr& vcsInfo, IDispatch** object);
