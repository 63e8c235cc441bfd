#pragma once
// The object through which the version columns of an entity of a versioned
// type are read (IVersionData). It belongs to the version-control
// subsystem, which installs its maker here when it loads; the entity hands
// the maker itself, the column prefix of its table and the caller's link.
#include <functional>
#include <memory>

#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"

class CQvBaseField;
class CRemApiLinkXPtr;

using VersionObjectCreator = std::function<HRESULT(const std::shared_ptr<CQvBaseField>& entity, const CBstr& columnPrefix,
                                                   const CRemApiLinkXPtr& link, IDispatch** object)>;

// Replaces the maker; an empty one removes it.
void SetVersionDataCreator(VersionObjectCreator creator);

// E_POINTER without object; REGDB_E_CLASSNOTREG while no maker is
// installed; else the maker's answer (a success always with an object,
// E_OUTOFMEMORY when a maker answers success without one).
HRESULT CreateVersionData(const std::shared_ptr<CQvBaseField>& entity, const CBstr& columnPrefix,
                          const CRemApiLinkXPtr& link, IDispatch** object);
