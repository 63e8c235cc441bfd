#pragma once
// The side values ("LHV", "RHV") of the comparison requests: nested record
// texts naming what one side of a comparison is.
#include "client/core/text/cbstr.h"
#include "client/idl/libraries.h"

// A library at a baseline: DOMAIN_ID, PROJECT_ID, ENTITY_ID (the
// library's id), ENTITY_TYPE "LIBRARIES", BASELINE_ID. E_POINTER for no
// library; a failing getter's result is returned.
HRESULT LibrarySideValue(ILibraryInfo* library, LONG baselineId, CBstr& text);
// A baseline of the connected project: DOMAIN_ID, PROJECT_ID, ENTITY_ID,
// ENTITY_TYPE "BASELINES".
CBstr BaselineSideValue(const CBstr& domain, const CBstr& project, LONG baselineId);
// One entity: DOMAIN_ID, PROJECT_ID, LIBRARY_ID, BASELINE_ID, ENTITY_ID,
// VERSION_NUMBER, ENTITY_TYPE.
struct EntitySide {
  CBstr domain;
  CBstr project;
  LONG libraryId = -1;
  LONG baselineId = -1;
  LONG entityId = -1;
  LONG version = -1;
  CBstr entityType;
};
CBstr EntitySideValue(const EntitySide& side);
// The side of an entity in a library (or baseline) the information names,
// at no particular version. E_POINTER for no library.
HRESULT LibraryEntitySide(ILibraryInfo* library, LONG baselineId, LONG entityId, const CBstr& entityType,
                          EntitySide& side);
