// The check-out / check-in cycle of versioned tests and the questions
// around it, over the test's version-control object (VCS). In legacy mode
// each export is the legacy server's operation; servers of version 720 keep
// no versions and answer "not supported". A version-control failure reaches
// the host as 33 with its message.
//
// Out buffers: where the host passes a size, at most size - 1 bytes and a
// NUL are written; without one the standard 1023-byte buffer is assumed.
// The size then receives the whole answer's length, so the host can ask
// again with room enough.
#include <cstdint>
#include <string>
#include <string_view>

#include "flatapi/entity_model/caller_text.h"
#include "flatapi/entity_model/entity_export.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/legacy_calls/vcs_calls.h"
#include "flatapi/lookups/entity_lookup.h"
#include "flatapi/lookups/sql_text.h"
#include "flatapi/module/next_version.h"
#include "flatapi/paths/lan_only_mode.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "platform/text/case.h"
#include "shared/frec/file_rec.h"
#include "shared/text/dbcs.h"
#include "shared/text/exception.h"
#include "shared/text/translate.h"

using namespace qv::flatapi;

namespace qv::flatapi {
namespace {

// Lists a test's versions, checks it out and in and tells who holds it, by fetching the test anew
// for each call and using its VCS object. RunVcs is the common path: it clears the last error,
// chooses between legacy server and object model, finds the connection and hands the versioned
// test to the export's own step. Exports with other rules for failures call Guarded directly. What
// calls share is in ProcessState: the held connection and the last error text. QvAPI_CheckinDlg
// and QvAPI_CheckOutDlg only choose a version and then call the plain exports.
constexpr int32_t kVcsFailed = 33;
// Servers of this version have no version control.
constexpr int kNoVersionControl = 720;
// The limit is included: at 920 QvAPI_IsTestEditable still uses the query, and above it the test's
// field.
constexpr int kEditableBySqlUpTo = 920;
// Used by the two Dlg exports when the host names no version and no connection is held to ask for
// one.
constexpr char kFirstVersion[] = "1.1.1";
// A host inside which version control is never offered.
constexpr char kNoVcsHost[] = "brightflc.exe";

// Checkout states of QvAPI_IsTestCheckedOut.
constexpr int32_t kNotLocked = 0;
// The one state in which QvAPI_IsTestEditable lets a versioned test be changed. It also stands for
// a test whose type is not under version control, since nothing has to be checked out there.
constexpr int32_t kMayEdit = 1;
// Also the answer when the test is locked but the object model does not report it as checked out.
constexpr int32_t kHeldByOther = 2;

ProcessState& State() { return ProcessState::Instance(); }

// `translated` decides whether the sentence goes through SetTranslatedError or is stored as it
// stands. QvAPI_CheckoutTest, QvAPI_IsTestCheckedOut and QvAPI_GetTestVersionFile pass false, so
// their hosts see the plain English text.
void StoreNotSupported(std::string_view export_name, bool translated) {
  const std::string text = std::string(export_name) + " is not supported";
  if (translated) {
    SetTranslatedError(text);
  } else {
    State().SetLastErrorText(text);
  }
}

// Runs `work`; what escapes becomes `failed` with its message.
template <class Work>
int32_t Guarded(std::string_view export_name, int32_t failed, Work&& work) noexcept {
  // Two levels are needed because a handler is not covered by its own try block. If storing the
  // message threw, for want of memory say, the exception would leave a noexcept function and end
  // the host's process; the outer level turns it into the plain result code.
  try {
    try {
      return work();
    } catch (const qv::shared::Exception& failure) {
      State().SetLastErrorText(failure.what());
    } catch (const qv::ComError& failure) {
      State().SetLastErrorText(failure.what());
    } catch (...) {
      // An exception of any other type carries no text that could be read here, so the message is
      // made from the export's name.
      State().SetLastErrorText(UnclassifiedErrorText(export_name));
    }
  } catch (...) {
    // Not even the text could be kept: the result still says so.
  }
  return failed;
}

// Both objects travel together because a step may need the two of them: QvAPI_GetTestCheckoutInfo
// takes the lock from the version-control side and the folder from the test.
struct Versioned {
  Variant test;
  Variant vcs;
};

// The test and its version-control object; a test whose type keeps no
// versions fails.
Versioned VersionedTest(IDispatch* connection, int32_t test_key) {
  const Variant tests = GetObjectProperty(connection, u"TestFactory");
  // The version-control object stays empty until the type has been checked, so VCS is asked only
  // from a test that has it.
  Versioned found{GetObjectProperty(tests.AsObject(), u"Item", {Variant::Int(test_key)}), {}};
  if (!HasVersionControl(found.test)) {
    throw qv::shared::Exception(qv::shared::Translate("Version Control is not supported for this test type"));
  }
  found.vcs = GetObjectProperty(found.test.AsObject(), u"VCS");
  return found;
}

// The frame of the test exports: legacy mode forwards, 720 answers "not
// supported", no connection 1, then `work` on the versioned test; any
// failure 33.
template <class LegacyCall, class Work>
int32_t RunVcs(std::string_view export_name, bool translated, int32_t test_key, LegacyCall&& legacy,
               Work&& work) noexcept {
  return Guarded(export_name, kVcsFailed, [&]() -> int32_t {
    // Cleared before anything can fail, so a text found after the call belongs to this call and
    // not to an earlier one.
    State().ClearLastErrorText();
    if (Legacy()) return legacy();
    // This check comes before the search for a connection: on version 720 the host hears "not
    // supported" even when nothing is connected.
    if (ApiVersion() == kNoVersionControl) {
      StoreNotSupported(export_name, translated);
      return kResultFailed;
    }
    const CComPtr<IDispatch> connection = State().HeldConnection();
    if (!connection) return kResultNoConnection;
    // VersionedTest runs before `work` is entered. A test that cannot be fetched, or whose type
    // keeps no versions, thus ends as 33 and the export's own step never starts. The local pointer
    // holds the connection until the step is done.
    return work(connection.get(), VersionedTest(connection.get(), test_key));
  });
}

// The exports that exist only on the legacy server.
template <class LegacyCall>
int32_t RunLegacyOnly(std::string_view export_name, bool translated, LegacyCall&& legacy) noexcept {
  // No connection is needed here. The two failures differ: "not supported" is the general failure
  // code, while an exception from the legacy call becomes 33.
  return Guarded(export_name, kVcsFailed, [&]() -> int32_t {
    State().ClearLastErrorText();
    if (Legacy()) return legacy();
    StoreNotSupported(export_name, translated);
    return kResultFailed;
  });
}

// The answer into the host's buffer (see the file's head).
void DeliverSized(std::string_view text, char* buffer, int32_t* size) {
  // With a size of 10 and an answer of 25 bytes, at most 9 bytes and the NUL are written and the
  // size becomes 25. That length leaves out the NUL, so the next call must pass at least 26 to get
  // everything. With no size the room is one byte more than the text limit, for the same NUL.
  const long room = size ? *size : static_cast<long>(kTextBufferBytes) + 1;
  // A size of 0 or less writes nothing to the buffer, not even the NUL, but the length still goes
  // out below. A host can thus ask for the length alone, with or without a buffer.
  if (buffer && room > 0) {
    const std::string fits = qv::shared::LeftStrDBCS(text, static_cast<std::size_t>(room - 1));
    fits.copy(buffer, fits.size());
    buffer[fits.size()] = '\0';
  }
  if (size) *size = static_cast<int32_t>(text.size());
}

// One record of the given items; every value is quoted.
std::string RecordOf(std::initializer_list<std::pair<std::string_view, std::string>> items) {
  qv::shared::TQvFileRec writer(false);
  writer.OpenString("");
  writer.ClearAttrs();
  for (const auto& [name, value] : items) writer.AddAttr(name, value);
  writer.WriteRecord();
  return writer.GetString();
}

std::string Text(const Variant& object, std::u16string_view member) {
  return GetProperty(object.AsObject(), member).AsText();
}

// "ver_0", "ver_1", ... over a list of the object model, each value made
// by `value_of` from the list's item.
template <class ValueOf>
std::string VersionsRecord(const Variant& list, ValueOf&& value_of) {
  qv::shared::TQvFileRec writer(false);
  writer.OpenString("");
  writer.ClearAttrs();
  const long count = GetProperty(list.AsObject(), u"Count").AsInt();
  // Names count from 0 and items from 1: of two versions, item 1 becomes "ver_0" and item 2
  // "ver_1". An empty list still yields a written record, with no attributes.
  for (long i = 0; i < count; ++i) {
    const Variant item = GetProperty(list.AsObject(), u"Item", {Variant::Int(i + 1)});
    writer.AddAttr("ver_" + std::to_string(i), value_of(item));
  }
  writer.WriteRecord();
  return writer.GetString();
}

// A project parameter of the held connection; empty when it does not exist.
std::string ProjectParameter(IDispatch* connection, std::string_view name) {
  const Variant properties = GetObjectProperty(connection, u"ProjectProperties");
  // Existence is asked first, so a missing parameter gives an empty text and its value is not
  // requested. Callers read that as "no": version control is reported as unsupported, and no type
  // counts as versioned.
  if (!GetProperty(properties.AsObject(), u"IsParam", {Variant::Text(name)}).AsBool()) return {};
  return GetProperty(properties.AsObject(), u"ParamValue", {Variant::Text(name)}).AsText();
}

// Whether `type` is one of the comma-separated "TypesUnderVcs" (any case;
// blank entries ignored).
bool TypeUnderVcs(std::string_view types, std::string_view type) {
  // Take "A, B," and the type "b". The first entry "A" does not match, the next start is 2, and "
  // B" is trimmed to "B" and matches in spite of the case.
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = types.find(',', start);
    std::string_view entry =
        types.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
    while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
    if (!entry.empty() && qv::text::EqualsNoCase(entry, type)) return true;
    if (comma == std::string_view::npos) return false;
    // The start is at most the length of the text, even behind a comma at its end, where substr
    // gives an empty entry and does not throw. That entry is skipped and the search ends with
    // false.
    start = comma + 1;
  }
}

// The checkout state of the test for this session's user.
int32_t CheckoutState(IDispatch* connection, int32_t test_key) {
  const Variant tests = GetObjectProperty(connection, u"TestFactory");
  const Variant test = GetObjectProperty(tests.AsObject(), u"Item", {Variant::Int(test_key)});
  // The type is judged before VersionedTest is called, because that throws for a type without
  // versions, while here such a test is simply free to edit. An empty or missing parameter leads
  // to the same answer for all types.
  if (!TypeUnderVcs(ProjectParameter(connection, "TypesUnderVcs"), Text(test, u"Type"))) return kMayEdit;
  const Versioned versioned = VersionedTest(connection, test_key);
  // Refresh comes before the lock is read, so the state is judged on the refreshed object.
  CallMethod(versioned.vcs.AsObject(), u"Refresh");
  if (!GetProperty(versioned.vcs.AsObject(), u"IsLocked").AsBool()) return kNotLocked;
  if (!GetProperty(versioned.vcs.AsObject(), u"IsCheckedOut").AsBool()) return kHeldByOther;
  const std::string holder = qv::text::ToUpper(Text(versioned.vcs, u"LockedBy"));
  // Checked out is not enough, the holder must also be this session's user. Both names are put
  // into upper case first, so "Ann" and "ANN" are one user.
  return holder == qv::text::ToUpper(SessionUserName()) ? kMayEdit : kHeldByOther;
}

// TS_VC_VERSION_NUMBER of the test, -1 when it is empty, not a number or
// cannot be read.
long VersionNumberField(IDispatch* connection, int32_t test_key) {
  try {
    const Variant tests = GetObjectProperty(connection, u"TestFactory");
    const Variant test = GetObjectProperty(tests.AsObject(), u"Item", {Variant::Int(test_key)});
    const std::string text =
        GetProperty(test.AsObject(), u"Field", {Variant::Text("TS_VC_VERSION_NUMBER")}).AsText();
    // "12" gives 12, "1.1.1" and an empty text give -1. At most nine digits are accepted, since
    // 999999999 fits into a 32-bit long and a tenth digit could make std::stol overflow. A sign is
    // refused with the other characters, so -1 cannot come from the field itself.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return -1;
    return std::stol(text);
  } catch (...) {
    return -1;
  }
}

bool UnderVersionsBySql(IDispatch* connection, int32_t test_key) {
  const Variant rows = RunSql(connection, " SELECT TS_VC_CUR_VER FROM TEST WHERE TS_TEST_ID = " + SqlInteger(test_key));
  // A missing test and a test with an empty version column both count as not under versions. The
  // number of records is checked first, because there may be no row 0 to read.
  return RecordCount(rows) > 0 && !FieldAt(rows, 0, "TS_VC_CUR_VER").AsText().empty();
}

// Hosts pass yes and no as integers; any value but 0 counts as yes, negative ones too.
bool Flag(int32_t value) { return value != 0; }

}  // namespace
}  // namespace qv::flatapi

extern "C" {

// These exports hand their arguments to the legacy server and do nothing else, so RunLegacyOnly is
// their whole frame.
int32_t QvAPI_CreateVcsDb() {
  return RunLegacyOnly("QvAPI_CreateVcsDb", true, [] { return legacy_calls::CreateVcsDb(); });
}

int32_t QvAPI_DeleteVcsDb() {
  return RunLegacyOnly("QvAPI_DeleteVcsDb", true, [] { return legacy_calls::DeleteVcsDb(); });
}

int32_t QvAPI_ConnectToVcsDb(const char* user_name, const char* password) {
  return RunLegacyOnly("QvAPI_ConnectToVcsDb", true,
                       [&] { return legacy_calls::ConnectToVcsDb(user_name, password); });
}

int32_t QvAPI_SetTestWorkingVersion(int32_t test_key, const char* version) {
  return RunLegacyOnly("QvAPI_SetTestWorkingVersion", true,
                       [&] { return legacy_calls::SetTestWorkingVersion(test_key, version); });
}

int32_t QvAPI_GetTestVersionFile(int32_t test_key, const char* version, const char* path, int32_t read_only) {
  return RunLegacyOnly("QvAPI_GetTestVersionFile", false,
                       [&] { return legacy_calls::GetTestVersionFile(test_key, version, path, read_only); });
}

int32_t QvAPI_IsVersionControlSupported(const char* user_name, const char* password, int32_t* supported) {
  // Set before the frame starts, because the early return for the excluded host program relies on
  // it: that host gets success with 0, not an error. The failing paths leave the 0 in place as
  // well.
  SetOut(supported, 0);
  return Guarded("QvAPI_IsVersionControlSupported", kVcsFailed, [&]() -> int32_t {
    State().ClearLastErrorText();
    if (Legacy()) return legacy_calls::IsVersionControlSupported(user_name, password, supported);
    if (ApiVersion() == kNoVersionControl) {
      StoreNotSupported("QvAPI_IsVersionControlSupported", true);
      return kResultFailed;
    }
    if (qv::text::EqualsNoCase(HostProgramName(), std::string_view(kNoVcsHost))) return kResultOk;
    const CComPtr<IDispatch> connection = State().HeldConnection();
    if (!connection) return kResultNoConnection;
    // Only the exact text "Y" counts; a missing parameter is empty and gives 0.
    SetOut(supported, ProjectParameter(connection.get(), "VCS") == "Y" ? 1 : 0);
    return kResultOk;
  });
}

int32_t QvAPI_GetTestVersions(int32_t test_key, const char* version_filter, char* versions, int32_t* size) {
  return RunVcs(
      "QvAPI_GetTestVersions", true, test_key,
      [&] { return legacy_calls::GetTestVersions(test_key, version_filter, versions, size); },
      [&](IDispatch*, const Versioned& found) -> int32_t {
        const Variant list = GetObjectProperty(found.vcs.AsObject(), u"Versions");
        DeliverSized(VersionsRecord(list, [](const Variant& item) { return item.AsText(); }), versions, size);
        return kResultOk;
      });
}

int32_t QvAPI_GetTestVersionsEx(int32_t test_key, const char* version_filter, char* versions, int32_t* size) {
  return RunVcs(
      "QvAPI_GetTestVersionsEx", true, test_key,
      [&] {
        // The legacy answer is only its code: the host's buffer and size
        // stay as they were.
        char unused[kTextBufferBytes + 1] = "";
        // Starts as a failure, so a legacy call that leaves it alone is not taken for a success.
        int32_t status = kVcsFailed;
        legacy_calls::GetTestVersionsEx(test_key, version_filter, unused, &status);
        return status;
      },
      [&](IDispatch*, const Versioned& found) -> int32_t {
        const Variant list = GetObjectProperty(found.vcs.AsObject(), u"VersionsEx");
        // Each value is itself a whole record, so the host has to take the answer apart twice:
        // first into "ver_0", "ver_1" and so on, then each of these into its five fields.
        const std::string record = VersionsRecord(list, [](const Variant& item) {
          return RecordOf({{"version", Text(item, u"Version")},
                           {"user", Text(item, u"User")},
                           {"date", Text(item, u"Date")},
                           {"time", Text(item, u"Time")},
                           {"comments", Text(item, u"Comments")}});
        });
        DeliverSized(record, versions, size);
        return kResultOk;
      });
}

int32_t QvAPI_GetTestVersionInfo(int32_t test_key, const char* version, char* info, int32_t* size) {
  return RunVcs(
      "QvAPI_GetTestVersionInfo", true, test_key,
      [&] { return legacy_calls::GetTestVersionInfo(test_key, version, info, size); },
      [&](IDispatch*, const Versioned& found) -> int32_t {
        const Variant item =
            GetObjectProperty(found.vcs.AsObject(), u"VersionInfo", {Variant::Text(CallerText(version))});
        // The names differ from those of QvAPI_GetTestVersionsEx: User goes out as "owner" and
        // Comments as "desc", and there is no time. Hosts look for these names, so the two sets
        // cannot be merged.
        DeliverSized(RecordOf({{"version", Text(item, u"Version")},
                               {"owner", Text(item, u"User")},
                               {"desc", Text(item, u"Comments")},
                               {"date", Text(item, u"Date")}}),
                     info, size);
        return kResultOk;
      });
}

int32_t QvAPI_GetTestWorkingVersion(int32_t test_key, char* version, int32_t* size) {
  return RunVcs(
      "QvAPI_GetTestWorkingVersion", true, test_key,
      [&] { return legacy_calls::GetTestWorkingVersion(test_key, version, size); },
      [&](IDispatch*, const Versioned& found) -> int32_t {
        // This is the Version property of the version-control object, while QvAPI_CurrentVersion
        // reads CurrentVersion; the two must not be exchanged.
        DeliverSized(Text(found.vcs, u"Version"), version, size);
        return kResultOk;
      });
}

int32_t QvAPI_GetTestCheckoutInfo(int32_t test_key, char* info, int32_t* size) {
  return RunVcs(
      "QvAPI_GetTestCheckoutInfo", true, test_key,
      [&] { return legacy_calls::GetTestCheckoutInfo(test_key, info, size); },
      [&](IDispatch*, const Versioned& found) -> int32_t {
        const Variant checkout = GetObjectProperty(found.vcs.AsObject(), u"CheckoutInfo");
        const bool locked = GetProperty(checkout.AsObject(), u"IsLocked").AsBool();
        // The lock flag is written as the word "true" or "false", not as 1 or 0. The folder is the
        // test's own FullPath, since the other values alone come from the checkout object.
        DeliverSized(RecordOf({{"locked", locked ? "true" : "false"},
                               {"locked_by", Text(checkout, u"User")},
                               {"version", Text(checkout, u"Version")},
                               {"comments", Text(checkout, u"Comments")},
                               {"checkout_folder", Text(found.test, u"FullPath")}}),
                     info, size);
        return kResultOk;
      });
}

int32_t QvAPI_CurrentVersion(int32_t test_key, char* version) {
  return Guarded("QvAPI_CurrentVersion", kVcsFailed, [&]() -> int32_t {
    State().ClearLastErrorText();
    if (Legacy()) return kResultOk;
    const CComPtr<IDispatch> connection = State().HeldConnection();
    // A missing connection is 33 here and not the 1 that the RunVcs exports answer.
    if (!connection) return kVcsFailed;
    // The host passes no size, so the buffer must have the standard length, and a longer version
    // text would be cut to fit.
    DeliverSized(Text(VersionedTest(connection.get(), test_key).vcs, u"CurrentVersion"), version, nullptr);
    return kResultOk;
  });
}

int32_t QvAPI_IsTestCheckedOut(int32_t test_key, int32_t* state) {
  SetOut(state, kNotLocked);
  // A check that fails answers 2 with its reason: a host that read 0 here
  // would take a test it cannot reach for one nobody holds.
  return Guarded("QvAPI_IsTestCheckedOut", kResultFailed, [&]() -> int32_t {
    State().ClearLastErrorText();
    if (Legacy()) return legacy_calls::IsTestCheckedOut(test_key, state);
    if (ApiVersion() == kNoVersionControl) {
      StoreNotSupported("QvAPI_IsTestCheckedOut", false);
      return kResultFailed;
    }
    const CComPtr<IDispatch> connection = State().HeldConnection();
    if (!connection) return kResultNoConnection;
    // The state is written only once it has been fully worked out; an exception on the way leaves
    // the 0 set above, together with a failing result.
    SetOut(state, CheckoutState(connection.get(), test_key));
    return kResultOk;
  });
}

int32_t QvAPI_IsTestEditable(int32_t test_key, int32_t* editable) {
  SetOut(editable, 0);
  // As for QvAPI_IsTestCheckedOut, a check that fails answers 2 with its
  // reason rather than a plain "not editable".
  return Guarded("QvAPI_IsTestEditable", kResultFailed, [&]() -> int32_t {
    State().ClearLastErrorText();
    if (Legacy()) return legacy_calls::IsTestEditable(test_key, editable);
    if (ApiVersion() == kNoVersionControl) {
      StoreNotSupported("QvAPI_IsTestEditable", true);
      return kResultFailed;
    }
    const CComPtr<IDispatch> connection = State().HeldConnection();
    if (!connection) return kResultNoConnection;
    // Two ways to learn whether the test has versions, chosen by the server's version: the TEST
    // table up to 920, the test's version number field above it. A field that cannot be read gives
    // -1 and counts as "no versions".
    const bool versioned = ApiVersion() <= kEditableBySqlUpTo ? UnderVersionsBySql(connection.get(), test_key)
                                                                : VersionNumberField(connection.get(), test_key) != -1;
    // A test without versions is editable at once, with no look at its checkout. A versioned one
    // needs state 1: if nobody holds it the state is 0 and the answer is "not editable", so it has
    // to be checked out first.
    SetOut(editable, !versioned || CheckoutState(connection.get(), test_key) == kMayEdit ? 1 : 0);
    return kResultOk;
  });
}

int32_t QvAPI_CheckoutTest(int32_t test_key, const char* version, const char* comment, int32_t lock,
                           int32_t read_only, int32_t sync) {
  return RunVcs(
      "QvAPI_CheckoutTest", false, test_key,
      [&] { return legacy_calls::CheckoutTest(test_key, version, comment, lock, read_only, sync); },
      [&](IDispatch*, const Versioned& found) -> int32_t {
        IDispatch* vcs = found.vcs.AsObject();
        const bool locked = GetProperty(vcs, u"IsLocked").AsBool();
        const bool checked_out = GetProperty(vcs, u"IsCheckedOut").AsBool();
        // Having the test already is an error and not a silent success. As an exception it reaches
        // the host as 33 with this message.
        if (locked && checked_out) {
          throw qv::shared::Exception(qv::shared::Translate("Sorry, test is already check out by Current User"));
        }
        // A checkout without a lock is undone first and then made anew. If someone's lock is found
        // instead, the call fails only when the host wants a lock too; with lock at 0 it goes on
        // to a checkout beside that lock.
        if (checked_out) {
          CallMethod(vcs, u"UndoCheckout", {Variant::Bool(true)});
        } else if (locked && Flag(lock)) {
          throw qv::shared::Exception(qv::shared::Translate("Sorry, Test is already checked out by ") +
                                      Text(found.vcs, u"LockedBy"));
        }
        CallMethod(vcs, u"CheckOut",
                   {Variant::Text(CallerText(version)), Variant::Text(CallerText(comment)), Variant::Bool(Flag(lock)),
                    Variant::Bool(Flag(read_only)), Variant::Bool(Flag(sync))});
        return kResultOk;
      });
}

int32_t QvAPI_CheckinTest(int32_t test_key, const char* version, const char* comment, int32_t remove,
                          int32_t set_current) {
  return RunVcs(
      "QvAPI_CheckinTest", true, test_key,
      [&] { return legacy_calls::CheckinTest(test_key, version, comment, remove, set_current); },
      [&](IDispatch*, const Versioned& found) -> int32_t {
        // The arguments are passed by position, so their order must stay as it is: version,
        // comment, then the remove and set-current flags.
        CallMethod(found.vcs.AsObject(), u"CheckIn",
                   {Variant::Text(CallerText(version)), Variant::Text(CallerText(comment)),
                    Variant::Bool(Flag(remove)), Variant::Bool(Flag(set_current))});
        return kResultOk;
      });
}

int32_t QvAPI_RemoveCheckedTest(int32_t test_key) {
  return RunVcs(
      "QvAPI_RemoveCheckedTest", true, test_key, [&] { return legacy_calls::RemoveCheckedTest(test_key); },
      [&](IDispatch*, const Versioned& found) -> int32_t {
        // The same call as in QvAPI_UnlockTest, but with its flag always set, where that export
        // lets the host decide.
        CallMethod(found.vcs.AsObject(), u"UndoCheckout", {Variant::Bool(true)});
        return kResultOk;
      });
}

int32_t QvAPI_UnlockTest(int32_t test_key, int32_t remove) {
  return RunVcs(
      "QvAPI_UnlockTest", true, test_key, [&] { return legacy_calls::UnlockTest(test_key, remove); },
      [&](IDispatch*, const Versioned& found) -> int32_t {
        CallMethod(found.vcs.AsObject(), u"UndoCheckout", {Variant::Bool(Flag(remove))});
        return kResultOk;
      });
}

int32_t QvAPI_AddTestToVcs(int32_t test_key, const char* version, const char* comment) {
  return RunVcs(
      "QvAPI_AddTestToVcs", true, test_key, [&] { return legacy_calls::AddTestToVcs(test_key, version, comment); },
      [&](IDispatch*, const Versioned& found) -> int32_t {
        CallMethod(found.vcs.AsObject(), u"AddObjectToVcs",
                   {Variant::Text(CallerText(version)), Variant::Text(CallerText(comment))});
        return kResultOk;
      });
}

int32_t QvAPI_RemoveTestFromVcs(int32_t test_key) {
  return RunVcs(
      "QvAPI_RemoveTestFromVcs", true, test_key, [&] { return legacy_calls::RemoveTestFromVcs(test_key); },
      [&](IDispatch*, const Versioned& found) -> int32_t {
        CallMethod(found.vcs.AsObject(), u"DeleteObjectFromVCS");
        return kResultOk;
      });
}

int32_t QvAPI_IsLockedTest(int32_t test_key, int32_t* locked) {
  return RunVcs(
      "QvAPI_IsLockedTest", true, test_key, [&] { return legacy_calls::IsLockedTest(test_key, locked); },
      [&](IDispatch*, const Versioned& found) -> int32_t {
        // Refresh comes first, so the lock reported is not the one the object held before the
        // call.
        CallMethod(found.vcs.AsObject(), u"Refresh");
        SetOut(locked, GetProperty(found.vcs.AsObject(), u"IsLocked").AsBool() ? 1 : 0);
        return kResultOk;
      });
}

int32_t QvAPI_CheckinDlg(int32_t test_key, const char* version) {
  return Guarded("QvAPI_CheckinDlg", kVcsFailed, [&]() -> int32_t {
    State().ClearLastErrorText();
    std::string chosen(CallerText(version));
    // Only an empty version is replaced; one the host names is used unchanged. With a connection
    // the next version after the current one is taken. Without one "1.1.1" goes on, which matters
    // in legacy mode, since otherwise the inner export stops before it uses the version.
    if (chosen.empty()) {
      chosen = kFirstVersion;
      const CComPtr<IDispatch> connection = State().HeldConnection();
      if (connection) chosen = NextVersion(Text(VersionedTest(connection.get(), test_key).vcs, u"CurrentVersion"));
    }
    // Checks in with an empty comment and both flags, remove and set current, on. The inner export
    // lets no exception out and keeps its own message, so its result is passed on unchanged.
    return QvAPI_CheckinTest(test_key, chosen.c_str(), "", 1, 1);
  });
}

int32_t QvAPI_CheckOutDlg(int32_t test_key, const char* version) {
  return Guarded("QvAPI_CheckOutDlg", kVcsFailed, [&]() -> int32_t {
    State().ClearLastErrorText();
    std::string chosen(CallerText(version));
    if (chosen.empty()) {
      chosen = kFirstVersion;
      const CComPtr<IDispatch> connection = State().HeldConnection();
      // A checkout takes the current version itself, where QvAPI_CheckinDlg moves on to the next.
      // If the test keeps no versions, this already ends in 33 and no checkout is tried.
      if (connection) chosen = Text(VersionedTest(connection.get(), test_key).vcs, u"CurrentVersion");
    }
    // The fixed arguments ask for a lock, a writable copy (read_only is 0) and the sync flag.
    // Because of the lock, a test locked by another user is refused.
    return QvAPI_CheckoutTest(test_key, chosen.c_str(), "", 1, 0, 1);
  });
}

}  // extern "C"
