/*
 * Keeps one atomic count; the acquire load pairs with the acq_rel decrement, so whoever reads an
 * unlock's result sees the work before it.
 */
#include "platform/com/module_lock.h"

#include <atomic>

namespace qv::com {
namespace {
std::atomic<LONG> g_lock_count{0};
}  // namespace

void ModuleLock() { g_lock_count.fetch_add(1, std::memory_order_relaxed); }
void ModuleUnlock() { g_lock_count.fetch_sub(1, std::memory_order_acq_rel); }
LONG ModuleLockCount() { return g_lock_count.load(std::memory_order_acquire); }

}  // namespace qv::com
