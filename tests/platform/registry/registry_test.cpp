/*
 * Exercises the registry calls within one process, from plain create, set and query to merged
 * classes, access rights and damaged files. The helpers Create, Open, SetSz and GetSz record a
 * failure themselves, while QuerySz and SetDword hand back the result code for tests that expect a
 * refusal. Many tests write through one handle and then look through another handle, the other
 * character form or the hive file itself. ResetForTesting in the middle of a test drops the cached
 * state, so that later reads have to come from disk.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "registry_fixture.h"

namespace qv::registry::testing {
namespace {

// Uses EXPECT because ASSERT only compiles in functions that return void. After a failure the
// caller gets whatever the call left in k, which starts as null.
HKEY Create(HKEY root, const char16_t* path, DWORD* disposition = nullptr) {
  HKEY k = nullptr;
  EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, disposition), ERROR_SUCCESS)
      << "creating a key";
  return k;
}

// The default access is read only; a test that writes through the handle has to ask for more.
HKEY Open(HKEY root, const char16_t* path, REGSAM sam = KEY_READ) {
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExW(root, path, 0, sam, &k), ERROR_SUCCESS) << "opening a key";
  return k;
}

// A failed ASSERT leaves only this helper, and the calling test goes on.
void SetSz(HKEY key, const char16_t* name, const char16_t* value) {
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, Bytes(value), SzSize(value)), ERROR_SUCCESS);
}

// Asks for the size first, then reads into a buffer of exactly that many units, and drops one
// trailing NUL: "abc" is stored as 8 bytes, read as 4 units and returned as 3. If the size query
// fails, out is left as it was.
LONG QuerySz(HKEY key, const char16_t* name, std::u16string* out) {
  DWORD size = 0, type = 0;
  LONG rc = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  if (rc != ERROR_SUCCESS) return rc;
  std::u16string buf(size / 2, u'\0');
  rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
  if (rc == ERROR_SUCCESS && !buf.empty() && buf.back() == u'\0') buf.pop_back();
  *out = buf;
  return rc;
}

std::u16string GetSz(HKEY key, const char16_t* name) {
  std::u16string s;
  EXPECT_EQ(QuerySz(key, name, &s), ERROR_SUCCESS);
  return s;
}

// Returns the code unchecked, since several tests expect the write to be refused.
LONG SetDword(HKEY key, const char16_t* name, DWORD v) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

TEST_F(RegistryTest, CreateReportsWhetherTheKeyIsNewAndOpenFindsIt) {
  DWORD disposition = 0;
  HKEY a = Create(HKEY_CURRENT_USER, u"Software\\Pellanor Interactive\\Quorvane\\WEB", &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // The same path in other letters must find the key made above, so the disposition changes from
  // new to existing.
  HKEY b = Create(HKEY_CURRENT_USER, u"software\\PELLANOR INTERACTIVE\\quorvane\\web", &disposition);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  HKEY c = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Missing", 0, KEY_READ, &c), ERROR_FILE_NOT_FOUND);
  // A failed open leaves the caller's handle null.
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Pellanor Interactive", 0, KEY_READ, &c),
            ERROR_FILE_NOT_FOUND)
      << "hives are separate";
  for (HKEY k : {a, b}) EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  // The loop above closed a already, so its handle value must now be refused, by the close here
  // and by the query below.
  EXPECT_EQ(RegCloseKey(a), ERROR_INVALID_HANDLE) << "closing twice";
  DWORD v = 0, size = sizeof v;
  EXPECT_EQ(RegQueryValueExW(a, u"x", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_INVALID_HANDLE);
  // Closing a predefined key succeeds and does no harm: the other tests go on using
  // HKEY_CURRENT_USER without opening it.
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST_F(RegistryTest, NamesMatchWithoutRegardToCaseAndKeepTheirCase) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Quorvane\\General");
  SetSz(k, u"ProxyHost", u"first");
  SetSz(k, u"PROXYHOST", u"second");  // the same value
  RegCloseKey(k);
  // The last path adds a leading, a doubled and a trailing backslash; empty parts of a path are
  // skipped.
  const char16_t* paths[] = {u"Software\\Quorvane\\General", u"SOFTWARE\\quorvane\\GENERAL",
                             u"\\Software\\\\Quorvane\\General\\"};
  const char16_t* names[] = {u"ProxyHost", u"proxyhost", u"PrOxYhOsT"};
  for (const char16_t* path : paths) {
    HKEY r = Open(HKEY_CURRENT_USER, path);
    for (const char16_t* name : names) EXPECT_EQ(GetSz(r, name), u"second");
    char16_t buf[32];
    // On input cch is the room in units including the NUL, on output the length without it, here 9
    // for ProxyHost.
    DWORD cch = 32;
    ASSERT_EQ(RegEnumValueW(r, 0, buf, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(buf, cch), u"ProxyHost") << "first spelling kept";
    // Index 1 is already past the end, which proves that the second SetSz replaced the value and
    // did not add another.
    EXPECT_EQ(RegEnumValueW(r, 1, buf, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(r);
  }
}

TEST_F(RegistryTest, QueryFollowsTheBufferSizeRules) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Q");
  SetSz(k, u"Name", u"abc");  // 4 units with the NUL: 8 bytes
  // Null data is accepted with a size of 0 and stores a value without any bytes, not even a NUL.
  ASSERT_EQ(RegSetValueExW(k, u"Empty", 0, REG_SZ, nullptr, 0), ERROR_SUCCESS);
  BYTE buf[16];
  // sizeIn is the room offered and sizeOut the full size of the value, which is reported even when
  // the buffer is too short: 7 bytes offered for 8 give ERROR_MORE_DATA and 8. For rows that end
  // in another error, or pass no size, sizeOut is only a filler and is not compared.
  struct Case {
    const char* label;
    const char16_t* name;
    bool withData;
    bool withSize;
    DWORD sizeIn;
    LONG rc;
    DWORD sizeOut;
  } cases[] = {
      {"size query", u"Name", false, true, 0, ERROR_SUCCESS, 8},
      {"exact buffer", u"Name", true, true, 8, ERROR_SUCCESS, 8},
      {"large buffer", u"Name", true, true, 16, ERROR_SUCCESS, 8},
      {"short buffer", u"Name", true, true, 7, ERROR_MORE_DATA, 8},
      {"buffer without size", u"Name", true, false, 0, ERROR_INVALID_PARAMETER, 0},
      {"existence only", u"Name", false, false, 0, ERROR_SUCCESS, 0},
      {"missing value", u"Other", false, true, 0, ERROR_FILE_NOT_FOUND, 0},
      {"empty value", u"Empty", true, true, 16, ERROR_SUCCESS, 0},
      {"absent default value", nullptr, false, true, 0, ERROR_FILE_NOT_FOUND, 0},
  };
  for (const auto& c : cases) {
    // The type starts at 99, so that finding REG_SZ there later shows that the call wrote it.
    DWORD size = c.sizeIn, type = 99;
    LONG rc = RegQueryValueExW(k, c.name, nullptr, &type, c.withData ? buf : nullptr, c.withSize ? &size : nullptr);
    EXPECT_EQ(rc, c.rc) << c.label;
    if (c.withSize && (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA)) {
      EXPECT_EQ(size, c.sizeOut) << c.label;
      EXPECT_EQ(type, REG_SZ) << c.label << ": the type is reported even with too little room";
    }
  }
  DWORD size = sizeof buf;
  ASSERT_EQ(RegQueryValueExW(k, u"Name", nullptr, nullptr, buf, &size), ERROR_SUCCESS);
  // The explicit length of 4 brings the NUL into the comparison; without it only the three letters
  // would be checked.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buf), 4), std::u16string(u"abc\0", 4));
  RegCloseKey(k);
}

TEST_F(RegistryTest, DefaultValueIsTheEmptyName) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Classes\\QvClient.Export");
  // A null name and an empty one mean the same value, so what is set through one is read and
  // deleted through the other.
  SetSz(k, nullptr, u"Export Class");
  EXPECT_EQ(GetSz(k, u""), u"Export Class");
  EXPECT_EQ(GetSz(k, nullptr), u"Export Class");
  EXPECT_EQ(RegDeleteValueW(k, u""), ERROR_SUCCESS);
  std::u16string s;
  EXPECT_EQ(QuerySz(k, nullptr, &s), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
}

// The A forms see UTF-8 and count its bytes; both forms share the values.
TEST_F(RegistryTest, AnsiFormsUseUtf8AndCountItsBytes) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Caf\xC3\xA9", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr),
            ERROR_SUCCESS);
  const char text[] = "h\xC3\xA9";  // 3 bytes and the NUL; 2 units and the NUL in UTF-16
  ASSERT_EQ(RegSetValueExA(k, "N\xC3\xA4me", 0, REG_SZ, Bytes(text), sizeof text), ERROR_SUCCESS);
  DWORD size = 0;
  // The lookup ignores case beyond ASCII as well: the name is given with Ä (C3 84) and was stored
  // with ä (C3 A4).
  ASSERT_EQ(RegQueryValueExA(k, "n\xC3\x84ME", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  ASSERT_EQ(RegQueryValueExW(k, u"N\u00e4me", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  // The same text is 3 units with its NUL, so the W form reports 6 bytes where the A form reported
  // 4.
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(GetSz(k, u"N\u00e4me"), u"h\u00e9");

  SetSz(k, u"Wide", u"\u00e9\u00e9");
  char buf[8];
  // Two é take 4 bytes in UTF-8, so 4 is one short once the NUL is added. The size reported back
  // must be 5, the UTF-8 need, and not the 6 bytes of the UTF-16 form.
  size = 4;
  EXPECT_EQ(RegQueryValueExA(k, "Wide", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 5u);
  // The failed call replaced size with 5, so it is set again to the real room.
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(k, "Wide", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(buf, size), std::string("\xC3\xA9\xC3\xA9\0", 5));

  // Four different bytes, so that a conversion or a swapped order would show.
  DWORD dw = 0x01020304;
  ASSERT_EQ(RegSetValueExA(k, "Num", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw), 4), ERROR_SUCCESS);
  DWORD back = 0;
  size = 4;
  ASSERT_EQ(RegQueryValueExA(k, "Num", nullptr, nullptr, reinterpret_cast<BYTE*>(&back), &size), ERROR_SUCCESS);
  EXPECT_EQ(back, dw) << "non-text data passes unchanged";

  char name[8];
  // For the A form the room and the resulting length are bytes: Café comes back with a length of
  // 5.
  DWORD cch = sizeof name;
  HKEY sw = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &sw), ERROR_SUCCESS);
  ASSERT_EQ(RegEnumKeyExA(sw, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::string(name, cch), "Caf\xC3\xA9");
  cch = 5;  // 5 bytes of name need 6 with the NUL
  EXPECT_EQ(RegEnumKeyExA(sw, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  RegCloseKey(sw);

  // Enumerating and deleting give and take the same UTF-8 names.
  char valueName[16];
  cch = sizeof valueName;
  DWORD type = 0;
  size = sizeof buf;
  // Index 0 is the value stored first, before Wide and Num.
  ASSERT_EQ(RegEnumValueA(k, 0, valueName, &cch, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::string(valueName, cch), "N\xC3\xA4me");
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(std::string(buf, size), std::string("h\xC3\xA9\0", 4));
  ASSERT_EQ(RegDeleteValueA(k, "N\xC3\xA4ME"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(k, u"N\u00e4me", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // Leaves a subkey behind, so that the plain delete below has a reason to refuse and only the
  // tree delete succeeds.
  RegCloseKey(Create(k, u"Sub\u00e9"));
  RegCloseKey(k);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Caf\xC3\xA9"), ERROR_ACCESS_DENIED) << "it has a subkey";
  ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Caf\xC3\xA9"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Caf\u00e9", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

// A handle keeps the access it was opened with.
TEST_F(RegistryTest, HandlesRefuseWhatTheirAccessDoesNotAllow) {
  HKEY setup = Create(HKEY_CURRENT_USER, u"Software\\Acl\\Child");
  SetSz(setup, u"V", u"x");
  RegCloseKey(setup);
  // Each row opens handles with one access mask and lists the result expected from every kind of
  // call. KEY_QUERY_VALUE alone reads values but may not list subkeys, which KEY_READ may. A mask
  // of 0 still opens a key, but the handle is then good for little more than reaching existing
  // keys below it.
  struct {
    const char* label;
    REGSAM access;
    LONG query, set, deleteValue, createNew, openExisting, deleteKey, deleteTree, enumKeys;
  } cases[] = {
      {"read", KEY_READ, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED,
       ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
      {"read, 64-bit view", KEY_READ | KEY_WOW64_64KEY, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED,
       ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
      {"query only", KEY_QUERY_VALUE, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED,
       ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {"write", KEY_WRITE, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS,
       ERROR_SUCCESS, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
      {"nothing", 0, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED,
       ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    // Built anew in each round, because a row with write access deletes it. The handle that
    // prepares it has full access, whatever the row tests.
    HKEY prep = Create(HKEY_CURRENT_USER, u"Software\\Acl\\Gone");
    SetSz(prep, u"V", u"x");
    Create(prep, u"Sub");
    RegCloseKey(prep);
    HKEY k = Open(HKEY_CURRENT_USER, u"Software\\Acl", c.access);
    std::u16string s;
    EXPECT_EQ(QuerySz(Open(HKEY_CURRENT_USER, u"Software\\Acl\\Child", c.access), u"V", &s), c.query) << c.label;
    EXPECT_EQ(SetDword(k, u"New", 1), c.set) << c.label;
    HKEY child = Open(HKEY_CURRENT_USER, u"Software\\Acl\\Child", c.access);
    EXPECT_EQ(RegDeleteValueW(child, u"V"), c.deleteValue) << c.label;
    // Puts the value back after a row that was allowed to delete it; otherwise the query of the
    // next row would find nothing.
    if (c.deleteValue == ERROR_SUCCESS) SetSz(Create(HKEY_CURRENT_USER, u"Software\\Acl\\Child"), u"V", u"x");
    HKEY made = nullptr;
    // Made must not exist at this point, since opening an existing key would succeed without any
    // right to create.
    EXPECT_EQ(RegCreateKeyExW(k, u"Made", 0, nullptr, 0, KEY_READ, nullptr, &made, nullptr), c.createNew)
        << c.label;
    EXPECT_EQ(RegCreateKeyExW(k, u"Child", 0, nullptr, 0, KEY_READ, nullptr, &made, nullptr), c.openExisting)
        << c.label << ": opening an existing key needs no right on the parent";
    // Sub goes first and alone, as a key without subkeys; Gone stays for the tree delete that
    // follows.
    EXPECT_EQ(RegDeleteKeyW(k, u"Gone\\Sub"), c.deleteKey) << c.label;
    EXPECT_EQ(RegDeleteTreeW(k, u"Gone"), c.deleteTree) << c.label;
    char16_t name[16];
    DWORD cch = 16;
    // Child is there in every round, so index 0 exists and only the access can decide the result.
    EXPECT_EQ(RegEnumKeyExW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), c.enumKeys) << c.label;
    // Clears what a row with write access created, so that the next row meets a missing key again.
    // In the other rows there is nothing to delete, and the result is ignored.
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Acl\\Made");
  }
  // The predefined keys carry full access.
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"RootValue", 1), ERROR_SUCCESS);
}

TEST_F(RegistryTest, DeleteKeyRefusesKeysWithSubkeysAndDeleteTreeTakesAll) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\T\\A\\B");
  SetSz(k, u"v", u"x");
  RegCloseKey(k);
  HKEY t = Open(HKEY_CURRENT_USER, u"Software\\T", KEY_ALL_ACCESS);
  // A still holds B, and a plain delete takes only keys without subkeys. Values do not stand in
  // the way, as the delete of a\b shows.
  EXPECT_EQ(RegDeleteKeyW(t, u"A"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(t, u"Missing"), ERROR_FILE_NOT_FOUND);
  // Null is refused here although the tree delete accepts it; the empty name further down is a
  // valid argument with a meaning of its own.
  EXPECT_EQ(RegDeleteKeyW(t, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegDeleteKeyW(t, u"a\\b"), ERROR_SUCCESS) << "a leaf with values goes";
  EXPECT_EQ(RegDeleteKeyW(t, u"A"), ERROR_SUCCESS) << "and then its parent";

  Create(t, u"X\\Y\\Z");
  // A value on the key itself, so that the call with null has to clear both values and subkeys.
  SetSz(t, u"own", u"v");
  EXPECT_EQ(RegDeleteTreeW(t, u"Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteTreeW(t, u"x"), ERROR_SUCCESS);
  HKEY gone = nullptr;
  EXPECT_EQ(RegOpenKeyExW(t, u"X", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
  Create(t, u"P\\Q");
  EXPECT_EQ(RegDeleteTreeW(t, nullptr), ERROR_SUCCESS) << "null empties the key itself";
  // Both start at 9, so the zeros must come from the call. That the query succeeds also shows that
  // the emptied key itself still exists.
  DWORD subkeys = 9, values = 9;
  ASSERT_EQ(RegQueryInfoKeyW(t, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 0u);
  EXPECT_EQ(values, 0u);

  EXPECT_EQ(RegDeleteKeyW(t, u""), ERROR_SUCCESS) << "an empty name deletes the handle's own key";
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\T", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
  // The same empty name that deleted an ordinary key is refused for a predefined one.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED) << "a hive root stays";
  RegCloseKey(t);
}

TEST_F(RegistryTest, HandleOfADeletedKeyReportsIt) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Doomed");
  SetSz(k, u"v", u"x");
  // The key is removed by its path from the root while k stays open, so k now refers to something
  // that no longer exists.
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Doomed"), ERROR_SUCCESS);
  std::u16string s;
  // This is a different code from ERROR_FILE_NOT_FOUND, so a caller can tell a lost key from a
  // missing value. Reading, writing, creating, opening and listing through the handle must all
  // report it.
  EXPECT_EQ(QuerySz(k, u"v", &s), ERROR_KEY_DELETED);
  EXPECT_EQ(SetDword(k, u"v", 1), ERROR_KEY_DELETED);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExW(k, u"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(RegOpenKeyExW(k, nullptr, 0, KEY_READ, &sub), ERROR_KEY_DELETED);
  char16_t name[8];
  DWORD cch = 8;
  EXPECT_EQ(RegEnumKeyExW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  // The handle itself remains valid and must still be closed.
  EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &sub), ERROR_SUCCESS)
      << "the parent is untouched";
  RegCloseKey(sub);
}

TEST_F(RegistryTest, EnumerationOrderAndSizes) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\E");
  // Created out of order on purpose, because subkeys are listed sorted by name whatever the order
  // of creation.
  for (const char16_t* n : {u"beta", u"Alpha", u"gamma", u"\u00c9cole"}) RegCloseKey(Create(k, n));
  SetSz(k, u"z", u"1");
  SetSz(k, u"a", u"22");
  // A third value between the two writes to a, so that a rewrite which moved the value to the end
  // would show in the order.
  ASSERT_EQ(SetDword(k, u"M", 5), ERROR_SUCCESS);
  SetSz(k, u"A", u"333");  // rewriting keeps the place

  std::vector<std::u16string> keys;
  char16_t name[32];
  DWORD cch = 32;
  for (DWORD i = 0; RegEnumKeyExW(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i) {
    keys.emplace_back(name, cch);
    // The call replaced cch with the length of the name, so the full room must be given again
    // before the next one.
    cch = 32;
  }
  // É sorts by its code, after the ASCII letters, and not next to e; otherwise École would stand
  // before gamma.
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma", u"\u00c9cole"}));

  std::vector<std::u16string> names;
  std::vector<DWORD> types, sizes;
  cch = 32;
  DWORD type = 0, size = 0;
  for (DWORD i = 0; RegEnumValueW(k, i, name, &cch, nullptr, &type, nullptr, &size) == ERROR_SUCCESS; ++i) {
    names.emplace_back(name, cch);
    types.push_back(type);
    sizes.push_back(size);
    cch = 32;
  }
  // Values keep the order in which they were first stored, unlike subkeys, and the later write to
  // A keeps the old spelling a.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"z", u"a", u"M"}));
  EXPECT_EQ(types, (std::vector<DWORD>{REG_SZ, REG_SZ, REG_DWORD}));
  // "1" with its NUL is 2 units or 4 bytes, "333" is 4 units or 8 bytes, and a DWORD is 4 bytes.
  EXPECT_EQ(sizes, (std::vector<DWORD>{4, 8, 4}));

  cch = 1;  // no room for "z" and its NUL
  EXPECT_EQ(RegEnumValueW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  BYTE data[2];
  cch = 32;
  // The name fits this time and only the data does not. The size then reports the 8 bytes needed.
  size = sizeof data;
  EXPECT_EQ(RegEnumValueW(k, 1, name, &cch, nullptr, nullptr, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);
  cch = 32;
  EXPECT_EQ(RegEnumValueW(k, 3, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // cls starts at 7 to show that the length of the class name is really set to 0.
  DWORD subkeys, maxSub, values, maxName, maxData, cls = 7;
  ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, &cls, nullptr, &subkeys, &maxSub, nullptr, &values, &maxName, &maxData,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 4u);
  // Name lengths are in units without the NUL, so Alpha, gamma and École each give 5, while the
  // data size counts bytes and includes the NUL.
  EXPECT_EQ(maxSub, 5u);
  EXPECT_EQ(values, 3u);
  EXPECT_EQ(maxName, 1u);
  EXPECT_EQ(maxData, 8u);
  EXPECT_EQ(cls, 0u);
  ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subkeys, &maxSub, nullptr, &values, &maxName, &maxData,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(maxSub, 6u) << "\u00c9cole is 6 bytes in UTF-8";
  EXPECT_EQ(maxData, 4u) << "\"333\" and its NUL in UTF-8";
  RegCloseKey(k);
}

TEST_F(RegistryTest, ClassesRootMergesUserOverMachineAndWritesToMachine) {
  // The same key is set up in both hives with different spelling and overlapping contents, so that
  // the merged view has something to choose between: two default values, and FromMachine on both
  // sides.
  HKEY m = Create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Shared");
  SetSz(m, nullptr, u"machine default");
  SetSz(m, u"MachineOnly", u"m");
  RegCloseKey(Create(m, u"FromMachine"));
  HKEY u = Create(HKEY_CURRENT_USER, u"Software\\Classes\\SHARED");
  SetSz(u, nullptr, u"user default");
  RegCloseKey(Create(u, u"FromUser"));
  RegCloseKey(Create(u, u"frommachine"));
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Classes\\UserOnly"));

  HKEY cr = Open(HKEY_CLASSES_ROOT, u"shared", KEY_ALL_ACCESS);
  EXPECT_EQ(GetSz(cr, nullptr), u"user default");
  // A value that the user's key lacks is taken from the machine's key.
  EXPECT_EQ(GetSz(cr, u"MachineOnly"), u"m");
  std::vector<std::u16string> keys;
  char16_t name[32];
  DWORD cch = 32;
  for (DWORD i = 0; RegEnumKeyExW(cr, i, name, &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i) {
    keys.emplace_back(name, cch);
    cch = 32;
  }
  // The order ignores case: by plain character codes FromUser would come first, since F is below
  // f.
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"frommachine", u"FromUser"})) << "once each, in the user's case";
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(cr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  // The two are the default value, present in both hives, and MachineOnly.
  EXPECT_EQ(values, 2u) << "the default value counts once";

  SetSz(cr, u"Written", u"w");
  EXPECT_EQ(GetSz(m, u"Written"), u"w") << "writes go to the machine's classes";
  std::u16string s;
  // The user's key exists and comes first for reading, but the write must not land there.
  EXPECT_EQ(QuerySz(u, u"Written", &s), ERROR_FILE_NOT_FOUND);

  HKEY userOnly = Open(HKEY_CLASSES_ROOT, u"UserOnly", KEY_ALL_ACCESS);
  ASSERT_NE(userOnly, nullptr) << "a key of the user alone is visible";
  // The machine has no such key yet, so writing through the merged view has to create it there;
  // the open below depends on that.
  SetSz(userOnly, u"v", u"x");
  HKEY lm = Open(HKEY_LOCAL_MACHINE, u"Software\\Classes\\UserOnly");
  EXPECT_EQ(GetSz(lm, u"v"), u"x");
  for (HKEY k : {m, u, cr, userOnly, lm}) RegCloseKey(k);

  DWORD disposition = 0;
  // A new key below HKEY_CLASSES_ROOT also goes to the machine, under Software\Classes, as the
  // open by its full path confirms.
  HKEY made = Create(HKEY_CLASSES_ROOT, u"CLSID\\{00000000-0000-0000-0000-000000000001}", &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(made);
  HKEY check = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Classes\\CLSID\\{00000000-0000-0000-0000-000000000001}", 0,
                          KEY_READ, &check),
            ERROR_SUCCESS);
  RegCloseKey(check);
}

// The per-user registration maps HKCR to HKCU\Software\Classes for the
// process; the machine's hive must stay untouched.
TEST_F(RegistryTest, OverriddenClassesRootGoesToTheUsersKeyUntilRestored) {
  HKEY classes = Create(HKEY_CURRENT_USER, u"Software\\Classes");
  ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, classes), ERROR_SUCCESS);
  RegCloseKey(classes);  // the mapping keeps its own copy
  HKEY prog = Create(HKEY_CLASSES_ROOT, u"WIRESPAN.JWebRemApiLink\\CurVer");
  SetSz(prog, nullptr, u"WIRESPAN.JWebRemApiLink.9");
  RegCloseKey(prog);
  // Writes straight to the predefined handle, without a subkey, to check that the root itself is
  // mapped too.
  ASSERT_EQ(SetDword(HKEY_CLASSES_ROOT, u"AtRoot", 1), ERROR_SUCCESS);
  // Null takes the mapping away.
  ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr), ERROR_SUCCESS);

  HKEY user = Open(HKEY_CURRENT_USER, u"Software\\Classes\\WIRESPAN.JWebRemApiLink\\CurVer");
  EXPECT_EQ(GetSz(user, nullptr), u"WIRESPAN.JWebRemApiLink.9");
  RegCloseKey(user);
  // The file must not exist at all. This has to be checked before the write to AfterRestore
  // further down, which goes to the machine's hive.
  EXPECT_EQ(::access(HivePath("HKLM.reg").c_str(), F_OK), -1) << "nothing was written for the machine";

  // Restored: the merged view again, where the user's key still shows.
  HKEY merged = Open(HKEY_CLASSES_ROOT, u"WIRESPAN.JWebRemApiLink\\CurVer");
  EXPECT_EQ(GetSz(merged, nullptr), u"WIRESPAN.JWebRemApiLink.9");
  RegCloseKey(merged);
  SetSz(HKEY_CLASSES_ROOT, u"AfterRestore", u"m");
  EXPECT_EQ(GetSz(Open(HKEY_LOCAL_MACHINE, u"Software\\Classes"), u"AfterRestore"), u"m");

  // Both arguments are checked: first an unknown handle as the new target, then an unknown handle
  // as the key to be mapped.
  EXPECT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, reinterpret_cast<HKEY>(0x4242)), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOverridePredefKey(reinterpret_cast<HKEY>(0x4242), nullptr), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, ValuesPersistInReadableFiles) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Pellanor Interactive\\Quorvane\\WIRE_SPN_DEBUG");
  SetSz(k, u"MASK", u"ALL");
  ASSERT_EQ(SetDword(k, u"MAX LINES", 500), ERROR_SUCCESS);
  // 0x30, 0x82 and 0x01 appear in the file as hex:30,82,01.
  const BYTE blob[] = {0x30, 0x82, 0x01};
  ASSERT_EQ(RegSetValueExW(k, u"CertificateIssuer", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
  RegCloseKey(k);

  std::string text = ReadFile(HivePath("HKCU.reg"));
  // Looks for the section as one piece, which pins the order of the values as well as their form;
  // 500 is 0x1f4 and is written as 000001f4.
  EXPECT_NE(text.find("[Software\\Pellanor Interactive\\Quorvane\\WIRE_SPN_DEBUG]\n\"MASK\"=\"ALL\"\n"
                      "\"MAX LINES\"=dword:000001f4\n\"CertificateIssuer\"=hex:30,82,01\n"),
            std::string::npos)
      << text;
  struct stat st;
  ASSERT_EQ(stat(root_.c_str(), &st), 0);
  ASSERT_EQ(stat(HivePath("HKCU.reg").c_str(), &st), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ResetForTesting();  // forget everything cached, as a new process would
  // The name lookup must ignore case on a hive loaded from disk too, not only on one built in
  // memory.
  HKEY again = Open(HKEY_CURRENT_USER, u"SOFTWARE\\pellanor interactive\\quorvane\\wire_spn_debug");
  EXPECT_EQ(GetSz(again, u"mask"), u"ALL");
  DWORD v = 0, size = sizeof v;
  ASSERT_EQ(RegQueryValueExW(again, u"max lines", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(v, 500u);
  RegCloseKey(again);
}

TEST_F(RegistryTest, DefaultRootFollowsTheConfigFolder) {
  // With the fixture's variable gone the folder comes from XDG_CONFIG_HOME. That one lies inside
  // root_, so TearDown removes it as well, and it does not exist yet, so the registry has to
  // create the whole path.
  unsetenv("QV_REGISTRY_ROOT");
  std::string xdg = root_ + "/xdg";
  setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  // Needed after the variables change, so that the root is worked out again.
  ResetForTesting();
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 1), ERROR_SUCCESS);
  // Comes before the ASSERT lines, which could leave the test early and let the variable reach
  // later tests.
  unsetenv("XDG_CONFIG_HOME");
  struct stat st;
  ASSERT_EQ(stat((xdg + "/quorvane/registry").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(stat((xdg + "/quorvane/registry/HKCU.reg").c_str(), &st), 0);
}

TEST_F(RegistryTest, CorruptHiveIsReportedAndKeptAsItIs) {
  // Written before the other hive is damaged, to show later that the fault stays within one file.
  HKEY m = Create(HKEY_LOCAL_MACHINE, u"Software\\Fine");
  SetSz(m, u"v", u"ok");
  RegCloseKey(m);
  // The header is valid and the quote in the last line is never closed, so the failure comes from
  // the body.
  const std::string garbage = "QuorvaneRegistry format=1 generation=4\n[Software]\n\"broken=\n";
  WriteFile(HivePath("HKCU.reg"), garbage);

  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &k), ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr),
            ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 1), ERROR_REGISTRY_CORRUPT);
  // The file must be the same byte for byte after two attempts to write to it; saving an empty
  // tree would destroy what could still be repaired by hand.
  EXPECT_EQ(ReadFile(HivePath("HKCU.reg")), garbage) << "never replaced by an empty hive";
  HKEY cr = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_READ, &cr), ERROR_REGISTRY_CORRUPT)
      << "the merged view reads the user's hive too";

  EXPECT_EQ(GetSz(Open(HKEY_LOCAL_MACHINE, u"Software\\Fine"), u"v"), u"ok") << "other hives still work";

  // Once repaired, the hive is read again.
  WriteFile(HivePath("HKCU.reg"), "QuorvaneRegistry format=1 generation=5\n[Software]\n\"v\"=\"back\"\n");
  // There is no ResetForTesting before this, so the open itself has to notice the new file and
  // drop the earlier failure.
  HKEY sw = Open(HKEY_CURRENT_USER, u"Software");
  EXPECT_EQ(GetSz(sw, u"v"), u"back");
  RegCloseKey(sw);
}

TEST_F(RegistryTest, LeftoverTemporaryFileOfACrashedWriterIsIgnored) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Kept");
  SetSz(k, u"v", u"stored");
  RegCloseKey(k);
  // Carries a higher generation than the real hive and breaks off within a section line. Taking it
  // for the newest hive would lose the stored value or report damage.
  WriteFile(HivePath("HKCU.reg.Ab12Cd"), "QuorvaneRegistry format=1 generation=99\n[Software\\Kep");
  ResetForTesting();
  HKEY again = Open(HKEY_CURRENT_USER, u"Software\\Kept", KEY_ALL_ACCESS);
  EXPECT_EQ(GetSz(again, u"v"), u"stored");
  // Writing has to work with the leftover still in the folder, and the reset that follows makes
  // the last check read the result from disk.
  SetSz(again, u"w", u"more");
  RegCloseKey(again);
  ResetForTesting();
  EXPECT_EQ(GetSz(Open(HKEY_CURRENT_USER, u"Software\\Kept"), u"w"), u"more");
}

}  // namespace
}  // namespace qv::registry::testing
