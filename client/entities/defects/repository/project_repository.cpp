/*
 * Runs transfers between a client folder and a server folder, either on the caller's thread or on
 * a detached one. Each operation first copies the link, paths and filter into a task, so that
 * later changes of the paths do not reach work already begun. Saves and loads go through Start and
 * Run; the other operations that do work call the repository functions directly inside Guard.
 * Background transfers share one Actions record, which counts those still running and queues their
 * failures; get_ActionFinished, WaitForActions and GetLastError read it.
 */
#include "client/entities/defects/repository/project_repository.h"

#include <new>
#include <thread>

#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/files/error_context.h"
#include "client/core/files/file_path.h"
#include "client/core/files/library_visitors.h"
#include "client/core/permissions/group_gates.h"
#include "client/entities/defects/repository/repository_files.h"
#include "client/entities/defects/repository/repository_listing.h"
#include "client/entities/defects/repository/repository_root.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/errors/com_error.h"

namespace {

// A null BSTR counts as empty text. The stored length is used, so a zero character inside the text
// does not cut it short.
std::u16string TextOf(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

// The boundary of every member that does work: what escapes the error
// context still reaches the caller as a failure.
HRESULT Guard(std::string_view source, const std::function<HRESULT()>& work) {
  try {
    return NAuxiliary::RunInErrorContext(CLSID_ProjectRepository, IID_IExtendedStorage, source, work);
  } catch (...) {
    return Global::MakeQvError(5000, CLSID_ProjectRepository, IID_IExtendedStorage);
  }
}

// An action nobody waits for leaves its failure in the client log as well:
// a caller that never asks GetLastError still finds it there.
void LogActionFailure(bool save, HRESULT hr, IErrorInfo* info, const std::u16string& serverPath) {
  CLogRecord record(save ? "CProjectRepository::DoSave" : "CProjectRepository::DoLoad", true, true, false, nullptr,
                    g_pLogMQ);
  // An inactive record ends the work here, before the description is fetched and the text built.
  if (!record.IsActive()) return;
  BSTR description = nullptr;
  if (info) info->GetDescription(&description);
  std::u16string text = u"The transfer started without waiting failed (server folder " + serverPath + u")";
  if (description) text += u": " + TextOf(description);
  SysFreeString(description);
  record.AddError(hr, text.c_str());
}

}  // namespace

CComPtr<CComObject<CProjectRepository>> CProjectRepository::Create(const CRemApiLinkXPtr& link, std::u16string fallbackServerPath) {
  CComObject<CProjectRepository>* created = nullptr;
  qv::ThrowIfFailed(CComObject<CProjectRepository>::CreateInstance(&created));
  CComPtr<CComObject<CProjectRepository>> object(created);
  object->link_ = link;
  object->fallbackServerPath_ = std::move(fallbackServerPath);
  return object;
}

repository::RepositoryTask CProjectRepository::MakeTask(BSTR filter, bool zip) {
  repository::RepositoryTask task;
  task.link = link_;
  task.fallbackServerPath = fallbackServerPath_;
  task.filter = TextOf(filter);
  task.zip = zip;
  // Both paths are read under one lock, so neither can be read while a setter is replacing it. The
  // lock is gone before the transfer starts and is not held while it runs.
  const std::lock_guard lock(pathsLock_);
  task.serverPath = serverPath_;
  task.clientPath = clientPath_;
  return task;
}

HRESULT CProjectRepository::Run(const repository::RepositoryTask& task, bool save) {
  if (save) {
    return Guard("CProjectRepository::DoSave", [&] { return static_cast<HRESULT>(repository::DoSave(task)); });
  }
  return Guard("CProjectRepository::DoLoad", [&] { return static_cast<HRESULT>(repository::DoLoad(task)); });
}

HRESULT CProjectRepository::Start(repository::RepositoryTask task, bool synchronize, bool save, ActionDone done) {
  // A synchronous action gives its result straight to the caller: `done` is not called, the
  // running count does not change and nothing is queued for GetLastError.
  if (synchronize) return Run(task, save);
  // The thread needs its own share of the record, because it still locks, counts and notifies
  // after it has let go of the object, which may be destroyed by then.
  const std::shared_ptr<Actions> actions = actions_;
  // Counted before the thread exists, so a caller that asks get_ActionFinished right after Start
  // returns cannot read "finished" for a thread that has not begun. Both catch branches below take
  // the count back.
  actions->running.fetch_add(1);
  try {
    // The thread holds the object until it ends. Its result is kept for
    // GetLastError, logged and handed to `done`; the task and the object
    // are let go before the count drops, so a caller that saw the action
    // finish may drop the link's server at once.
    CComPtr<CComObject<CProjectRepository>> self(static_cast<CComObject<CProjectRepository>*>(this));
    std::thread([self, task = std::move(task), save, actions, done = std::move(done)]() mutable {
      HRESULT hr = S_OK;
      CComPtr<IErrorInfo> info;
      {
        // The task moves into this inner block so that its copy of the link is released at the
        // block's end, before the count drops. The lambda's own task is reset as well, since it
        // lives until the thread ends.
        const repository::RepositoryTask mine = std::move(task);
        task = repository::RepositoryTask();
        // Starts with no error object on the thread, so what GetErrorInfo finds after a failure
        // was set during this run.
        SetErrorInfo(0, nullptr);
        hr = Run(mine, save);
        // Taken before `done` makes calls of its own on this thread.
        if (FAILED(hr)) {
          GetErrorInfo(0, &info);
          LogActionFailure(save, hr, info.get(), mine.serverPath);
        }
        if (done) {
          try {
            done(hr);
          } catch (...) {
            // What the caller does with the result is its own; the result
            // is kept all the same.
          }
          // Releases whatever the callback captured while the action still counts as running.
          done = nullptr;
        }
      }
      // This may be the last reference and destroy the repository on this thread, so from here on
      // only `actions` may be used, not a member.
      self = nullptr;
      {
        const std::lock_guard lock(actions->lock);
        if (FAILED(hr)) {
          // The queue is bounded: at kKeptFailures entries the oldest is dropped for the new one.
          if (actions->failures.size() == kKeptFailures) actions->failures.pop_front();
          actions->failures.push_back({hr, std::move(info)});
        }
        // The count is atomic, yet it drops under the lock. Otherwise it could reach 0 between the
        // waiter's test and its sleep in WaitForActions, and the notification would be missed. The
        // failure is queued first, so whoever sees 0 can already fetch it.
        actions->running.fetch_sub(1);
      }
      actions->ended.notify_all();
    }).detach();
  } catch (const std::system_error& error) {
    // No thread was started, so nothing else would lower the count; left raised, the object would
    // look busy for good.
    actions->running.fetch_sub(1);
    return qv::core::Win32HResult(error.code().value());
  } catch (const std::bad_alloc&) {
    actions->running.fetch_sub(1);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CProjectRepository::SaveFrom(std::u16string clientPath, std::u16string serverPath, BSTR filter,
                                     bool synchronize, ActionDone done) {
  // Uses the object's link and fallback path but replaces both folder paths in the task only; the
  // stored paths stay as they are for other calls.
  repository::RepositoryTask task = MakeTask(filter, true);
  task.clientPath = std::move(clientPath);
  task.serverPath = std::move(serverPath);
  return Start(std::move(task), synchronize, true, std::move(done));
}

bool CProjectRepository::WaitForActions(std::chrono::milliseconds limit) {
  std::unique_lock lock(actions_->lock);
  // Waits for all background actions of this object together, and returns false if one is still
  // running when the limit passes.
  return actions_->ended.wait_for(lock, limit, [this] { return actions_->running.load() == 0; });
}

HRESULT CProjectRepository::SaveSync(BSTR filter, bool zip) { return Start(MakeTask(filter, zip), true, true); }

HRESULT CProjectRepository::LoadSync(BSTR filter, bool zip) { return Start(MakeTask(filter, zip), true, false); }

HRESULT CProjectRepository::GetEntityDownloadSize(BSTR filter, bool zip, std::int64_t* size) {
  if (!size) return E_POINTER;
  *size = 0;
  const repository::RepositoryTask task = MakeTask(filter, zip);
  // The size was set to 0 before the work, so a failure leaves 0 and not an old value.
  return Guard("CProjectRepository::DoGetEntityDownloadSize", [&] {
    *size = repository::DownloadSize(task);
    return S_OK;
  });
}

// Narrows the 64-bit size for the interface: 5,000,000,000 bytes are reported as 2,147,483,647.
// The output is written on failure too, normally as 0.
HRESULT CProjectRepository::GetEntityDownloadSize(BSTR Filter, VARIANT_BOOL Zip, LONG* Size) {
  if (!Size) return E_POINTER;
  std::int64_t whole = 0;
  const HRESULT hr = GetEntityDownloadSize(Filter, Zip == VARIANT_TRUE, &whole);
  *Size = whole > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(whole);
  return hr;
}

HRESULT CProjectRepository::get_Root(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // A null filter becomes empty text in the task.
  const repository::RepositoryTask task = MakeTask(nullptr, false);
  return Guard("CProjectRepository::get_Root", [&] { return repository::BuildRoot(task, pVal); });
}

HRESULT CProjectRepository::Load(BSTR Filter, VARIANT_BOOL Synchronize, BSTR* RootPath) {
  return LoadEx(Filter, Synchronize, nullptr, nullptr, RootPath);
}

HRESULT CProjectRepository::Save(BSTR Filter, VARIANT_BOOL Synchronize) {
  return SaveEx(Filter, Synchronize, nullptr, nullptr);
}

HRESULT CProjectRepository::Delete(BSTR Filter, LONG DeleteType) {
  const repository::RepositoryTask task = MakeTask(Filter, false);
  return Guard("CProjectRepository::Delete", [&] {
    // DeleteType is a set of bits: 1 deletes in the client folder, 2 on the server, 3 does both
    // with the client first. An exception from the client part skips the server part. With neither
    // bit set nothing is deleted and the answer is S_OK.
    if (DeleteType & 1) {
      const NAuxiliary::CAbsoluteFilePath base(std::u16string_view(repository::ClientFolderText(task.clientPath)));
      NAuxiliary::DeleteFiles(base, task.filter);
    }
    if (DeleteType & 2) repository::DeleteServerFiles(task.link, task.serverPath, task.filter);
    return S_OK;
  });
}

HRESULT CProjectRepository::get_ServerPath(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard lock(pathsLock_);
  *pVal = qv::AllocBstr(serverPath_);
  return *pVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT CProjectRepository::put_ServerPath(BSTR newVal) {
  // The permission is asked only once the link's context reports a login; before that the path is
  // stored without a check.
  const bool loggedIn = link_.Context() && link_.Context()->loginInfo.Get();
  if (loggedIn && !IsExtendedStorageAllowed(link_)) return RefuseExtendedStorage();
  const std::lock_guard lock(pathsLock_);
  serverPath_ = TextOf(newVal);
  return S_OK;
}

// Stores the path without the permission test of put_ServerPath, so a caller has to be entitled to
// choose the folder itself.
void CProjectRepository::SetServerPathUnchecked(std::u16string path) {
  const std::lock_guard lock(pathsLock_);
  serverPath_ = std::move(path);
}

HRESULT CProjectRepository::get_ClientPath(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard lock(pathsLock_);
  *pVal = qv::AllocBstr(clientPath_);
  return *pVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT CProjectRepository::put_ClientPath(BSTR newVal) {
  const std::lock_guard lock(pathsLock_);
  clientPath_ = TextOf(newVal);
  return S_OK;
}

HRESULT CProjectRepository::Cancel() { return S_OK; }

HRESULT CProjectRepository::get_ActionFinished(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = actions_->running.load() == 0 ? 1 : 0;
  return S_OK;
}

HRESULT CProjectRepository::Progress(LONG* Total, LONG* Current, VARIANT*) {
  if (Total) *Total = 100;
  if (Current) {
    // The connection's percentage, which a download's expected total shapes
    // while the link transfers; 0 once the connection is gone.
    const CRemApiContext* context = link_.Context();
    IOwnerConnection* owner = context ? context->Owner() : nullptr;
    *Current = owner ? owner->ProgressValue() : 0;
  }
  return S_OK;
}

HRESULT CProjectRepository::GetLastError() {
  Failure oldest;
  {
    const std::lock_guard lock(actions_->lock);
    if (actions_->failures.empty()) return S_OK;
    // Each call takes one failure out, oldest first. After two failed background actions, the
    // first two calls return their results in the order they were queued and the third returns
    // S_OK.
    oldest = std::move(actions_->failures.front());
    actions_->failures.pop_front();
  }
  // Error information belongs to a thread, so the object taken on the transfer's thread is set
  // again on the caller's. A null one clears what was there.
  SetErrorInfo(0, oldest.info.get());
  return oldest.result;
}

HRESULT CProjectRepository::SaveEx(BSTR Filter, VARIANT_BOOL Synchronize, VARIANT*, VARIANT_BOOL* NonFatal) {
  if (NonFatal) *NonFatal = VARIANT_FALSE;
  return Start(MakeTask(Filter, true), Synchronize != VARIANT_FALSE, true);
}

HRESULT CProjectRepository::LoadEx(BSTR Filter, VARIANT_BOOL Synchronize, VARIANT*, VARIANT_BOOL* NonFatal,
                                   BSTR* RootPath) {
  if (RootPath) *RootPath = nullptr;
  if (NonFatal) *NonFatal = VARIANT_FALSE;
  repository::RepositoryTask task = MakeTask(Filter, true);
  // Copied before the task is moved away, so RootPath names the folder this load uses even if
  // put_ClientPath is called meanwhile.
  const std::u16string clientPath = task.clientPath;
  const HRESULT hr = Start(std::move(task), Synchronize != VARIANT_FALSE, false);
  // A synchronous load reports the folder even when it failed; a background load does so only if
  // its thread could be started.
  if (RootPath && (Synchronize != VARIANT_FALSE || SUCCEEDED(hr))) {
    *RootPath = qv::AllocBstr(clientPath);
    if (!*RootPath) return E_OUTOFMEMORY;
  }
  return hr;
}

HRESULT CProjectRepository::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IID_IExtendedStorage ? S_OK : S_FALSE;
}
