#pragma once
// The one RemoveReqCover request of covered pairs, which both owners of a
// coverage send: a test removing its coverage of requirements, and a
// requirement removing its coverage by tests (with its sub-tree, when the
// removal is recursive).
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"

// requirementSide: REQ "Y", ID the requirement, TESTID the tests, and
// RECURSIVE the requirement's path when one is given; otherwise REQ "N",
// ID the requirements and TESTID the one test.
CFrec RemoveCoverRequest(bool requirementSide, const CBstr& requirementIds, const CBstr& testIds,
                         const CBstr* recursivePath = nullptr);
