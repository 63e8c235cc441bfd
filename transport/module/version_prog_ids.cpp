/*
 * Builds, from one constant table of server names, aliases and versions, the registry script that
 * ties a class's program identifiers to its CLSID. The version is looked up first because the
 * versioned name, the CLSID entries and the alias keys all derive from it. Nothing is written
 * here: the caller runs the returned script, for registering and for removal alike.
 */
#include "transport/module/version_prog_ids.h"

#include "platform/text/case.h"

namespace qv::transport {
namespace {

// Row order matters: the "9" row must stay the last for WIRESPAN, since ServerVersion lets later
// rows win.
constexpr TCOMLibraryMatch kMatches[] = {
    {u"WIRESPAN", u"QvWIRESPANMP", u""},
    {u"WIRESPAN", u"WIRESPAN", u"9"},
};

qv::com::ScriptKey KeyWithDefault(std::u16string name, std::u16string value) {
  qv::com::ScriptKey key;
  key.name = std::move(name);
  key.default_value = std::move(value);
  return key;
}

}  // namespace

std::span<const TCOMLibraryMatch> LibraryMatches() { return kMatches; }

std::u16string ServerVersion(std::u16string_view serverName) {
  std::u16string version;
  // No early exit, so a later match overwrites an earlier one.
  for (const TCOMLibraryMatch& row : kMatches)
    if (qv::text::EqualsNoCase(row.serverName, serverName)) version = row.version;
  return version;
}

qv::com::RegistryScript VersionProgIdScript(std::u16string_view serverName, std::u16string_view className,
                                            REFCLSID clsid, std::u16string_view description) {
  using qv::com::ScriptKey;
  qv::com::RegistryScript script;
  const std::u16string progId = std::u16string(serverName) + u"." + std::u16string(className);
  const std::u16string version = ServerVersion(serverName);
  const std::u16string versioned = progId + u"." + version;
  const std::u16string clsidText = qv::GuidToU16String(clsid);

  ScriptKey prog;
  prog.name = progId;
  prog.children.push_back(KeyWithDefault(u"CurVer", versioned));
  script.keys.push_back(std::move(prog));

  ScriptKey classes;
  classes.name = u"CLSID";
  // The CLSID key is the shared parent of other classes' keys, so removal must leave it in place.
  classes.removal = qv::com::Removal::kKeep;
  ScriptKey own;
  own.name = clsidText;
  own.children.push_back(KeyWithDefault(u"VersionIndependentProgID", progId));
  own.children.push_back(KeyWithDefault(u"ProgID", versioned));
  own.children.push_back(KeyWithDefault(u"Version", version));
  classes.children.push_back(std::move(own));
  script.keys.push_back(std::move(classes));

  for (const TCOMLibraryMatch& row : kMatches) {
    if (!qv::text::EqualsNoCase(row.serverName, serverName)) continue;
    std::u16string name = std::u16string(row.alias) + u"." + std::u16string(className);
    // For class JWebDomApi, the row with alias WIRESPAN and version 9 gives WIRESPAN.JWebDomApi.9,
    // which equals `versioned`, so it gets no CurVer pointing at itself.
    if (!row.version.empty()) name += u"." + std::u16string(row.version);
    ScriptKey alias = KeyWithDefault(std::move(name), std::u16string(description));
    alias.children.push_back(KeyWithDefault(u"Clsid", clsidText));
    // The server's own versioned name is the current version itself.
    if (!(qv::text::EqualsNoCase(row.alias, serverName) && row.version == version))
      alias.children.push_back(KeyWithDefault(u"CurVer", versioned));
    script.keys.push_back(std::move(alias));
  }
  return script;
}

}  // namespace qv::transport
