/*
 * Loads a project's section texts and gives callers access to the section objects. slots_ holds
 * the digest that each request sends and objects_ the sections themselves; an answer, whether from
 * the cache, a load or a commit, goes through ApplyCustomizationData, which walks a fixed order
 * and normally hands the text on to ApplySection. Readers call TakeGates, then enter lock_, then
 * call ReleaseGates. StartAsyncLoad takes the load gate and the background gates on the calling
 * thread and RunWorker gives them back on its own, so a start that fails must release them itself.
 * InitSections has to run first, since it makes the objects and the gates.
 */
#include "client/entities/customization/customization.h"

#include <utility>

#include "client/core/errors/global_errors.h"
#include "client/entities/customization/caught_error.h"
#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/section_registry.h"
#include "platform/com/activation.h"
#include "platform/system/last_error.h"
#include "platform/system/thread.h"
#include "platform/system/wait.h"
#include "platform/locks/ranked.h"

namespace qv::customization {
namespace {

constexpr LONG kNotInitialized = 5200;
constexpr UINT kNotInitializedFormat = 266;
constexpr std::u16string_view kWorkflow = u"Workflow";
// The object under this name also reads the sections that are kept whole, through
// RefreshFromAnswer.
constexpr std::u16string_view kPermissions = u"Tables";

bool Same(std::u16string_view a, std::u16string_view b) { return qv::text::CompareNoCase(a, b) == 0; }

// Leaves a critical section for its scope and takes it back after.
class Entered {
 public:
  // The lock is held from construction to destruction, so an early return or an exception gives it
  // back too.
  explicit Entered(qv::locks::CriticalSection& lock) : lock_(lock) { lock_.Enter(); }
  ~Entered() { lock_.Leave(); }
  Entered(const Entered&) = delete;
  Entered& operator=(const Entered&) = delete;

 private:
  qv::locks::CriticalSection& lock_;
};

}  // namespace

CCustomization::CCustomization(std::unique_ptr<ICustomizationServer> server, CustomizationSetup setup)
    : setup_(std::move(setup)), server_(std::move(server)) {
  // Each loadable section starts with the never-loaded digest, so without a cached copy the first
  // request asks for it in full.
  for (const SectionInfo& info : LoadableSections()) slots_[std::u16string(info.name)].info = &info;
}

CCustomization::~CCustomization() = default;

// Hands out a shared copy, so a call in progress keeps its server alive while SetServer puts
// another in place, and serverLock_ is not held during the call.
std::shared_ptr<ICustomizationServer> CCustomization::Server() {
  const std::lock_guard guard(serverLock_);
  return server_;
}

void CCustomization::SetServer(std::unique_ptr<ICustomizationServer> server) {
  // Outlives the guard below, so the old server's destructor runs without serverLock_.
  std::shared_ptr<ICustomizationServer> replaced;
  const std::lock_guard guard(serverLock_);
  replaced = std::exchange(server_, std::move(server));
}

void CCustomization::BindSections(const CRemApiLinkXPtr& link) {
  // The objects are copied out under the lock and bound after it is released; the shared pointers
  // keep them alive even if objects_ is cleared meanwhile.
  std::vector<std::shared_ptr<CCustomizationSection>> sections;
  {
    const Entered entered(lock_);
    for (const auto& [name, object] : objects_) sections.push_back(object);
  }
  for (const auto& section : sections) section->Bind(link);
}

// Needs a CCustomization already owned by a shared_ptr, because weak_from_this would otherwise
// give the sections an expired owner. The digests in slots_ are not reset here.
HRESULT CCustomization::InitSections() {
  const Entered entered(lock_);
  objects_.clear();
  loggedInUser_.Release();
  std::vector<std::u16string_view> names;
  for (const SectionInfo& info : LoadableSections()) {
    // A section kept whole gets no object of its own. The two names added below get one in any
    // case.
    if (!IsKeptWhole(info.name)) names.push_back(info.name);
  }
  names.push_back(kPermissions);
  names.push_back(kWorkflow);
  for (const std::u16string_view name : names) {
    const SectionMaker maker = FindSectionMaker(name);
    // A name without a maker is no error: ApplySection still keeps its digest, and GetSection
    // answers 5200 for it.
    if (!maker) continue;
    std::shared_ptr<CCustomizationSection> made = maker();
    if (!made) return E_OUTOFMEMORY;
    made->SetOwner(weak_from_this());
    objects_[std::u16string(name)] = std::move(made);
  }
  // Without background loading no gate is created and sectionGates_ stays empty, so TakeGates and
  // ReleaseGates find nothing to do and the object lock alone guards the sections.
  if (!setup_.backgroundLoad) return S_OK;
  if (const HRESULT hr = loadGate_.Create(); FAILED(hr)) return hr;
  if (const HRESULT hr = groupsEvent_.Create(); FAILED(hr)) return hr;
  for (const SectionInfo& info : LoadableSections()) {
    if (!IsBackgroundCapable(info.name)) continue;
    if (const HRESULT hr = sectionGates_[std::u16string(info.name)].Create(); FAILED(hr)) return hr;
  }
  return S_OK;
}

// Splits the loadable sections with BackgroundSet so that each falls in exactly one of the two.
// With background loading off, this set has them all and the other is empty.
SectionNameSet CCustomization::ForegroundSet() const {
  SectionNameSet set;
  for (const SectionInfo& info : LoadableSections()) {
    if (!setup_.backgroundLoad || !IsBackgroundCapable(info.name)) set.names.push_back(info.name);
  }
  return set;
}

SectionNameSet CCustomization::BackgroundSet() const {
  SectionNameSet set;
  // The worker applies its answer beside the foreground load, and must not clear the script flags
  // a second time.
  set.resetWorkflowFlags = false;
  if (!setup_.backgroundLoad) return set;
  for (const SectionInfo& info : LoadableSections()) {
    if (IsBackgroundCapable(info.name)) set.names.push_back(info.name);
  }
  return set;
}

SectionNameSet CCustomization::AllSet() const {
  SectionNameSet set = ForegroundSet();
  for (const std::u16string_view name : BackgroundSet().names) set.names.push_back(name);
  return set;
}

CBstr CCustomization::DigestOf(std::u16string_view name) {
  const Entered entered(lock_);
  const auto slot = slots_.find(std::u16string(name));
  // An unknown name gives an empty text, not the never-loaded digest.
  return slot == slots_.end() ? CBstr() : slot->second.digest;
}

std::shared_ptr<CCustomizationSection> CCustomization::SectionObject(std::u16string_view name) {
  const Entered entered(lock_);
  const auto found = objects_.find(std::u16string(name));
  return found == objects_.end() ? nullptr : found->second;
}

CBstr CCustomization::BuildRequest(const SectionNameSet& set) {
  const Entered entered(lock_);
  CFrec request;
  for (const std::u16string_view name : set.names) request.Add(name, slots_[std::u16string(name)].digest);
  // Asks for the session's user alone while the full "Users" section is left to the worker.
  // StartAsyncLoad sets this only when the set does not contain "Users", so the name is not added
  // twice.
  if (set.loggedInUserOnly) request.Add(u"Users", kLoggedInUserOnly);
  return request.WriteText();
}

// A missing cache, a set without cached texts and a failing read all give an empty text, which
// changes no digest; the server then sends those sections as if there were no cache.
CBstr CCustomization::ReadCachedSections(const SectionNameSet& set) {
  if (!setup_.cache) return CBstr();
  try {
    const Entered entered(lock_);
    CFrec record;
    for (const std::u16string_view name : set.names) {
      const CBstr text = setup_.cache->Read(name);
      if (!text.IsEmpty()) record.Add(name, text);
    }
    return record.GetCount() == 0 ? CBstr() : record.WriteText();
  } catch (...) {
    return CBstr();
  }
}

HRESULT CCustomization::ApplyCached(const SectionNameSet& set) {
  SectionNameSet cached = set;
  // The texts come from the cache files, so writing them back would be pointless. The gates stay
  // closed as well, because a cached copy may be out of date and readers must wait for the
  // server's answer.
  cached.writeCache = false;
  cached.loggedInUserOnly = false;
  cached.releaseSectionLocks = false;
  return ApplyCustomizationData(ReadCachedSections(set), cached);
}

// Loads one section's text and records its digest. The caller holds lock_. A section outside the
// set or absent from the answer keeps its object, digest and cache file as they are.
HRESULT CCustomization::ApplySection(std::u16string_view name, const CFrec& answer, const SectionNameSet& set,
                                     bool& permissionsChanged) {
  if (!set.Contains(name)) return S_OK;
  const int index = answer.IndexOf(name);
  if (index < 0) return S_OK;
  // Set before the test for an empty text, so a section that is named but empty still leads to a
  // refresh of the permissions.
  if (Same(name, u"Fields") || IsKeptWhole(name)) permissionsChanged = true;
  const CBstr text = answer.GetValueAt(index);
  if (text.IsEmpty()) return S_OK;
  Slot& slot = slots_[std::u16string(name)];
  HRESULT hr = S_OK;
  CBstr digest;
  // For a section kept whole the lookup is skipped on purpose, which sends it to the branch that
  // only reads the digest.
  const auto object = IsKeptWhole(name) ? objects_.end() : objects_.find(std::u16string(name));
  try {
    if (object != objects_.end()) {
      hr = object->second->LoadFromSection(text);
      digest = object->second->Digest();
    } else {
      // No object (yet), or a text the permissions object reads from the
      // whole answer: the digest is kept here.
      CFrec record;
      if (record.TrySetText(text) && record.ReadRecord() == 1) {
        digest = record.Get(u"DIGEST");
      } else {
        hr = Global::MakeQvError(5000, 236u, IID_NULL, IID_NULL);
      }
    }
  } catch (...) {
    // The worker's gate is given back on failure too, so readers do not wait for the rest of the
    // answer. They still cannot read a half-loaded section, since the caller holds lock_ until it
    // is done.
    if (set.releaseSectionLocks) ReleaseWorkerGate(name);
    slot.digest = CBstr(kNeverLoadedDigest);
    throw;
  }
  if (set.releaseSectionLocks) ReleaseWorkerGate(name);
  // A section that failed to load is asked for again in full next time
  // and keeps no cache file that would claim otherwise.
  if (FAILED(hr)) {
    slot.digest = CBstr(kNeverLoadedDigest);
    return hr;
  }
  // Recorded only after a successful load, so the next request does not claim a copy that the
  // object does not hold.
  slot.digest = digest;
  if (set.writeCache && setup_.cache) setup_.cache->Write(name, text);
  return hr;
}

// Makes the user from the answer's "Users" text without loading the section. The digest in the
// "Users" slot is left alone on purpose: if it changed here, the worker's request would claim a
// section that was never loaded.
HRESULT CCustomization::ApplyLoggedInUser(const CFrec& answer) {
  const int index = answer.IndexOf(u"Users");
  if (index < 0 || answer.GetValueAt(index).IsEmpty()) return S_OK;
  const auto users = objects_.find(std::u16string(u"Users"));
  auto* source = users == objects_.end() ? nullptr : dynamic_cast<ILoggedInUserSource*>(users->second.get());
  if (!source) return S_OK;
  CComPtr<IDispatch> user;
  const HRESULT hr = source->MakeLoggedInUser(answer.GetValueAt(index), &user);
  if (FAILED(hr)) return hr;
  loggedInUser_ = std::move(user);
  return S_OK;
}

// Applies one answer under lock_ from start to end. Exceptions become an HRESULT here, which
// matters to RunWorker, as it has no handler of its own around this call.
HRESULT CCustomization::ApplyCustomizationData(const CBstr& answer, const SectionNameSet& set) {
  const Entered entered(lock_);
  try {
    // Done before the answer is looked at, so the flags are cleared even when the server sends
    // nothing new.
    if (set.resetWorkflowFlags) {
      const auto workflow = objects_.find(std::u16string(kWorkflow));
      if (auto* flags = workflow == objects_.end() ? nullptr : dynamic_cast<IWorkflowFlags*>(workflow->second.get())) {
        if (const HRESULT hr = flags->ResetScriptFlags(); FAILED(hr)) return hr;
      }
    }
    if (answer.IsEmpty()) return S_OK;
    CFrec record;
    // An answer that is not a readable record counts as nothing to apply.
    if (!record.TrySetText(answer) || record.ReadRecord() != 1) return S_OK;
    bool permissionsChanged = false;
    for (const std::u16string_view name : ApplyOrder()) {
      HRESULT hr = S_OK;
      if (Same(name, u"Users") && set.loggedInUserOnly) {
        hr = ApplyLoggedInUser(record);
      } else {
        hr = ApplySection(name, record, set, permissionsChanged);
      }
      // The first failure ends the walk. Sections already applied keep their new contents and
      // digests, while the version and the permissions are not updated.
      if (FAILED(hr)) return hr;
      // Depends on the set and not on the answer: when "Groups" is unchanged the server leaves it
      // out, and the worker must still be let through.
      if (Same(name, u"Groups") && setup_.backgroundLoad && set.Contains(u"Groups")) groupsEvent_.Set();
    }
    // The cached texts carry no version: applying them (the worker does so
    // while the foreground answer may already be in) keeps the one the
    // server last gave.
    if (record.Exists(u"VERSION")) version_ = record.Get(u"VERSION");
    // Comes after the walk because the permissions are read from the whole record, and runs once
    // however many sections asked for it.
    if (permissionsChanged) {
      const auto tables = objects_.find(std::u16string(kPermissions));
      if (auto* permissions =
              tables == objects_.end() ? nullptr : dynamic_cast<ICustomizationTables*>(tables->second.get())) {
        permissions->RefreshFromAnswer(record.WriteText());
      }
    }
    return S_OK;
  } catch (...) {
    return CaughtError(IID_NULL, IID_NULL);
  }
}

// Takes all the gates or none. If "Lists" is taken and the wait for "Users" then times out,
// "Lists" is given back before the error is returned. Names without a gate are passed over, so
// callers can hand in any section.
HRESULT CCustomization::TakeGates(const std::vector<std::u16string_view>& names) {
  std::vector<std::u16string_view> taken;
  for (const std::u16string_view name : names) {
    const auto gate = sectionGates_.find(std::u16string(name));
    if (gate == sectionGates_.end()) continue;
    if (const HRESULT hr = gate->second.Wait(setup_.waitLimit); FAILED(hr)) {
      ReleaseGates(taken);
      return hr;
    }
    taken.push_back(name);
  }
  return S_OK;
}

void CCustomization::ReleaseGates(const std::vector<std::u16string_view>& names) {
  for (const std::u16string_view name : names) {
    const auto gate = sectionGates_.find(std::u16string(name));
    if (gate != sectionGates_.end()) gate->second.Release();
  }
}

// The flag is cleared before the release because RunWorker goes over all its gates again at the
// end. By then a reader may have taken this one, and a second release would open it under that
// reader.
void CCustomization::ReleaseWorkerGate(std::u16string_view name) {
  const auto held = workerHolds_.find(std::u16string(name));
  if (held == workerHolds_.end() || !held->second) return;
  held->second = false;
  sectionGates_[std::u16string(name)].Release();
}

HRESULT CCustomization::StartAsyncLoad() {
  if (setup_.backgroundLoad) {
    if (const HRESULT hr = loadGate_.Wait(setup_.waitLimit); FAILED(hr)) return hr;
    // The gates are the worker's from before it starts, so a reader that
    // comes first waits for the load instead of seeing empty sections.
    const SectionNameSet background = BackgroundSet();
    if (const HRESULT hr = TakeGates(background.names); FAILED(hr)) {
      loadGate_.Release();
      return hr;
    }
    // Filled before the thread starts, since the worker reads the map without a lock.
    for (const std::u16string_view name : background.names) workerHolds_[std::u16string(name)] = true;
    // A signal left from before would let the worker apply "Users" ahead of this load's "Groups".
    groupsEvent_.Reset();
    std::unique_ptr<ICustomizationServer> own;
    HRESULT hr = Server()->Clone(own);
    HANDLE thread = nullptr;
    if (SUCCEEDED(hr)) {
      auto self = shared_from_this();
      // Ownership passes as a plain pointer: the worker wraps it again at once, and it is deleted
      // below when no thread starts.
      auto* server = own.release();
      // The worker lets go of the customization before its function
      // returns, so that whoever closes the thread's last handle (the end of
      // the customization, or of the session) waits for the thread's exit.
      thread = qv::sys::StartThread([self, server](std::stop_token) mutable -> DWORD {
        std::shared_ptr<CCustomization> held = std::move(self);
        held->RunWorker(std::unique_ptr<ICustomizationServer>(server));
        held.reset();
        return 0;
      });
      if (!thread) {
        delete server;
        hr = HRESULT_FROM_WIN32(GetLastError());
        // GetLastError may be 0, which converts to S_OK; without this line the failed start would
        // pass for a success and the gates would stay closed.
        if (SUCCEEDED(hr)) hr = E_FAIL;
      }
    }
    if (FAILED(hr)) {
      // No worker exists to give anything back, so everything taken above is undone here, in the
      // reverse order.
      workerHolds_.clear();
      ReleaseGates(background.names);
      groupsEvent_.Set();
      loadGate_.Release();
      return hr;
    }
    worker_.reset(thread);
    // The receiver gets a handle of its own, so closing it does not affect worker_.
    if (setup_.keepWorker) setup_.keepWorker(qv::sys::DuplicateHandle(thread));
  }

  SectionNameSet foreground = ForegroundSet();
  // exchange returns the old value, so only the first load applies the files. It has to happen
  // before BuildRequest, which reads the digests this sets.
  if (!foregroundCached_.exchange(true)) ApplyCached(foreground);
  {
    const Entered entered(lock_);
    // True only while the user is unknown and "Users" is the worker's, so that LoggedInUser can
    // answer without waiting for the whole section.
    foreground.loggedInUserOnly = !loggedInUser_ && !foreground.Contains(u"Users");
  }
  CBstr answer;
  HRESULT hr = Server()->GetData(BuildRequest(foreground), answer);
  if (SUCCEEDED(hr)) {
    foreground.writeCache = true;
    hr = ApplyCustomizationData(answer, foreground);
  }
  // However the foreground load ended, the worker's "Users" need not wait
  // any longer.
  if (setup_.backgroundLoad) groupsEvent_.Set();
  return hr;
}

void CCustomization::RunWorker(std::unique_ptr<ICustomizationServer> server) {
  // A failed initialisation must not be paired with CoUninitialize at the end, hence the flag.
  const bool initialised = SUCCEEDED(CoInitializeEx(nullptr, 0x2 /* single-threaded apartment */));
  SectionNameSet background = BackgroundSet();
  if (!stopped_.load()) {
    // Read and set by the worker alone, which is why it needs no lock or atomic.
    if (!backgroundCached_) {
      ApplyCached(background);
      backgroundCached_ = true;
    }
    CBstr answer;
    // Tested again after the call, because Stop may have given up waiting while the server was
    // answering; the answer is then dropped, but the gates below are still released.
    if (!stopped_.load() && SUCCEEDED(server->GetData(BuildRequest(background), answer)) && !stopped_.load()) {
      // Bounded: after the limit the users load all the same.
      groupsEvent_.Wait(setup_.waitLimit);
      background.writeCache = true;
      background.releaseSectionLocks = true;
      ApplyCustomizationData(answer, background);
    }
  }
  // Catches the gates ApplySection did not release: sections missing from the answer, empty ones,
  // and all of them when the request failed or was dropped.
  for (const std::u16string_view name : background.names) ReleaseWorkerGate(name);
  server.reset();
  // The load gate goes last, so whoever gets it finds the worker's section gates released already.
  loadGate_.Release();
  if (initialised) CoUninitialize();
}

// Loads both groups in one request on the caller's thread. The load gate keeps it from running
// beside the worker.
HRESULT CCustomization::Load() {
  if (setup_.backgroundLoad) {
    if (const HRESULT hr = loadGate_.Wait(setup_.waitLimit); FAILED(hr)) return hr;
  }
  SectionNameSet all = AllSet();
  if (!foregroundCached_.exchange(true)) ApplyCached(all);
  CBstr answer;
  HRESULT hr = Server()->GetData(BuildRequest(all), answer);
  if (SUCCEEDED(hr)) {
    all.writeCache = true;
    hr = ApplyCustomizationData(answer, all);
  }
  if (setup_.backgroundLoad) {
    const HRESULT released = loadGate_.Release();
    // An error from the load itself is the one reported; a failed release shows only when the load
    // succeeded.
    if (SUCCEEDED(hr)) hr = released;
  }
  return hr;
}

HRESULT CCustomization::Rollback() {
  // The server sends no text for a section whose digest still matches, so without the cached copy
  // the user's changes to that section would remain. Clearing the flag makes Load apply the files
  // again.
  foregroundCached_.store(false);
  const HRESULT hr = Load();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CCustomization::GetSection(std::u16string_view name, std::u16string_view label, IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  const std::vector<std::u16string_view> gated = {name};
  // Looked up before the gate is taken, so asking for a section that has no object fails at once
  // and does not wait for a running load.
  std::shared_ptr<CCustomizationSection> section = SectionObject(name);
  if (!section) {
    const std::u16string text(label);
    return Global::MakeFormatQvError(kNotInitialized, kNotInitializedFormat, text.c_str(), nullptr);
  }
  if (const HRESULT hr = TakeGates(gated); FAILED(hr)) return hr;
  HRESULT hr = S_OK;
  {
    const Entered entered(lock_);
    try {
      hr = section->QueryDispatch(object);
    } catch (...) {
      hr = Global::MakeQvError(5000, IID_NULL, IID_NULL);
    }
  }
  ReleaseGates(gated);
  return hr;
}

// Stops at the first section that has changed or fails. A section without an object is skipped and
// so counts as unchanged.
HRESULT CCustomization::IsChanged(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  *changed = VARIANT_FALSE;
  static constexpr std::u16string_view kOrder[] = {
      u"Modules", u"Groups",  u"MailConditions", u"KPITypes", u"BusinessViews", u"ReportProjectTemplates",
      u"BreakdownTypes", u"Actions", u"Lists", kPermissions, u"Fields", u"Users", u"RBT", kWorkflow, u"Types",
  };
  // The gates first, then the object lock: never the other way round.
  const SectionNameSet background = BackgroundSet();
  if (const HRESULT hr = TakeGates(background.names); FAILED(hr)) return hr;
  HRESULT hr = S_OK;
  {
    const Entered entered(lock_);
    try {
      for (const std::u16string_view name : kOrder) {
        const auto found = objects_.find(std::u16string(name));
        if (found == objects_.end()) continue;
        VARIANT_BOOL answer = VARIANT_FALSE;
        hr = found->second->IsChanged(&answer);
        if (FAILED(hr)) break;
        if (answer != VARIANT_FALSE) {
          *changed = VARIANT_TRUE;
          break;
        }
      }
    } catch (...) {
      hr = Global::MakeQvError(5000, IID_NULL, IID_NULL);
    }
  }
  ReleaseGates(background.names);
  return hr;
}

HRESULT CCustomization::LoggedInUser(IDispatch** user) {
  if (!user) return E_POINTER;
  *user = nullptr;
  {
    const Entered entered(lock_);
    // The user found by the foreground load is returned without touching the "Users" gate, so
    // callers are not held up by the worker.
    if (loggedInUser_) {
      *user = loggedInUser_.get();
      (*user)->AddRef();
      return S_OK;
    }
  }
  // Not known yet: the users section finds the session's user, once it
  // has loaded.
  const std::shared_ptr<CCustomizationSection> users = SectionObject(u"Users");
  auto* source = dynamic_cast<ILoggedInUserSource*>(users.get());
  if (!source) return Global::MakeFormatQvError(kNotInitialized, kNotInitializedFormat, u"Users", nullptr);
  const std::vector<std::u16string_view> gated = {u"Users"};
  if (const HRESULT hr = TakeGates(gated); FAILED(hr)) return hr;
  HRESULT hr = S_OK;
  {
    const Entered entered(lock_);
    try {
      CComPtr<IDispatch> found;
      hr = source->FindUser(setup_.userName, &found);
      // A search that succeeds without finding anyone returns its success code with a null user
      // and stores nothing, so the next call searches again.
      if (SUCCEEDED(hr) && found) {
        // The member takes a reference of its own, and Detach hands the other one to the caller.
        loggedInUser_ = found;
        *user = found.Detach();
      }
    } catch (...) {
      hr = Global::MakeQvError(5000, IID_NULL, IID_NULL);
    }
  }
  ReleaseGates(gated);
  return hr;
}

CBstr CCustomization::Version() {
  const Entered entered(lock_);
  return version_;
}

HRESULT CCustomization::ServerCall(const CBstr& operation, const CBstr& request, CBstr& answer) {
  return Server()->Call(operation, request, answer);
}

void CCustomization::AwaitLoad(DWORD ms) {
  if (!setup_.backgroundLoad) return;
  // Released only after a successful wait; after a timeout the gate still belongs to the running
  // load.
  if (SUCCEEDED(loadGate_.Wait(ms))) loadGate_.Release();
}

HRESULT CCustomization::WithSectionsHeld(const std::function<HRESULT()>& body) {
  const SectionNameSet background = BackgroundSet();
  if (const HRESULT hr = TakeGates(background.names); FAILED(hr)) return hr;
  HRESULT hr = S_OK;
  try {
    // The inner scope ends before the catch block runs, so lock_ is already free when the gates
    // are given back, also when body throws.
    const Entered entered(lock_);
    hr = body();
  } catch (...) {
    ReleaseGates(background.names);
    throw;
  }
  ReleaseGates(background.names);
  return hr;
}

HRESULT CCustomization::CommitData(const CBstr& request, CBstr& answer) { return Server()->SetData(request, answer); }

// Takes the object lock but no gates. Sections the answer does not name keep their digest and
// cache file.
HRESULT CCustomization::ApplyCommitAnswer(const CBstr& answer) {
  SectionNameSet all = AllSet();
  all.writeCache = true;
  all.resetWorkflowFlags = true;
  return ApplyCustomizationData(answer, all);
}

void CCustomization::Stop(DWORD ms) {
  // The wait comes first, so a worker that finishes within the limit still applies its answer. A
  // later call returns from the wait at once when the thread has ended.
  if (worker_) WaitForSingleObject(worker_.get(), ms);
  stopped_.store(true);
}

}  // namespace qv::customization
