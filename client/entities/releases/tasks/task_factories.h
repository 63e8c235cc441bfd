#pragma once
// The factories of tasks (TASKS, 69) and task log entries (TASKS_LOG, 70).
// Tasks and their log entries are made by the server alone: a client's
// AddItem is refused on both (1421), and so is a removal of log entries
// (1422); a task is removed as any simple-key row. The refusals look at
// no argument and send nothing. The event log's factory is registered
// with them (event_log.h).
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/entities/releases/tasks/task_items.h"

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CTaskFactory : public CKeyedFactory<ITaskFactory, TaskBase, Task> {
 public:
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;

 protected:
  using CKeyedFactory::CKeyedFactory;
};

class CTaskLogFactory : public CKeyedFactory<ITaskLogFactory, TaskLogBase, TaskLog> {
 public:
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  HRESULT RemoveItem(VARIANT ItemKey) override;

 protected:
  using CKeyedFactory::CKeyedFactory;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

void RegisterTaskFactories();
void UnregisterTaskFactories();
