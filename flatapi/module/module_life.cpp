#include "flatapi/module/module_life.h"

#include "flatapi/call_log/call_log.h"
#include "flatapi/connect_thread/connect_thread.h"
#include "flatapi/connect_thread/ex_connection.h"
#include "flatapi/legacy/legacy_back_end.h"
#include "flatapi/caches/api_caches.h"
#include "flatapi/lookups/clean_up.h"
#include "flatapi/module/attach_lock_owner.h"
#include "flatapi/module/new_defect_form.h"
#include "flatapi/run_book/current_run.h"
#include "flatapi/session/current_objects_connection.h"
#include "flatapi/session/local_activation.h"
#include "flatapi/paths/path_resolution.h"
#include "flatapi/state/process_state.h"
#include "flatapi/transfers/storage_slot.h"
#include "platform/com/activation.h"
#include "shared/log/log_secrets.h"

namespace qv::flatapi {
namespace {

// Made after every static it uses at the end, so destroyed before them.
class LibraryLife {
 public:
  LibraryLife() {
    try {
      (void)LogSecretsReady();
      ProcessState& state = ProcessState::Instance();
      (void)Tcurr_run::Instance();
      (void)ApiCaches::Instance();
      (void)NewDefectForm::Instance();
      (void)AttachLockOwner::Instance();
      (void)CPathResolution::Instance();
      (void)LegacyBackEnd::Instance();
      (void)ConnectionThread::Instance();
      (void)ExConnection::Instance();
      (void)StorageSlot::Instance();
      (void)CurrentObjectsConnection::Instance();
    (void)SessionActivation::Instance();
      CallLog().LogStartedBlock(u"Initialization");
      state.SetComInitialized(SUCCEEDED(CoInitialize(nullptr)));
      CallLog().LogEnded(u"Initialization");
    } catch (...) {
      // A log that cannot write must not stop the host from loading us.
    }
  }
  ~LibraryLife() {
    ProcessState& state = ProcessState::Instance();
    const bool uninitialize = state.ComInitialized();
    // The connections go before the runtime's count for this thread; the
    // connection thread is ended and joined, so none of its code runs once
    // the library is gone.
    ConnectionThread::Instance().Stop();
    ExConnection::Instance().Release();
    CurrentObjectsConnection::Instance().Release();
    // The objects of the run book and the form component go before the
    // connection they came from.
    DiscardRunBookAndCaches();
    NewDefectForm::Instance().Forget();
    AttachLockOwner::Instance().Forget();
    // A background transfer's storage goes with the connection it came from.
    StorageSlot::Instance().End();
    state.Reset();
    // The activations go once the connections made through them are
    // released (a connection in a process of its own is a proxy).
    LegacyBackEnd::Instance().Unload();
    SessionActivation::Instance().Release();
    CPathResolution::Instance().Clear();
    if (uninitialize) CoUninitialize();
    CloseCallLog();
  }
  LibraryLife(const LibraryLife&) = delete;
  LibraryLife& operator=(const LibraryLife&) = delete;

 private:
  // The registered secrets' set is made now, so it outlives the wipe at
  // the end.
  static std::size_t LogSecretsReady() { return qv::shared::LogSecretCount(); }
};

}  // namespace

void StartLibrary() { static LibraryLife life; }

}  // namespace qv::flatapi
