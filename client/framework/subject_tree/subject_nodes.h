#pragma once
// The subject-tree node object of a test folder. The test plan makes them
// (a node over the folder and the connection's link) and installs its
// maker here; the subject tree manager hands its folders out through it.
#include <functional>

#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"

class CRemApiLinkXPtr;

using SubjectNodeCreator = std::function<HRESULT(IDispatch* folder, const CRemApiLinkXPtr& link, IDispatch** node)>;

// Replaces the maker; an empty one removes it.
void SetSubjectNodeCreator(SubjectNodeCreator creator);
// E_POINTER without node or folder; REGDB_E_CLASSNOTREG while no maker is
// installed; else the maker's answer (a success always with a node).
HRESULT CreateSubjectNode(IDispatch* folder, const CRemApiLinkXPtr& link, IDispatch** node);
