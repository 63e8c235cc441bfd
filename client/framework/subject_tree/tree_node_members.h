#pragma once
// What a node of a tree answers of itself from its entity: its parent as a
// tree node and its id as a number.
#include "client/core/link/server_link.h"
#include "client/framework/key_entities/owned_entity.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"

// The entity's parent (GetParentObject) as its ISysTreeNode face: S_OK and
// no node when it has no parent; the look-up's failure otherwise.
HRESULT GetFatherNode(CQvBaseOwnedField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link, IDispatch** node);
// The entity's id: E_POINTER without id; E_FAIL when the id is not a
// 32-bit number.
HRESULT GetNodeIdAsLong(CQvBaseField& entity, LONG* id);
