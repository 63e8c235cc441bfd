// Registration scripts: what registering writes and what removing leaves.
#include <gtest/gtest.h>

#include <optional>

#include "platform/com/registry_script.h"
#include "platform/com/registry_text.h"
#include "platform/text/utf.h"
#include "tests/platform/com/runtime/calc.h"

namespace qv::com::testing {
namespace {

using detail::KeyExists;
using detail::ReadString;

// The class id as text, used both as a key name under CLSID and as the value that the program ids
// point to.
const std::u16string kCalc = qv::GuidToU16String(CLSID_Calc);

// Fills in all the texts a standard registration can have. Callers get their own copy, so a test
// may change a field without affecting the others.
ClassRegistration CalcRegistration() {
  ClassRegistration reg;
  reg.prog_id = u"Test.Calc.1";
  reg.version_independent_prog_id = u"Test.Calc";
  reg.description = u"Calc Class";
  reg.threading_model = u"Apartment";
  return reg;
}

// The standard script names the module's file through the variable MODULE; the path given here is
// what the test expects to find under InprocServer32.
const ScriptVariables kModule = {{u"MODULE", u"/opt/lib/libcalc.so"}};

TEST(RegistryScriptTest, StandardClassScriptWritesTheClassAndItsNames) {
  // The flag selects the direction: true writes the script's keys and false removes them.
  ASSERT_EQ(RunRegistryScript(StandardClassScript(CLSID_Calc, CalcRegistration(), &LIBID_CalcLib), true, kModule), S_OK);
  const std::u16string cls = u"CLSID\\" + kCalc;
  const struct {
    std::u16string key;
    std::u16string name;
    // Optional because ReadString answers with no value when there is none to read, which is
    // different from an empty text.
    std::optional<std::u16string> value;
  } expected[] = {
      {u"Test.Calc.1", u"", u"Calc Class"},
      {u"Test.Calc.1\\CLSID", u"", kCalc},
      {u"Test.Calc", u"", u"Calc Class"},
      {u"Test.Calc\\CLSID", u"", kCalc},
      {u"Test.Calc\\CurVer", u"", u"Test.Calc.1"},
      {cls, u"", u"Calc Class"},
      {cls + u"\\ProgID", u"", u"Test.Calc.1"},
      {cls + u"\\VersionIndependentProgID", u"", u"Test.Calc"},
      {cls + u"\\InprocServer32", u"", u"/opt/lib/libcalc.so"},
      {cls + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
      {cls + u"\\TypeLib", u"", qv::GuidToU16String(LIBID_CalcLib)},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(text::Utf16ToUtf8(e.key + u" " + e.name));
    // An empty name reads the key's default value. ThreadingModel is the one named value in the
    // table.
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, e.key, e.name), e.value);
  }
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, cls + u"\\Programmable"));
  // The classes view writes to the machine's classes.
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\" + cls));

  // Removal is given the same script as registration, since the script itself says which keys
  // exist and how they are to go.
  ASSERT_EQ(RunRegistryScript(StandardClassScript(CLSID_Calc, CalcRegistration(), &LIBID_CalcLib), false, kModule),
            S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Test.Calc.1"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Test.Calc"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, cls));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID"));  // shared: kept
}

TEST(RegistryScriptTest, OptionalPartsAreLeftOut) {
  ClassRegistration reg;
  // Without a versioned program id there is nothing for CurVer to point to, so that key must be
  // missing.
  reg.version_independent_prog_id = u"Test.Bare";
  // Has to be switched off explicitly: the registration in the first test does not set it and
  // still gets the Programmable key.
  reg.programmable = false;
  ASSERT_EQ(RunRegistryScript(StandardClassScript(CLSID_Calc, reg, nullptr), true, kModule), S_OK);
  const std::u16string cls = u"CLSID\\" + kCalc;
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, cls + u"\\Programmable"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, cls + u"\\TypeLib"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Test.Bare\\CurVer"));
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, cls + u"\\InprocServer32", u"ThreadingModel"), std::nullopt);
  // Cleans up for the tests that follow; the checks are already done, so its result is not looked
  // at.
  RunRegistryScript(StandardClassScript(CLSID_Calc, reg, nullptr), false, kModule);
}

TEST(RegistryScriptTest, ClassTextsAreWrittenVerbatim) {
  // A class's own texts are data, not script: a percent sign in them is
  // neither a variable nor a reason to fail.
  const struct {
    const char* label;
    const char16_t* description;
  } cases[] = {
      {"a lone percent sign", u"Calc 100% Class"},
      {"the name of a variable", u"Calc %MODULE% Class"},
      {"a doubled percent sign", u"Calc %% Class"},
  };
  const std::u16string cls = u"CLSID\\" + kCalc;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ClassRegistration reg = CalcRegistration();
    reg.description = c.description;
    // The percent sign is put into the program id as well, because that text becomes a key name
    // and also the value of CurVer and ProgID.
    reg.prog_id = u"Test.Calc%1";
    ASSERT_EQ(RunRegistryScript(StandardClassScript(CLSID_Calc, reg, nullptr), true, kModule), S_OK);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, cls), std::u16string(c.description));
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, u"Test.Calc%1"), std::u16string(c.description));
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, u"Test.Calc\\CurVer"), u"Test.Calc%1");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, cls + u"\\ProgID"), u"Test.Calc%1");
    ASSERT_EQ(RunRegistryScript(StandardClassScript(CLSID_Calc, reg, nullptr), false, kModule), S_OK);
    // Removal has to treat the percent sign in the key name just as registration did, or it would
    // look for a different key and leave this one behind.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Test.Calc%1"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, cls));
  }
}

TEST(RegistryScriptTest, RemovalRulesAndVariables) {
  // Builds a key whose default value uses a variable and a doubled percent sign. With VALUE given
  // as v, "%VALUE% 100%%" is written as "v 100%".
  auto key = [](std::u16string name, Removal removal, std::vector<ScriptKey> children = {}) {
    ScriptKey k;
    k.name = std::move(name);
    k.removal = removal;
    k.children = std::move(children);
    k.default_value = u"%VALUE% 100%%";
    return k;
  };
  RegistryScript script;
  // The three keys differ in their removal rule: the first goes if nothing else is in it, the
  // second stays, and the third goes with all it contains.
  script.keys.push_back(key(u"Rules\\Plain", Removal::kRemoveWhenEmpty, {key(u"Child", Removal::kRemoveWhenEmpty)}));
  script.keys.push_back(key(u"Rules\\Shared", Removal::kKeep, {key(u"Child", Removal::kRemoveWhenEmpty)}));
  script.keys.push_back(key(u"Rules\\Owned", Removal::kForce));
  const ScriptVariables vars = {{u"VALUE", u"v"}};

  // In a script's own text an unknown variable is an error, unlike the percent signs in a class's
  // texts.
  EXPECT_EQ(RunRegistryScript(script, true, {}), E_INVALIDARG);  // %VALUE% is not given
  ASSERT_EQ(RunRegistryScript(script, true, vars), S_OK);
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, u"Rules\\Plain\\Child"), u"v 100%");

  // Another registrant's subkeys: a plain key stays for them, a forced key
  // is replaced whole.
  HKEY h = nullptr;
  RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Rules\\Plain\\Foreign", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
  RegCloseKey(h);
  RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Rules\\Owned\\Stale", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
  RegCloseKey(h);
  // Registering over existing keys is allowed. It recreates the forced key from nothing, which is
  // how Stale disappears while Foreign survives.
  ASSERT_EQ(RunRegistryScript(script, true, vars), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Rules\\Owned\\Stale"));

  // Plain loses its child and its own value but stays because Foreign is still inside. Shared
  // stays by its rule, though its child is removed.
  ASSERT_EQ(RunRegistryScript(script, false, vars), S_OK);
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"Rules\\Plain\\Foreign"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Rules\\Plain\\Child"));
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, u"Rules\\Plain"), std::nullopt);  // its value went
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"Rules\\Shared"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Rules\\Shared\\Child"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Rules\\Owned"));

  // Removing what is already gone is no failure.
  EXPECT_EQ(RunRegistryScript(script, false, vars), S_OK);
}

}  // namespace
}  // namespace qv::com::testing
