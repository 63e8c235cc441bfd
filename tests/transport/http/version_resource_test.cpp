// The version resource of a program file, read to tell which browser is
// the default one.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text/utf.h"
#include "tests/transport/http/test_support.h"
#include "transport/http/browser_proxy.h"
#include "transport/http/version_resource.h"

namespace qv::transport {
namespace {

using Bytes = std::string;

// Writes the low byte first, as PE files require. The buffer must already reach past at + 1, since
// indexing does not grow it.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
void Pad4(Bytes& b) {
  while (b.size() % 4 != 0) b.push_back('\0');
}
// UTF-16 with the low byte first and a two-byte terminator: "Browser" becomes 7 * 2 + 2 = 16
// bytes.
Bytes Wide(std::u16string_view text) {
  Bytes out;
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  out.append(2, '\0');
  return out;
}

// One node of a version block: header, key, value and children, each part
// aligned to 4 bytes.
Bytes Node(std::u16string_view key, const Bytes& value, bool text, const std::vector<Bytes>& children) {
  // Reserves the three 16-bit header fields, which can be filled in only when the total length is
  // known.
  Bytes b(6, '\0');
  b += Wide(key);
  Pad4(b);
  b += value;
  for (const Bytes& child : children) {
    // The padding before a child counts towards the parent's length, while a child's own length
    // ends at its last byte.
    Pad4(b);
    b += child;
  }
  Put16(b, 0, static_cast<std::uint32_t>(b.size()));
  // Text values are measured in characters and others in bytes: the 16 bytes of "Browser" are
  // stored as 8, the fixed part as 52.
  Put16(b, 2, static_cast<std::uint32_t>(text ? value.size() / 2 : value.size()));
  Put16(b, 4, text ? 1 : 0);
  return b;
}

// The table key is a parameter, while the translation below is fixed at 0x0409 and 0x04B0. The two
// agree only for the key "040904b0", so another key gives a file whose strings belong to no listed
// translation.
Bytes VersionBlock(std::u16string_view tableKey, std::u16string_view company) {
  Bytes fixed(52, '\0');
  Put32(fixed, 0, 0xFEEF04BD);
  Put32(fixed, 4, 0x10000);
  // Each pair of version numbers shares 32 bits, the first in the upper half; the two fields
  // together read as 6.0.2900.2180.
  Put32(fixed, 8, (6u << 16) | 0u);
  Put32(fixed, 12, (2900u << 16) | 2180u);
  const Bytes strings = Node(u"StringFileInfo", {}, true,
                             {Node(tableKey, {}, true,
                                   {Node(u"FileDescription", Wide(u"Browser"), true, {}),
                                    Node(u"CompanyName", Wide(company), true, {})})});
  Bytes translation(4, '\0');
  Put16(translation, 0, 0x0409);
  Put16(translation, 2, 0x04B0);
  const Bytes vars = Node(u"VarFileInfo", {}, true, {Node(u"Translation", translation, false, {})});
  return Node(u"VS_VERSION_INFO", fixed, false, {strings, vars});
}

// A PE32 image with one section that holds the resource tree.
Bytes Image(const Bytes& versionBlock) {
  // The section lies at 0x200 both in the file and in memory, so addresses and file offsets are
  // the same number throughout.
  constexpr std::size_t kSection = 0x200;
  Bytes image(kSection, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  Put32(image, 0x3C, 0x40);
  image.replace(0x40, 4, std::string("PE\0\0", 4));
  Put16(image, 0x44, 0x14C);  // machine
  Put16(image, 0x46, 1);      // sections
  Put16(image, 0x54, 224);    // optional header size
  // The PE signature at 0x40 takes 4 bytes and the file header 20, which gives 0x58.
  const std::size_t optional = 0x58;
  Put16(image, optional, 0x10B);
  Put32(image, optional + 92, 16);
  Put32(image, optional + 96 + 2 * 8, kSection);  // resource directory

  // Three nested directories for type, name and language, each a 16-byte header plus one 8-byte
  // entry, start at 0, 0x18 and 0x30. The data entry follows at 0x48 and the version block at
  // 0x60. A set high bit in an entry means that its offset leads to another directory and not to
  // data.
  Bytes resources(0x60, '\0');
  Put16(resources, 0x0E, 1);
  Put32(resources, 0x10, 16);
  Put32(resources, 0x14, 0x80000000u | 0x18);
  Put16(resources, 0x18 + 0x0E, 1);
  Put32(resources, 0x18 + 0x10, 1);
  Put32(resources, 0x18 + 0x14, 0x80000000u | 0x30);
  Put16(resources, 0x30 + 0x0E, 1);
  Put32(resources, 0x30 + 0x10, 0x409);
  Put32(resources, 0x30 + 0x14, 0x48);
  // Unlike the directory offsets, this is an address in the image and not relative to the
  // resources: 0x200 + 0x60 = 0x260.
  Put32(resources, 0x48, kSection + 0x60);
  Put32(resources, 0x4C, static_cast<std::uint32_t>(versionBlock.size()));
  resources += versionBlock;

  const std::size_t table = optional + 224;
  image.replace(table, 5, ".rsrc");
  Put32(image, table + 8, static_cast<std::uint32_t>(resources.size()));
  Put32(image, table + 12, kSection);
  Put32(image, table + 16, static_cast<std::uint32_t>(resources.size()));
  Put32(image, table + 20, kSection);
  return image + resources;
}

TEST(VersionResource, ReadsCompanyAndFileVersion) {
  struct Case {
    const char16_t* tableKey;
    const char16_t* company;  // what is read
  };
  // Only the table of the first translation counts; its key may be in
  // either letter case.
  for (const Case& c : {Case{u"040904b0", u"Microsoft Corporation"}, Case{u"040904B0", u"Microsoft Corporation"},
                        Case{u"04070000", u""}}) {
    const auto strings = ParseFileVersionStrings(Image(VersionBlock(c.tableKey, u"Microsoft Corporation")));
    ASSERT_TRUE(strings);
    EXPECT_EQ(strings->fileVersion, u"6.0.2900.2180");
    EXPECT_EQ(strings->companyName, c.company);
  }
}

TEST(VersionResource, DamagedImagesGiveNothing) {
  const Bytes good = Image(VersionBlock(u"040904b0", u"Microsoft Corporation"));
  // Every prefix of the image: nothing is read beyond its end.
  for (std::size_t length = 0; length < good.size(); ++length) {
    // The version block ends the image, so even a single missing byte must be noticed.
    EXPECT_FALSE(ParseFileVersionStrings(std::string_view(good).substr(0, length))) << length;
  }
  Bytes notPe = good;
  notPe[0] = 'X';
  EXPECT_FALSE(ParseFileVersionStrings(notPe));
  Bytes hugeBlock = good;
  Put16(hugeBlock, 0x260, 0xFFFF);  // the root block's length
  EXPECT_FALSE(ParseFileVersionStrings(hugeBlock));
  Bytes loop = good;
  // The offset left under the high bit is 0, the root directory, so a reader that follows it
  // blindly would never reach data.
  Put32(loop, 0x200 + 0x14, 0x80000000u);  // the type directory points at itself
  EXPECT_FALSE(ParseFileVersionStrings(loop));
  EXPECT_FALSE(ReadFileVersionStrings(u"/nonexistent/browser.exe"));
}

TEST(VersionResource, TheDefaultBrowsersKindChoosesItsSettings) {
  testing::ScopedRegistry registry;
  testing::TempFolder folder;
  {
    std::ofstream out(folder.Path() + "/browser.exe", std::ios::binary);
    out << Image(VersionBlock(u"040904b0", u"Microsoft Corporation"));
  }
  // The registry holds the path in the desktop form.
  std::u16string command = u"\"C:" + text::Utf8ToUtf16(folder.Path()) + u"/browser.exe\" \"%1\"";
  // Gives a command such as "C:\tmp\x\browser.exe" "%1", which has to be mapped back to the real
  // file before it can be read.
  for (char16_t& c : command) {
    if (c == u'/') c = u'\\';
  }
  registry.SetString(HKEY_CURRENT_USER, u"Software\\Classes\\.htm", u"", u"htmlfile");
  registry.SetString(HKEY_CURRENT_USER, u"Software\\Classes\\htmlfile\\shell\\open\\command", u"", command);
  EXPECT_EQ(GetBrowserKind(), 8);

  const char16_t kSettings[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  // The https entry names no port, so the decision below must supply 443 itself.
  registry.SetString(HKEY_CURRENT_USER, kSettings, u"ProxyServer", u"http=h1:8080;https=h2");
  registry.SetDword(HKEY_CURRENT_USER, kSettings, u"ProxyEnable", 1);
  const BrowserProxyDecision decision = GetBrowserProxy(u"http://server.example/nbbin");
  EXPECT_TRUE(decision.useProxy);
  EXPECT_EQ(decision.httpHost, u"h1");
  EXPECT_EQ(decision.httpPort, u"8080");
  EXPECT_EQ(decision.httpsHost, u"h2");
  EXPECT_EQ(decision.httpsPort, u"443");
}

}  // namespace
}  // namespace qv::transport
