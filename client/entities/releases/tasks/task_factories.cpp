/*
 * Answers the adding of tasks, log entries and events, and the removal of log entries, with a
 * formatted error, and enters the three factory classes in the keyed factory registry or takes
 * them out.
 */
#include "client/entities/releases/tasks/task_factories.h"

#include "client/core/errors/global_errors.h"
#include "client/entities/releases/tasks/event_log.h"

namespace {

constexpr LONG kCannotAdd = 1421;
constexpr UINT kCannotAddMessage = 628;
constexpr LONG kCannotRemove = 1422;
constexpr UINT kCannotRemoveMessage = 627;

}  // namespace

HRESULT CTaskFactory::AddItem(VARIANT, IDispatch** pItem) {
  // Cleared before the error is returned, so the caller is not left with a stale pointer.
  if (pItem) *pItem = nullptr;
  return Global::MakeFormatQvError(kCannotAdd, kCannotAddMessage, u"Task", nullptr);
}

HRESULT CTaskLogFactory::AddItem(VARIANT, IDispatch** pItem) {
  if (pItem) *pItem = nullptr;
  return Global::MakeFormatQvError(kCannotAdd, kCannotAddMessage, u"Task Log", nullptr);
}

HRESULT CTaskLogFactory::RemoveItem(VARIANT) {
  return Global::MakeFormatQvError(kCannotRemove, kCannotRemoveMessage, u"Task Log", nullptr);
}

HRESULT CEventLogFactory::AddItem(VARIANT, IDispatch** pItem) {
  if (pItem) *pItem = nullptr;
  return Global::MakeFormatQvError(kCannotAdd, kCannotAddMessage, u"EventLog", nullptr);
}

// The texts are lookup keys: Task::get_TaskLogFactory asks for u"CTaskLogFactory", so a changed
// name must change there and in UnregisterTaskFactories too.
void RegisterTaskFactories() {
  InstallKeyedFactory<CTaskFactory>(u"CTaskFactory");
  InstallKeyedFactory<CTaskLogFactory>(u"CTaskLogFactory");
  InstallKeyedFactory<CEventLogFactory>(u"CEventLogFactory");
}

void UnregisterTaskFactories() {
  RemoveKeyedFactory(u"CTaskFactory");
  RemoveKeyedFactory(u"CTaskLogFactory");
  RemoveKeyedFactory(u"CEventLogFactory");
}
