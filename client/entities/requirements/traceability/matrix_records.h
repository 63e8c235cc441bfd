#pragma once
// The records of the traceability matrix's server operations: the request
// texts (an ID filter, the relation settings, the core requirements' ids)
// and the readers of the answers into result objects.
//
// Numbers in answers are read as decimal integers (0 when missing). A
// reader stops at the first result it cannot make or read and returns that
// failure; what it added before stays in the lists.
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/idl/zeph.h"
#include "platform/automation/hresult.h"

// One record whose only entry IDS holds the filter text.
CBstr IdFilterRecord(const CBstr& filter);

// One record per settings object of the list, in list order (RELATION_NAME,
// LOGICAL_CONDITION, EXISTS_IN_IDS "Y"/"N", ADDITIONAL_DATA, FILTER as an
// ID filter record). A null list is an empty text; an item that is not a
// settings object is E_NOINTERFACE; a failing read ends it with its result.
HRESULT RelationSettingsRecords(IList* settings, CBstr& text);

// One record with the single entry ID per piece of the comma-separated ids,
// in order.
CBstr CoreIdsRecords(const CBstr& reqIds);

// The answer of "CalculateTraceabilityMatrix": a row per MATRIX_RESULTS
// record (its id appended to ids) and a statistic per STATISTICS record.
HRESULT ReadMatrixAnswer(const CBstr& answer, IList* rows, IList* statistics, std::vector<LONG>& ids);

// The answer of "GetAllRequirementsLinkedEntities": a row per record.
HRESULT ReadAllLinkedEntitiesAnswer(const CBstr& answer, IList* rows);

// The answer of "GetRequirementLinkedEntities": TABLE_NAME and the ID of
// each TARGET_IDS record, in order.
HRESULT ReadLinkedEntitiesAnswer(const CBstr& answer, CBstr& tableName, std::vector<LONG>& ids);
