#pragma once
// What every automation member of a folder node shares: its trace record
// and the turning of what the tree's operations throw into its error.
// Included only by the node's own sources.
#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/entities/libraries/entity_folders/folder_kind.h"
#include "client/entities/libraries/entity_folders/folder_node.h"
#include "platform/errors/com_error.h"

#define QV_FOLDER_TRACE(name) const CLogRecord trace(name, true, true, true, this, g_pLogMQ)

namespace qv::entity_folders {

template <class Body>
HRESULT CEntityFolderNode::Run(Body&& body, REFIID face) {
  try {
    body();
    return S_OK;
  } catch (const ComError& error) {
    return Global::MakeQvError(error, *tree_.kind->folderClsid, face);
  } catch (...) {
    constexpr LONG kUnknownError = 5000;
    return Global::MakeQvError(kUnknownError, *tree_.kind->folderClsid, face);
  }
}

}  // namespace qv::entity_folders
