/*
 * Publishes one process-wide table pointer through an atomic, without owning it: whoever installs
 * a table must keep it alive while readers may use it.
 */
#include "client/core/factories/object_type_table.h"

#include <atomic>

namespace {

std::atomic<IObjectTypeTable*>& Installed() {
  static std::atomic<IObjectTypeTable*> table{nullptr};
  return table;
}

}  // namespace

IObjectTypeTable* ObjectTypeTable() { return Installed().load(std::memory_order_acquire); }

IObjectTypeTable* SetObjectTypeTable(IObjectTypeTable* table) {
  // Release order makes the table's contents visible to a reader that loads the pointer with
  // acquire.
  return Installed().exchange(table, std::memory_order_acq_rel);
}
