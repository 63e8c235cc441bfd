/*
 * Asks the connection for its product version and folds major and minor into the single number
 * used for version gates. A qv::shared::Exception during the question becomes an empty pair, which
 * VersionNumber turns into 800.
 */
#include "flatapi/state/server_version.h"

#include "flatapi/late_binding/automation_error.h"
#include "flatapi/late_binding/late_call.h"

namespace qv::flatapi {

std::optional<std::pair<long, long>> ReadProductVersion(IDispatch* connection) {
  try {
    const Variant info = GetObjectProperty(connection, u"ProductInfo");
    // The object model's NBVersion takes a third out-argument, the build;
    // it is passed so that the call fits, and left unread.
    LONG numbers[3] = {0, 0, 0};
    VARIANT args[3];
    for (int i = 0; i < 3; ++i) {
      VariantInit(&args[i]);
      // By-reference arguments let the callee write straight into numbers, which must outlive the
      // call.
      args[i].vt = VT_I4 | VT_BYREF;
      args[i].plVal = &numbers[i];
    }
    Invoke(info.AsObject(), u"NBVersion", DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
    return std::make_pair(static_cast<long>(numbers[0]), static_cast<long>(numbers[1]));
  } catch (const qv::shared::Exception&) {
    return std::nullopt;
  }
}

int VersionNumber(const std::optional<std::pair<long, long>>& version) {
  if (!version) return 800;
  const auto [major, minor] = *version;
  if (major == 9 && minor == 0) return 820;
  if (major == 9 && minor == 1) return 900;
  // For example, 8.0 gives 800, 7.5 gives 750 and 9.2 gives 920.
  return static_cast<int>(major * 100 + minor * 10);
}

int ReadServerVersion(IDispatch* connection) { return VersionNumber(ReadProductVersion(connection)); }

}  // namespace qv::flatapi
