#pragma once
// The tree of FileData objects of what the server folder holds.
#include "client/entities/defects/repository/repository_task.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"

namespace repository {

// Lists everything below the task's server folder and hands out the root
// folder (named the server path and a backslash) with one more reference.
HRESULT BuildRoot(const RepositoryTask& task, IDispatch** root);

}  // namespace repository
