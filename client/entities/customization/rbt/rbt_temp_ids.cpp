/*
 * Hands out falling IDs from two atomic counters, each moved by a single atomic step, so callers
 * need no lock.
 */
#include "client/entities/customization/rbt/rbt_temp_ids.h"

#include <atomic>

namespace qv::customization::rbt {
namespace {

constexpr LONG kBefore = -99;
std::atomic<LONG> questions{kBefore};
std::atomic<LONG> answers{kBefore};

}  // namespace

// fetch_sub returns the value before the step, so the extra -1 gives the new one: from -99 the
// first call returns -100, the next -101.
LONG NextQuestionId() { return questions.fetch_sub(1) - 1; }
LONG NextAnswerId() { return answers.fetch_sub(1) - 1; }

}  // namespace qv::customization::rbt
