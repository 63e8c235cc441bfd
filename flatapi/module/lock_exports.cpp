// The edit locks a host takes on a test or an attachment before it changes
// it, and gives back after. The locks are the object model's. Attachments
// have two roads: up to 920 the attachment is found by its row of CROS_REF
// and its holder read from LOCKS; above 920 it is taken from the owner the
// last QvAPI_FindAttachEx kept, and asked for its holder itself. None has a
// legacy road: the legacy server's version (600) is too old for all.
#include <cstdint>
#include <string>
#include <string_view>

#include "client/idl/entity_base.h"
#include "flatapi/call_log/call_log.h"
#include "flatapi/entity_model/caller_text.h"
#include "flatapi/entity_model/entity_export.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/automation_error.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/lookups/entity_lookup.h"
#include "flatapi/lookups/sql_text.h"
#include "flatapi/module/attach_lock_owner.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "platform/automation/bstr.h"
#include "platform/text/utf.h"
#include "platform/errors/com_error.h"
#include "shared/text/exception.h"

using namespace qv::flatapi;

namespace qv::flatapi {
namespace {

constexpr int kLocksFrom = 720;
constexpr int kAttachmentLocksFrom = 800;
constexpr int kLockRowByIdFrom = 900;
constexpr int kSqlRoadUpTo = 920;
constexpr int32_t kLockedByOther = 72;
constexpr int32_t kNotLocked = -1;
constexpr int32_t kServerTooOld = 556;
// The object model's "The Object is locked by : %s", in the low 16 bits.
constexpr unsigned kLockedByOtherCode = 10720;
constexpr std::size_t kHolderBytes = 254;
constexpr char kNoLockSupport[] = "IObjectLockingSupport2 interface point doesn't exist";

void LogLine(const std::string& line) { CallLog().Log(line); }
void LogResult(std::string_view export_name, int32_t result) {
  LogExportEnded(std::string(export_name) + ". Result = " + std::to_string(result));
}

// Below the version the export needs: its "not supported" text, translated.
bool Unsupported(int from, std::string_view export_name) {
  if (ApiVersion() >= from) return false;
  SetTranslatedError(std::string(export_name) + " is not supported");
  return true;
}

Variant TestOf(IDispatch* connection, int32_t test_key) {
  const Variant tests = GetObjectProperty(connection, u"TestFactory");
  return GetObjectProperty(tests.AsObject(), u"Item", {Variant::Int(test_key)});
}

// Automatic unlocking off, so that a later refresh keeps the lock; its
// failure is only logged.
void KeepLock(const Variant& entity) {
  try {
    PutProperty(entity.AsObject(), u"AutoUnlock", Variant::Bool(false));
  } catch (const std::exception& failure) {
    LogLine(std::string("Exception in AutoUnlock: ") + failure.what());
  }
}

// The attachment by its row of CROS_REF; `lock_key` (when asked) receives
// the key LOCKS knows it by on servers below 900. An identifier without a
// row leaves no factory, which the item call below reports.
Variant AttachmentBySql(IDispatch* connection, int32_t attachment, std::string* lock_key) {
  const Variant rows =
      RunSql(connection, " SELECT CR_ENTITY,CR_KEY_1 FROM CROS_REF WHERE CR_REF_ID = " + SqlInteger(attachment));
  Variant factory;
  if (RecordCount(rows) > 0) {
    const std::string entity = FieldAt(rows, 0, "CR_ENTITY").AsText();
    const std::string key = FieldAt(rows, 0, "CR_KEY_1").AsText();
    if (lock_key) *lock_key = entity + "~" + key + "~" + std::to_string(attachment);
    AttachmentsOf(entity, key, factory);
  }
  if (!factory.IsObject() || !factory.AsObject()) {
    throw qv::shared::Exception("Attachment " + std::to_string(attachment) + " not found");
  }
  return GetObjectProperty(factory.AsObject(), u"Item", {Variant::Int(attachment)});
}

Variant AttachmentOfOwner(IDispatch* owner, int32_t attachment) {
  const Variant attachments = GetObjectProperty(owner, u"Attachments");
  return GetObjectProperty(attachments.AsObject(), u"Item", {Variant::Int(attachment)});
}

// The lock or unlock of an attachment, on either road. `not_supported` is
// the export's text below 800.
template <class Change>
int32_t ChangeAttachmentLock(std::string_view export_name, std::string_view not_supported, int32_t attachment,
                             Change&& change) {
  return RunGuarded(export_name, [&]() -> int32_t {
    ProcessState& state = ProcessState::Instance();
    LogExportStarted(export_name);
    const std::string key_line = "AttachmentKey = " + std::to_string(attachment);
    LogLine(key_line);
    if (ApiVersion() <= kSqlRoadUpTo) {
      LogExportStarted(export_name);
      LogLine(key_line);
      if (ApiVersion() < kAttachmentLocksFrom) {
        SetTranslatedError(not_supported);
        return kServerTooOld;
      }
      state.ClearLastErrorText();
      const CComPtr<IDispatch> connection = state.HeldConnection();
      if (!connection) return kResultNoConnection;
      int32_t result = kResultFailed;
      try {
        change(AttachmentBySql(connection.get(), attachment, nullptr));
        result = kResultOk;
      } catch (const std::exception& failure) {
        state.SetLastErrorText(failure.what());
      }
      LogResult(export_name, result);
      return result;
    }
    const CComPtr<IDispatch> connection = state.HeldConnection();
    if (!connection) return kResultNoConnection;
    const CComPtr<IDispatch> owner = AttachLockOwner::Instance().TakeForLock();
    if (!owner) return kResultNoConnection;
    int32_t result = kResultFailed;
    state.ClearLastErrorText();
    try {
      change(AttachmentOfOwner(owner.get(), attachment));
      result = kResultOk;
    } catch (const std::exception& failure) {
      state.SetLastErrorText(failure.what());
    }
    LogResult(export_name, result);
    return result;
  });
}

// The holder of a lock the object model reports through the attachment
// itself; false when the attachment offers no such interface.
bool LockParams(const Variant& attachment, std::string& user, std::string& machine) {
  CComPtr<IObjectLockingSupport2> locking;
  if (FAILED(attachment.AsObject()->QueryInterface(IID_IObjectLockingSupport2, reinterpret_cast<void**>(&locking))) ||
      !locking) {
    return false;
  }
  BSTR user_name = nullptr;
  BSTR machine_name = nullptr;
  const HRESULT hr = locking->GetLockParams(&user_name, &machine_name);
  if (SUCCEEDED(hr)) {
    user = qv::text::Utf16ToUtf8(qv::BstrView(user_name));
    machine = qv::text::Utf16ToUtf8(qv::BstrView(machine_name));
  }
  SysFreeString(user_name);
  SysFreeString(machine_name);
  if (FAILED(hr)) throw AutomationError(hr, qv::text::Utf16ToUtf8(qv::HResultMessage(hr)));
  return true;
}

int32_t IsLockedBySql(IDispatch* connection, int32_t attachment, char* user, char* machine) {
  std::string lock_key;
  const Variant item = AttachmentBySql(connection, attachment, &lock_key);
  if (!GetProperty(item.AsObject(), u"IsLocked").AsBool()) return kNotLocked;
  std::string sql = " SELECT LK_USER,LK_CLIENT_MACHINE_NAME FROM LOCKS";
  if (ApiVersion() < kLockRowByIdFrom) {
    sql += " WHERE LK_OBJECT_KEY = " + SqlLiteral(lock_key);
  } else {
    sql += " WHERE LK_OBJECT_KEY = " + SqlInteger(attachment) + " and LK_OBJECT_TYPE= 'CROS_REF'";
  }
  const Variant rows = RunSql(connection, sql);
  if (RecordCount(rows) > 0) {
    CopyToCaller(user, FieldAt(rows, 0, "LK_USER").AsText(), kHolderBytes);
    CopyToCaller(machine, FieldAt(rows, 0, "LK_CLIENT_MACHINE_NAME").AsText(), kHolderBytes);
  }
  return kResultOk;
}

int32_t IsLockedThroughOwner(IDispatch* owner, int32_t attachment, char* user, char* machine) {
  ProcessState& state = ProcessState::Instance();
  int32_t result = kResultFailed;
  std::string holder, holder_machine;
  try {
    const Variant item = AttachmentOfOwner(owner, attachment);
    if (!GetProperty(item.AsObject(), u"IsLocked").AsBool()) {
      result = kNotLocked;
    } else if (LockParams(item, holder, holder_machine)) {
      result = kResultOk;
    } else {
      state.SetLastErrorText(kNoLockSupport);
    }
  } catch (const std::exception& failure) {
    state.SetLastErrorText(failure.what());
  }
  // A null buffer is skipped: a host that passes none wants no holder.
  CopyToCaller(user, holder, kHolderBytes);
  CopyToCaller(machine, holder_machine, kHolderBytes);
  return result;
}

}  // namespace
}  // namespace qv::flatapi

extern "C" {

int32_t QvAPI_LockTestEx(int32_t test_key) {
  static constexpr char kName[] = "QvAPI_LockTestEx";
  return RunGuarded(kName, [&]() -> int32_t {
    LogExportStarted(kName);
    LogLine("TestKey = " + std::to_string(test_key));
    if (Unsupported(kLocksFrom, kName)) return kResultFailed;
    ProcessState& state = ProcessState::Instance();
    int32_t result = kResultFailed;
    state.ClearLastErrorText();
    const CComPtr<IDispatch> connection = state.HeldConnection();
    if (!connection) {
      result = kResultNoConnection;
    } else {
      try {
        const Variant test = TestOf(connection.get(), test_key);
        CallMethod(test.AsObject(), u"LockObject");
        KeepLock(test);
        result = kResultOk;
      } catch (const AutomationError& failure) {
        state.SetLastErrorText(failure.what());
        if ((static_cast<unsigned>(failure.Code()) & 0xFFFFu) == kLockedByOtherCode) {
          LogExportEnded(std::string(kName) + ". Exception: " + failure.what());
          return kLockedByOther;
        }
      } catch (const std::exception& failure) {
        // The reason is kept for the host rather than an empty text.
        state.SetLastErrorText(failure.what());
      }
    }
    LogResult(kName, result);
    return result;
  });
}

int32_t QvAPI_LockTest(int32_t test_key) {
  static constexpr char kName[] = "QvAPI_LockTest";
  return RunGuarded(kName, [&]() -> int32_t {
    LogExportStarted(kName);
    LogLine("TestKey = " + std::to_string(test_key));
    if (Unsupported(kLocksFrom, kName)) return kResultFailed;
    ProcessState::Instance().ClearLastErrorText();
    int32_t result = QvAPI_LockTestEx(test_key);
    // The holder's message stays as the last error.
    if (result == kLockedByOther) result = kResultFailed;
    LogResult(kName, result);
    return result;
  });
}

int32_t QvAPI_IsTestLocked(int32_t test_key) {
  static constexpr char kName[] = "QvAPI_IsTestLocked";
  if (ApiVersion() < kLocksFrom) {
    return RunGuarded(kName, [&] {
      Unsupported(kLocksFrom, kName);
      return kResultFailed;
    });
  }
  return RunConnected(kName, [&](IDispatch* connection) -> int32_t {
    const Variant test = TestOf(connection, test_key);
    return GetProperty(test.AsObject(), u"IsLocked").AsBool() ? kResultOk : kNotLocked;
  });
}

int32_t QvAPI_TestUnlock(int32_t test_key) {
  static constexpr char kName[] = "QvAPI_TestUnlock";
  return RunGuarded(kName, [&]() -> int32_t {
    LogExportStarted(kName);
    LogLine("TestKey = " + std::to_string(test_key));
    if (Unsupported(kLocksFrom, kName)) return kResultFailed;
    const int32_t result = RunConnected(kName, [&](IDispatch* connection) -> int32_t {
      const Variant test = TestOf(connection, test_key);
      CallMethod(test.AsObject(), u"UnLockObject");
      return kResultOk;
    });
    LogResult(kName, result);
    return result;
  });
}

int32_t QvAPI_LockAttachment(int32_t attachment_key) {
  return ChangeAttachmentLock("QvAPI_LockAttachment", "QvAPI_LockAttachment is not supported", attachment_key,
                              [](const Variant& attachment) {
                                CallMethod(attachment.AsObject(), u"LockObject");
                                KeepLock(attachment);
                              });
}

int32_t QvAPI_AttachmentUnlock(int32_t attachment_key) {
  return ChangeAttachmentLock(
      "QvAPI_AttachmentUnlock", "QvAPI_UnlockAttachment is not supported", attachment_key,
      [](const Variant& attachment) { CallMethod(attachment.AsObject(), u"UnLockObject"); });
}

int32_t QvAPI_IsAttachmentLocked(int32_t attachment_key, char* lock_user, char* lock_machine) {
  static constexpr char kName[] = "QvAPI_IsAttachmentLocked";
  return RunGuarded(kName, [&]() -> int32_t {
    ProcessState& state = ProcessState::Instance();
    if (ApiVersion() <= kSqlRoadUpTo) {
      if (ApiVersion() < kAttachmentLocksFrom) {
        SetTranslatedError("QvAPI_IsAttachmentLocked is not supported");
        return kServerTooOld;
      }
      return RunConnected(kName, [&](IDispatch* connection) {
        return IsLockedBySql(connection, attachment_key, lock_user, lock_machine);
      });
    }
    if (!state.HeldConnection()) return kResultNoConnection;
    const CComPtr<IDispatch> owner = AttachLockOwner::Instance().TakeForQuery();
    if (!owner) return kResultNoConnection;
    state.ClearLastErrorText();
    return IsLockedThroughOwner(owner.get(), attachment_key, lock_user, lock_machine);
  });
}

}  // extern "C"
