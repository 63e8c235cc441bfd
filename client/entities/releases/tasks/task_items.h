#pragma once
// The server's long-running tasks (TASKS, 69, simple-key) and their log
// entries (TASKS_LOG, 70, below a task through TASKL_TASK_ID): their
// entities and automation objects (ITask, ITaskLog). A task hands out a
// new factory of its log entries at every request. Only the server runs
// and finishes a task: a client's TASK_STATE of "Running" or "Finished"
// (letter case ignored) is refused (1202); any other state is written.
#include <memory>
#include <vector>

#include "client/entities/releases/milestones/planning_child.h"
#include "client/entities/releases/milestones/planning_wrapper.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/release_planning.h"

inline constexpr LONG kTaskType = 69;

class TaskBase final : public CQvBaseSimpleKeyField {
 public:
  TaskBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CQvBaseSimpleKeyField(std::move(binding)), link_(std::move(link)) {}
  // A new factory of the class owned by this task.
  HRESULT CreateOwnedFactory(const char16_t* factoryClass, IDispatch** factory);
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;

 private:
  const CRemApiLinkXPtr link_;
};

class TaskLogBase final : public CPlanningChildField {
 public:
  TaskLogBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CPlanningChildField(std::move(binding), std::move(link), Rules{u"TASKS", nullptr, false}) {}
  CBstr GetOwnerIdColumn() override { return CBstr(u"TASKL_TASK_ID"); }
  // TASKL_TYPE.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
};

inline constexpr CLSID kTaskClsid = EntityClasses::Task.clsid;
inline constexpr CLSID kTaskLogClsid = EntityClasses::TaskLog.clsid;

class Task : public CQvSimpleKeyField<Task, TaskBase, ITask, &kTaskClsid>, public CPlanningWrapper<Task> {
 public:
  HRESULT get_State(BSTR* pVal) override { return GetTextProperty("get_State", CBstr(u"TASK_STATE"), pVal); }
  HRESULT put_State(BSTR newVal) override { return PutTextProperty("put_State", CBstr(u"TASK_STATE"), newVal); }
  HRESULT get_TaskLogFactory(IDispatch** pVal) override {
    return NewOwnedFactory("get_TaskLogFactory", u"CTaskLogFactory", pVal);
  }
};

class TaskLog : public CQvDependentField<TaskLog, TaskLogBase, ITaskLog, &kTaskLogClsid>,
                public CPlanningWrapper<TaskLog> {
 public:
  HRESULT get_TaskLogType(BSTR* pVal) override {
    return GetTextProperty("get_TaskLogType", CBstr(u"TASKL_TYPE"), pVal);
  }
  HRESULT put_TaskLogType(BSTR newVal) override {
    return PutTextProperty("put_TaskLogType", CBstr(u"TASKL_TYPE"), newVal);
  }
};
