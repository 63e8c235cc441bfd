#include "flatapi/session/download_rules.h"

#include <string>

#include "flatapi/late_binding/late_call.h"
#include "platform/files/path_conversion.h"
#include "platform/ini/profile.h"
#include "shared/files/file_methods.h"

namespace qv::flatapi {
namespace {

constexpr char kRulesFile[] = "Settings\\dlrules.ini";

}  // namespace

void EnsureDownloadRules(IDispatch* connection) {
  const Variant tests = GetObjectProperty(connection, u"TestFactory");
  const Variant storage = GetObjectProperty(tests.AsObject(), u"RepositoryStorage");
  if (GetProperty(storage.AsObject(), u"ServerPath").AsText().empty())
    PutProperty(storage.AsObject(), u"ServerPath", GetProperty(connection, u"TestRepository"));
  const std::string root =
      CallMethod(storage.AsObject(), u"Load", {Variant::Text(kRulesFile), Variant::Bool(true)}).AsText();
  // The root is the object model's local folder, in its own form.
  const std::string settings = qv::shared::AddTrailingBackslash(qv::sys::ToNativePath(root)) + "Settings";
  qv::shared::ForceDirectories(settings);
  const std::string file = settings + "/dlrules.ini";
  // Room for a whole UTF-8 character is enough to tell an empty value from
  // a set one.
  char filter[8] = {};
  GetPrivateProfileStringA("Caspell", "TestFSFilter", "", filter, sizeof filter, file.c_str());
  if (filter[0] != '\0') return;
  if (!WritePrivateProfileStringA("Caspell", "TestFSFilter", kDefaultTestFilter, file.c_str())) return;
  CallMethod(storage.AsObject(), u"Save", {Variant::Text(kRulesFile), Variant::Bool(true)});
}

}  // namespace qv::flatapi
