// Following and stopping the one background transfer of the process (the
// storage slot a load or save with flags bit 2 left busy). These are the
// only calls that free the slot after a background transfer.
#include <cstdint>
#include <string>

#include "flatapi/call_log/call_log.h"
#include "flatapi/entity_model/entity_export.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "flatapi/transfers/storage_calls.h"
#include "flatapi/transfers/storage_slot.h"
#include "flatapi/transfers/transfer_steps.h"
#include "platform/system/clock.h"

using namespace qv::flatapi;

namespace qv::flatapi {
namespace {

constexpr int kProgressFrom = 720;
constexpr long kWhole = 100;
// Time the object model is given after the end of a transfer before its
// error is asked, and after a cancel before the slot is let go.
constexpr DWORD kSettleAfterEndMs = 300;
constexpr DWORD kSettleAfterCancelMs = 1000;
constexpr char kNothingRunning[] = "No loading action is performing";

bool Unsupported(const char* export_name) {
  if (ApiVersion() >= kProgressFrom) return false;
  SetTranslatedError(std::string(export_name) + " is not supported");
  return true;
}

void Counts(int32_t* total, int32_t* current, int32_t* finished, long t, long c, long f) {
  SetOut(total, t);
  SetOut(current, c);
  SetOut(finished, f);
}

// One sample of the running transfer. Its end frees the slot; an end with
// an error (raised by the storage's GetLastError) too, with the message.
int32_t Sample(IDispatch* storage, int32_t* total, int32_t* current, int32_t* finished) {
  try {
    if (GetProperty(storage, u"ActionFinished").AsBool()) {
      Counts(total, current, finished, kWhole, kWhole, 1);
      ::Sleep(kSettleAfterEndMs);
      CallMethod(storage, u"GetLastError");
      if (const StorageSlot::EndCheck check = StorageSlot::Instance().EndCheckOf(storage)) check();
      StorageSlot::Instance().EndTransferOf(storage);
      return kResultOk;
    }
    const TransferProgress progress = ReadProgress(storage);
    Counts(total, current, finished, progress.total, progress.current, 0);
    return kResultOk;
  } catch (...) {
    StorageSlot::Instance().EndTransferOf(storage);
    Counts(total, current, finished, kWhole, kWhole, 1);
    throw;
  }
}

}  // namespace
}  // namespace qv::flatapi

extern "C" {

int32_t QvAPI_GetLoadProgress(int32_t* total, int32_t* current, int32_t* finished) {
  constexpr char kName[] = "QvAPI_GetLoadProgress";
  return RunGuarded(kName, [&]() -> int32_t {
    LogExportStarted(kName);
    if (Unsupported(kName)) return kResultFailed;
    if (LanOnly()) {
      Counts(total, current, finished, kWhole, kWhole, 1);
      return kResultOk;
    }
    const int32_t result = RunConnected(kName, [&](IDispatch*) -> int32_t {
      const CComPtr<IDispatch> storage = StorageSlot::Instance().Storage();
      if (!StorageSlot::Instance().Busy() || !storage) {
        SetTranslatedError(kNothingRunning);
        return kResultFailed;
      }
      return Sample(storage.get(), total, current, finished);
    });
    LogExportEnded(kName);
    return result;
  });
}

int32_t QvAPI_StopLoad(void) {
  return RunGuarded("QvAPI_StopLoad", []() -> int32_t {
    if (Unsupported("QvAPI_StopLoad")) return kResultFailed;
    if (LanOnly()) return kResultOk;
    return RunConnected("QvAPI_StopLoad", [](IDispatch*) -> int32_t {
      const CComPtr<IDispatch> storage = StorageSlot::Instance().Storage();
      if (!StorageSlot::Instance().Busy() || !storage) {
        SetTranslatedError(kNothingRunning);
        return kResultFailed;
      }
      try {
        CallMethod(storage.get(), u"Cancel");
        ::Sleep(kSettleAfterCancelMs);
      } catch (...) {
        StorageSlot::Instance().EndTransferOf(storage.get());
        throw;
      }
      StorageSlot::Instance().EndTransferOf(storage.get());
      return kResultOk;
    });
  });
}

}  // extern "C"
