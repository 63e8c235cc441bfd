#pragma once
// The id an owner's first post names to what was made below it (entity
// event 9): items and factories made while the owner was unposted hold its
// temporary id and take this one.
#include "client/core/text/cbstr.h"

// The id of the text's key text, or a bare decimal id of at most nine
// digits; -1 when the text is neither.
LONG CreatedOwnerIdOfText(const CBstr& text);
