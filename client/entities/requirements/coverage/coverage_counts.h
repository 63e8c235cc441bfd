#pragma once
// Telling cached requirements, tests and test instances their new count of
// coverage (event 11 with the count as its text), as cover and removal
// answers carry them, so that no object reads itself again for it.
#include <string_view>

#include "client/core/link/server_link.h"
#include "client/core/project/project_data.h"
#include "client/core/text/cbstr.h"
#include "client/core/values/ref_ptr.h"

// The entity of the table and id (in the domain, project and baseline of
// the owner's key, else the session's) is told the count. A refusal of a
// subscriber is returned; nothing registered there is S_OK. Call it with
// no factory's or entity's lock held.
HRESULT TellCoverCount(const RefPtr<CProjectData>& project, const CRemApiLinkXPtr& link, const CBstr& ownerKey,
                       LONG type, std::u16string_view table, LONG id, const CBstr& count);
// The objects registered under the key itself.
HRESULT TellOwnerCoverCount(const RefPtr<CProjectData>& project, LONG type, const CBstr& key, const CBstr& count);

// Reads a cover answer: ID into order (0 when missing), then each record of
// MORE_INFO: REQID with COVER_COUNT to that requirement; otherwise, for a
// test's or instance's cover (requirementSide false), the owner's own
// counter (TEST_COVER_COUNT or TEST_INSTANCE_COVER_COUNT) to the owner;
// for a requirement's, TESTID with TEST_COVER_COUNT to that test. The
// first failing notice ends it.
HRESULT ParseCoverAnswer(const CBstr& answer, LONG* order, bool requirementSide, LONG ownerType,
                         const CBstr& ownerKey, const RefPtr<CProjectData>& project, const CRemApiLinkXPtr& link);
