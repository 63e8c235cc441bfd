#pragma once
// CProjectRepository: a server folder of the project's repository paired
// with a local folder. It uploads what a transfer filter selects from the
// local folder (as one archive, or a single file), downloads what is
// missing or outdated locally, deletes on either side and lists the server
// folder as a tree of FileData objects.
//
// The paths are read and written under a leaf lock; an action copies them
// when it starts. Actions started without waiting run on a thread of their
// own that keeps the object alive; ActionFinished reads 1 once none runs.
// Nobody waits for such an action, so its failure is kept (with its error
// information) for GetLastError and written to the client log.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/entities/defects/repository/repository_task.h"
#include "client/idl/repository.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/errors/errorinfo.h"
#include "platform/locks/ranked.h"

class CProjectRepository : public CComObjectRootEx<CComMultiThreadModel>,
                           public CComCoClass<CProjectRepository, &CLSID_ProjectRepository>,
                           public IDispatchImpl<IExtendedStorage>,
                           public IExtendedStorageInternal2,
                           public ISupportErrorInfo {
 public:
  QV_INTERFACE_MAP_BEGIN(CProjectRepository)
    QV_INTERFACE(IExtendedStorage)
    QV_INTERFACE_AS(IDispatch, IExtendedStorage)
    QV_INTERFACE(IExtendedStorageInternal)
    QV_INTERFACE(IExtendedStorageInternal2)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // Bound to a copy of the owner's link; the fallback server path serves a
  // load that finds nothing under a run's folder.
  static CComPtr<CComObject<CProjectRepository>> Create(const CRemApiLinkXPtr& link, std::u16string fallbackServerPath);

  // Runs on the action's thread with the result once the work of an action
  // started without waiting is done, before the action counts as finished.
  using ActionDone = std::function<void(HRESULT)>;

  // A save as Save makes it, but from a local folder and into a server
  // folder of the caller's, so that a transfer of the caller's own never
  // re-aims the paths another user of this storage relies on. Without
  // waiting it is one of this storage's actions (ActionFinished,
  // GetLastError) and `done` hears its result.
  HRESULT SaveFrom(std::u16string clientPath, std::u16string serverPath, BSTR filter, bool synchronize,
                   ActionDone done = {});
  // Waits until no action started without waiting runs, at most `limit`:
  // true when none runs.
  bool WaitForActions(std::chrono::milliseconds limit);

  // A save or load on the caller's thread, with the zip choice given.
  HRESULT SaveSync(BSTR filter, bool zip);
  HRESULT LoadSync(BSTR filter, bool zip);
  // The whole 64-bit size; the face's 32-bit one is held at its largest.
  HRESULT GetEntityDownloadSize(BSTR filter, bool zip, std::int64_t* size);

  HRESULT SaveSync(BSTR Filter, VARIANT_BOOL Zip) override { return SaveSync(Filter, Zip == VARIANT_TRUE); }
  HRESULT LoadSync(BSTR Filter, VARIANT_BOOL Zip) override { return LoadSync(Filter, Zip == VARIANT_TRUE); }
  HRESULT GetEntityDownloadSize(BSTR Filter, VARIANT_BOOL Zip, LONG* Size) override;

  HRESULT get_Root(IDispatch** pVal) override;
  HRESULT Load(BSTR Filter, VARIANT_BOOL Synchronize, BSTR* RootPath) override;
  HRESULT Save(BSTR Filter, VARIANT_BOOL Synchronize) override;
  HRESULT Delete(BSTR Filter, LONG DeleteType) override;
  HRESULT get_ServerPath(BSTR* pVal) override;
  // Refused (1300) while logged in without the right to extended storage.
  HRESULT put_ServerPath(BSTR newVal) override;
  // The server folder as its owner aims it (an attachment factory at its
  // owner's attachment folder), without that check: the owner's folder is
  // the client's own choice, not a caller's.
  void SetServerPathUnchecked(std::u16string path);
  HRESULT get_ClientPath(BSTR* pVal) override;
  HRESULT put_ClientPath(BSTR newVal) override;
  HRESULT Cancel() override;
  HRESULT get_ActionFinished(LONG* pVal) override;
  // Total 100, current the progress value of the connection that opened
  // the session; the file list is left alone.
  HRESULT Progress(LONG* Total, LONG* Current, VARIANT* FileList) override;
  // The failure of the oldest action started without waiting that failed
  // and was not reported yet (then forgotten), with the error information
  // it left; S_OK when none.
  HRESULT GetLastError() override;
  HRESULT SaveEx(BSTR Filter, VARIANT_BOOL Synchronize, VARIANT* FileList, VARIANT_BOOL* NonFatal) override;
  HRESULT LoadEx(BSTR Filter, VARIANT_BOOL Synchronize, VARIANT* FileList, VARIANT_BOOL* NonFatal,
                 BSTR* RootPath) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  repository::RepositoryTask MakeTask(BSTR filter, bool zip);
  // Runs the work now, or on a thread of its own when not synchronize.
  HRESULT Start(repository::RepositoryTask task, bool synchronize, bool save, ActionDone done = {});
  static HRESULT Run(const repository::RepositoryTask& task, bool save);

  CRemApiLinkXPtr link_;
  std::u16string fallbackServerPath_;
  qv::locks::Mutex pathsLock_{qv::locks::Rank::kLeaf, "project repository paths"};
  std::u16string serverPath_;
  std::u16string clientPath_;
  // The actions started without waiting: how many still run, and the
  // failures of those that ended, one per action, oldest first, each with
  // the error information its thread left; only the latest kKeptFailures
  // are kept, as a caller that never asks would otherwise let them grow
  // without end (each is in the client log too). Shared with their
  // threads, which drop it last.
  static constexpr std::size_t kKeptFailures = 64;
  struct Failure {
    HRESULT result = S_OK;
    CComPtr<IErrorInfo> info;
  };
  struct Actions {
    std::atomic<int> running{0};
    qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "project repository actions"};
    std::condition_variable_any ended;  // with lock, each time one ends
    std::deque<Failure> failures;
  };
  const std::shared_ptr<Actions> actions_ = std::make_shared<Actions>();
};
