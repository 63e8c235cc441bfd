#pragma once
// CCustomization: one project's customization, its section objects and
// the machinery that loads them.
//
// Loading. The sections load in two groups: the foreground ones on the
// caller's thread and, when background loading is on, "Lists" and "Users"
// on a worker thread with a server link of its own. Every request names
// each section with the digest of the copy the client holds ("@$@" for
// none), so the server sends only the sections that differ; before the
// first request of each group the cached texts are applied, so their
// digests go out. Answers are applied in a fixed order under the object
// lock.
//
// Locks, in the order they are taken (the store makes and first loads
// the customization under its making lock, never under the store's
// lock, since the load calls the server): the load gate (a load runs; taken by StartAsyncLoad, given back by
// the worker), then the background section gates ("Lists", then "Users";
// held by the worker while it loads them, taken by every reader of those
// sections), then the object lock. Nobody waits for a gate holding the
// object lock, and no server call is made under the object lock. The
// worker takes no store, factory, entity or connection lock.
//
// "Groups" before "Users": the foreground apply sets the groups event
// after "Groups" (and in any case when it ends), and the worker waits for
// it, bounded, before it applies its answer, holding no lock the
// foreground needs.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/entities/customization/cache_store.h"
#include "client/entities/customization/customization_server.h"
#include "client/entities/customization/load_locks.h"
#include "client/entities/customization/section_names.h"
#include "client/entities/customization/section_set.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/com/com_ptr.h"
#include "platform/system/critical_section.h"
#include "platform/system/handle.h"
#include "platform/text/case.h"
#include "platform/locks/ranked.h"

namespace qv::customization {

class CCustomizationSection;

struct CustomizationSetup {
  bool backgroundLoad = true;
  // Null: no cache files.
  std::shared_ptr<CacheStore> cache;
  // Takes a second handle of the worker thread, so that the end of the
  // session can wait for it; may be empty.
  std::function<void(HANDLE)> keepWorker;
  // The limit of every wait for a lock (ms).
  DWORD waitLimit = 60000;
  // The session's user, whom LoggedInUser finds in the users section.
  CBstr userName;
};

class CCustomization : public std::enable_shared_from_this<CCustomization> {
 public:
  CCustomization(std::unique_ptr<ICustomizationServer> server, CustomizationSetup setup);
  ~CCustomization();
  CCustomization(const CCustomization&) = delete;
  CCustomization& operator=(const CCustomization&) = delete;

  // Makes the section objects of the registered makers and the locks.
  HRESULT InitSections();
  // The first load: the foreground sections now, the background ones on
  // the worker. Call once, after InitSections.
  HRESULT StartAsyncLoad();
  // Reloads every section (waits for a running background load first).
  HRESULT Load();
  // Applies the cached texts again before the reload.
  HRESULT Rollback();
  // The server of later calls (the caller's link).
  void SetServer(std::unique_ptr<ICustomizationServer> server);
  // Binds every section object to the caller's link.
  void BindSections(const CRemApiLinkXPtr& link);

  // A section's object for a client, under its gate when it has one;
  // 5200 "<label> are not initialized." when it has no object.
  HRESULT GetSection(std::u16string_view name, std::u16string_view label, IDispatch** object);
  // The first section in the fixed order that reports a change.
  HRESULT IsChanged(VARIANT_BOOL* changed);
  HRESULT LoggedInUser(IDispatch** user);
  CBstr Version();
  bool BackgroundLoad() const { return setup_.backgroundLoad; }
  // The digest the next request sends for a section.
  CBstr DigestOf(std::u16string_view name);
  // A section's object, for the questions other faces ask of it; null
  // when there is none.
  std::shared_ptr<CCustomizationSection> SectionObject(std::u16string_view name);

  HRESULT ServerCall(const CBstr& operation, const CBstr& request, CBstr& answer);
  // The object lock, which section objects take around their own members
  // (never across a server call).
  qv::locks::CriticalSection& ObjectLock() { return lock_; }

  // ---- What a commit needs.
  // Lets a running load finish first: waits up to `ms` for the load gate
  // and gives it back at once; the outcome is not used.
  void AwaitLoad(DWORD ms);
  // Runs `body` with the background sections' gates and then the object
  // lock held, so that the sections' change texts are read as one state.
  // No server call may be made in it.
  HRESULT WithSectionsHeld(const std::function<HRESULT()>& body);
  // SetProjectCustomizationData, with no lock held.
  HRESULT CommitData(const CBstr& request, CBstr& answer);
  // Applies a commit's answer to every section, rewriting their cache
  // files and clearing the workflow's script flags.
  HRESULT ApplyCommitAnswer(const CBstr& answer);

  // The session ends: waits up to `ms` for the worker, then tells it to
  // drop whatever it still receives. Safe to call more than once.
  void Stop(DWORD ms);

 private:
  struct Slot {
    const SectionInfo* info = nullptr;
    CBstr digest{kNeverLoadedDigest};
  };
  using GateMap = std::map<std::u16string, LoadGate, qv::text::NoCaseLess>;

  SectionNameSet ForegroundSet() const;
  SectionNameSet BackgroundSet() const;
  SectionNameSet AllSet() const;
  CBstr BuildRequest(const SectionNameSet& set);
  // The cached texts of the set's sections as one answer record.
  CBstr ReadCachedSections(const SectionNameSet& set);
  HRESULT ApplyCached(const SectionNameSet& set);
  HRESULT ApplyCustomizationData(const CBstr& answer, const SectionNameSet& set);
  HRESULT ApplySection(std::u16string_view name, const CFrec& answer, const SectionNameSet& set,
                       bool& permissionsChanged);
  HRESULT ApplyLoggedInUser(const CFrec& answer);
  // Takes and gives back the gates of background sections.
  HRESULT TakeGates(const std::vector<std::u16string_view>& names);
  void ReleaseGates(const std::vector<std::u16string_view>& names);
  // The worker's gates, each released at most once.
  void ReleaseWorkerGate(std::u16string_view name);
  void RunWorker(std::unique_ptr<ICustomizationServer> server);
  std::shared_ptr<ICustomizationServer> Server();

  CustomizationSetup setup_;
  qv::locks::CriticalSection lock_{qv::locks::Rank::kCustomization, "customization"};
  qv::locks::Mutex serverLock_{qv::locks::Rank::kLeaf, "customization server"};  // the server of the callers' thread
  std::shared_ptr<ICustomizationServer> server_;
  std::map<std::u16string, Slot, qv::text::NoCaseLess> slots_;
  std::map<std::u16string, std::shared_ptr<CCustomizationSection>, qv::text::NoCaseLess> objects_;
  CComPtr<IDispatch> loggedInUser_;
  CBstr version_;
  // Whether the cache files were applied since the last rollback: asked
  // and set by loads of any thread and cleared by a rollback, so one
  // atomic exchange decides which load applies them.
  std::atomic<bool> foregroundCached_{false};
  bool backgroundCached_ = false;

  LoadGate loadGate_;
  GateMap sectionGates_;
  GroupsEvent groupsEvent_;
  // Gates the worker still holds; touched by the worker alone once it runs.
  std::map<std::u16string, bool, qv::text::NoCaseLess> workerHolds_;
  qv::sys::UniqueHandle worker_;
  std::atomic<bool> stopped_{false};
};

}  // namespace qv::customization
