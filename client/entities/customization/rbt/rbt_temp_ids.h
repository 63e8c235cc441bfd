#pragma once
// The temporary IDs of questions and answers made in the client, until
// the reload after a commit brings the server's. Each kind counts down on
// its own, process-wide, from -100; loaded objects draw one too before
// their stored ID replaces it. Sessions on several threads make them at
// once, so the counters are atomic: two objects never share a number.
#include "platform/automation/types.h"

namespace qv::customization::rbt {

LONG NextQuestionId();
LONG NextAnswerId();

}  // namespace qv::customization::rbt
