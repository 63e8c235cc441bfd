// The objects a host that drives the object model itself works on, handed
// out in its variants: the connection, a test, a test set, a run (all of
// the held connection) and a test-set test (of the current-objects
// connection), and the server's clock.
#include <cstdint>
#include <string>
#include <string_view>

#include "flatapi/call_log/call_log.h"
#include "flatapi/entity_model/entity_export.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/lookups/instance_lookup.h"
#include "flatapi/lookups/keys.h"
#include "flatapi/lookups/test_set_lookup.h"
#include "flatapi/qvclient.h"
#include "flatapi/session/current_objects_connection.h"
#include "flatapi/state/process_state.h"
#include "platform/errors/com_error.h"
#include "shared/text/translate.h"

using namespace qv::flatapi;

namespace qv::flatapi {
namespace {

// Looks up live object-model objects and gives the host its own reference to each in a variant,
// with the server's clock as a plain double. The test, test-set and run exports are thin calls to
// CurrentEntity, which takes what differs between them from a CurrentExport record. The work runs
// inside RunGuarded, and the exports that need a minimum server version check it before they touch
// a connection. The test-set test takes a longer path: its connection has to be prepared first,
// then the set is found by name and the instance key is built.
constexpr int kCurrentObjectsFrom = 720;
constexpr int32_t kServerTooOld = 556;

ProcessState& State() { return ProcessState::Instance(); }

// Raw reinterprets the host's memory in place, so with a size mismatch the runtime calls could
// write past the end of the host's struct.
static_assert(sizeof(QvVariant) == sizeof(VARIANT), "a QvVariant is laid out as the runtime's VARIANT");

VARIANT* Raw(QvVariant* value) { return reinterpret_cast<VARIANT*>(value); }

// The host has to pass an initialised variant: VariantClear reads its type tag to decide what to
// release. Clearing first frees whatever an earlier call left in it, and a null pointer is
// accepted.
void SetNull(QvVariant* out) {
  if (!out) return;
  VariantClear(Raw(out));
  Raw(out)->vt = VT_NULL;
}

// The variant takes its own reference to the object.
void HandOut(QvVariant* out, const Variant& object) {
  if (!out) return;
  VariantClear(Raw(out));
  const HRESULT hr = VariantCopy(Raw(out), &object.Raw());
  if (FAILED(hr)) throw qv::ComError(hr);
}

// What sets one CurrentEntity export apart from another. The key is appended directly to
// entryLine, so that text ends with its equals sign.
struct CurrentExport {
  const char* name;
  std::u16string_view factory;
  const char* entryLine;
  const char* unsupported;
  const char* exitLine;
  // Moves the version boundary and also picks the refusal code: true needs a version above 720 and
  // refuses with 556, false accepts 720 itself and refuses with kResultFailed.
  bool serverTooOldAt720;
};

constexpr CurrentExport kTest{"QvAPI_CurrentTest", u"TestFactory", "QvAPI_CurrentTest with TestKey=",
                              "QvAPI_CurrentTest is not supported", "QvAPI_CurrentTest", false};
constexpr CurrentExport kTestSet{"QvAPI_CurrentTestSet", u"TestSetFactory", "QvAPI_CurrentTestSet with TestSetKey=",
                                 "QvAPI_CurrentTestSet is not supported", "QvAPI_CurrentTestSet", false};
constexpr CurrentExport kRun{"QvAPI_CurrentRun", u"RunFactory", "QvAPI_CurrentRun RunKey=",
                             "QvAPI_CurrentRun is not supported", "QvAPI_CurrentRun ", true};

// The entity of `key` from the held connection's factory.
int32_t CurrentEntity(const CurrentExport& which, int32_t key, QvVariant* out) {
  // Done before the version check, so each early return below leaves VT_NULL in the host's variant
  // and not an object from a previous call.
  SetNull(out);
  return RunGuarded(which.name, [&]() -> int32_t {
    const int version = ApiVersion();
    // On version 720 a run is refused, because 720 <= 720, while a test goes ahead, because 720 <
    // 720 is false. On 721 both go ahead.
    if (which.serverTooOldAt720 ? version <= kCurrentObjectsFrom : version < kCurrentObjectsFrom) {
      SetTranslatedError(which.unsupported);
      return which.serverTooOldAt720 ? kServerTooOld : kResultFailed;
    }
    State().ClearLastErrorText();
    LogExportStarted(which.entryLine + std::to_string(key));
    const CComPtr<IDispatch> connection = State().HeldConnection();
    if (!connection) return kResultNoConnection;
    // A connection can be held while no project is open on it, so the project is asked about
    // separately before a factory is fetched.
    if (!GetProperty(connection.get(), u"ProjectConnected").AsBool()) {
      SetTranslatedError("Connection is not available.");
      CallLog().Log(std::string(which.name) + " no connection available");
      return kResultNoConnection;
    }
    // The inner frame turns a failed lookup into a result at this point, so the closing log line
    // below is still written. With the outer frame alone, an exception would skip it.
    const int32_t result = RunGuarded(which.name, [&]() -> int32_t {
      const Variant factory = GetObjectProperty(connection.get(), which.factory);
      // The item is fetched before HandOut touches the host's variant, so a key that cannot be
      // found leaves the VT_NULL set at the start.
      HandOut(out, GetObjectProperty(factory.AsObject(), u"Item", {Variant::Int(key)}));
      return kResultOk;
    });
    LogExportEnded(which.exitLine);
    return result;
  });
}

}  // namespace
}  // namespace qv::flatapi

extern "C" {

int32_t QvAPI_GetCurrentConnection(QvVariant* connection) {
  SetNull(connection);
  return RunGuarded("QvAPI_GetCurrentConnection", [&]() -> int32_t {
    State().ClearLastErrorText();
    if (ApiVersion() < kCurrentObjectsFrom) {
      SetTranslatedError("QvAPI_CurrentTest is not supported");
      return kResultFailed;
    }
    const CComPtr<IDispatch> held = State().HeldConnection();
    if (!held) return kResultFailed;
    HandOut(connection, Variant::Object(held.get()));
    return kResultOk;
  });
}

int32_t QvAPI_CurrentTest(int32_t test_key, QvVariant* test) { return CurrentEntity(kTest, test_key, test); }

int32_t QvAPI_CurrentTestSet(int32_t test_set_key, QvVariant* test_set) {
  return CurrentEntity(kTestSet, test_set_key, test_set);
}

int32_t QvAPI_CurrentRun(int32_t run_key, QvVariant* run) { return CurrentEntity(kRun, run_key, run); }

int32_t QvAPI_CurrentTSTest(const char* test_set, int32_t test_key, int32_t instance, QvVariant* test_set_test) {
  return RunGuarded("QvAPI_CurrentTSTest", [&]() -> int32_t {
    if (ApiVersion() < kCurrentObjectsFrom) {
      SetTranslatedError("QvAPI_CurrentTSTest is not supported");
      return kResultFailed;
    }
    State().ClearLastErrorText();
    // No project open: 1 with the reason, as the other current-object
    // exports answer, rather than a success that hands out nothing.
    CurrentObjectsConnection& current = CurrentObjectsConnection::Instance();
    if (current.Prepare() != 0) return kResultNoConnection;
    const CComPtr<IDispatch> connection = current.Get();
    if (!connection) return kResultFailed;
    std::string name;
    Variant key;
    // A null test_set is passed on as an empty view, since building a string_view from a null
    // pointer is undefined. The call fills both the set's name and, when the text carries one, the
    // item key.
    ParseTestSetSpec(test_set ? std::string_view(test_set) : std::string_view(), test_key, name, key);
    const long set_id = TestSetIdFromText(name);
    if (set_id < 0) {
      State().SetLastErrorText(qv::shared::Translate("Wrong TestSet name") + ":" + name);
      return kResultFailed;
    }
    const Variant sets = GetObjectProperty(connection.get(), u"TestSetFactory");
    const Variant set = GetObjectProperty(sets.AsObject(), u"Item", {Variant::Int(set_id)});
    const Variant factory = GetObjectProperty(set.AsObject(), u"TSTestFactory");
    // A key found in the text wins over the instance argument. Otherwise the key is the pair of
    // test key and instance: test 12 with instance 3 gives {12, 3}, and a negative instance is
    // first replaced by what FirstInstance finds for this test in the set.
    if (key.IsEmpty()) {
      long found = instance;
      if (found < 0) found = FirstInstance(set_id, test_key);
      if (found >= 0) key = Variant::Array({Variant::Int(test_key), Variant::Int(found)});
    }
    HandOut(test_set_test, GetObjectProperty(factory.AsObject(), u"Item", {key}));
    return kResultOk;
  });
}

int32_t QvAPI_GetServerTime(double* date_time) {
  return RunGuarded("QvAPI_GetServerTime", [&]() -> int32_t {
    if (ApiVersion() < kCurrentObjectsFrom) {
      SetTranslatedError("QvAPI_CurrentTestSet is not supported");
      return kResultFailed;
    }
    const CComPtr<IDispatch> connection = State().HeldConnection();
    if (!connection) return kResultFailed;
    const Variant time = GetProperty(connection.get(), u"ServerTime");
    VARIANT as_date;
    VariantInit(&as_date);
    // The property's value may arrive in another variant type, so it is converted. A VT_DATE is a
    // double counting days from 30 December 1899 with the time of day as the fraction: 2.25 is 1
    // January 1900, 06:00. It owns no memory, so as_date needs no clearing.
    const HRESULT hr = VariantChangeType(&as_date, &time.Raw(), 0, VT_DATE);
    if (FAILED(hr)) throw qv::ComError(hr);
    if (date_time) *date_time = as_date.date;
    return kResultOk;
  });
}

}  // extern "C"
