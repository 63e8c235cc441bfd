/*
 * Lets the extended storage proxy run against a server that a test scripts. The constructor logs a
 * user in, attaches the project's data and installs handlers on the fake server; a test then sets
 * what the server holds and takes a proxy over the two folders. Each call that reaches a handler
 * is filed in order as a captured request and answered from the fixture's members. These are read
 * at the time of the call, so a test may fill them after construction. The destructor detaches the
 * project data under the same key and user.
 */
#pragma once
// A server link over the fake server interface with an open project whose
// user may use extended storage, a client folder and a scripted server
// repository: the listing it answers, the archives and files it receives,
// and the data it sends.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/core/project/project_map.h"
#include "client/core/records/frec.h"
#include "client/entities/defects/repository/extended_storage_proxy.h"
#include "platform/automation/bstr.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"
#include "tests/client/support/fake_server_api.h"
#include "tests/client/support/scratch_folder.h"

namespace qv::testing {

// The length comes from SysStringLen, so embedded nulls are kept, and a null BSTR gives an empty
// string.
inline std::u16string Text(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::u16string Decimal(std::int64_t value) { return text::Utf8ToUtf16(std::to_string(value)); }

// One listed entry as the server writes it.
struct Listed {
  std::u16string name;
  std::int64_t size;
  std::int64_t time;
  bool folder = false;
};

struct Captured {
  std::u16string function;
  CFrec request;
  std::string file;  // what an upload sent
};

class RepositoryFixture : public ::testing::Test {
 protected:
  // Both values are written into the login and project data here, so a test that needs others
  // derives a fixture that passes them up.
  explicit RepositoryFixture(const char16_t* allowMask = u"8", const char16_t* force = u"N") {
    CFrec site;
    // Each parameter is a record of its own: EndRecord closes one name and value pair before the
    // next PARAM_NAME starts.
    site.Add(u"PARAM_NAME", u"DISABLE_EXTENDED_STORAGE");
    site.Add(u"PARAM_VALUE", u"Y");
    site.EndRecord();
    site.Add(u"PARAM_NAME", u"FORCE_UPLOAD_ALL_FILES");
    site.Add(u"PARAM_VALUE", force);
    site.EndRecord();
    link.SetServer(&fake);
    link.NewContext();
    link.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(u"repo-user"), CBstr(), 0, 0,
                                                             site.GetText(), CBstr(), CBstr(), CBstr());
    // Made after the login info, because it takes a pointer to it.
    link.Context()->userSession = std::make_unique<CQvUserSession>(
        link.Context()->loginInfo.Get(), CBstr(), CBstr(u"h"), CBstr(u"D"), CBstr(u"REPO"), CBstr(), CBstr(u"8"),
        CBstr(), 0, CBstr());
    CFrec constants;
    constants.Add(u"ALLOW_EXTENDED_STORAGE", allowMask);
    CFrec session;
    // The constants travel nested: their whole record is written as text and becomes the value of
    // the one field DATACONST.
    session.Add(u"DATACONST", constants.WriteText());
    session.Add(u"TestRepository", u"\\\\srv\\repo\\tests\\");
    session.Add(u"RunRepository", u"\\\\srv\\repo\\runs");
    AttachProjectData(key_, user_, session.WriteText());
    Script();
    clientPath = u"C:" + sys::ToServerPath(text::Utf8ToUtf16(client.path().string()));
  }
  ~RepositoryFixture() override { DetachProjectData(key_, user_, 0); }

  void Script() {
    QV_FAKE_SERVER_ON(fake, ListRepositoryFiles, [this](BSTR request, BSTR* answer) {
      Capture(u"ListRepositoryFiles", request, {});
      CFrec records;
      CFrec sent{CBstr(Text(request))};
      sent.ReadRecord();
      // An exact match on ROOT wins over the common listing. A root mapped to an empty list
      // answers no entries; it does not fall back.
      const auto byRoot = listingOfRoot.find(sent.Get(u"ROOT").Str());
      for (const Listed& entry : byRoot == listingOfRoot.end() ? listing : byRoot->second) {
        records.Add(u"NAME", entry.name);
        records.Add(u"SIZE", Decimal(entry.size));
        records.Add(u"TIME", Decimal(entry.time));
        records.Add(u"IS_DIR", entry.folder ? u"Y" : u"N");
        records.EndRecord();
      }
      *answer = AllocBstr(records.GetText().View());
      return S_OK;
    });
    QV_FAKE_SERVER_ON(fake, UploadRepositoryFiles, [this](BSTR request, BSTR file, BSTR* answer) {
      // The file's bytes are read during the call, so a test can still compare them if the sender
      // removes the file afterwards.
      Capture(u"UploadRepositoryFiles", request, ReadFile(text::Utf16ToUtf8(Text(file))));
      *answer = AllocBstr(u"ok");
      return S_OK;
    });
    QV_FAKE_SERVER_ON(fake, DownloadRepositoryFiles, [this](BSTR request, BSTR file, BSTR* answer) {
      Capture(u"DownloadRepositoryFiles", request, {});
      downloadedTo = text::Utf16ToUtf8(Text(file));
      std::ofstream(downloadedTo, std::ios::binary) << download;
      *answer = AllocBstr(u"ok");
      return S_OK;
    });
    QV_FAKE_SERVER_ON(fake, DeleteRepositoryFiles, [this](BSTR request, BSTR* answer) {
      Capture(u"DeleteRepositoryFiles", request, {});
      *answer = AllocBstr(u"ok");
      return S_OK;
    });
    QV_FAKE_SERVER_ON(fake, GenericFRecCall, [this](BSTR function, BSTR request, BSTR* answer) {
      // Filed under the function named in the call, not under GenericFRecCall, so Functions shows
      // what was really asked.
      Capture(Text(function), request, {});
      *answer = AllocBstr(u"");
      return S_OK;
    });
  }

  void Capture(std::u16string function, BSTR request, std::string file) {
    Captured call{std::move(function), CFrec(CBstr(Text(request))), std::move(file)};
    // The first record is read before the call is filed, so a test can ask the request for its
    // fields directly.
    call.request.ReadRecord();
    calls.push_back(std::move(call));
  }

  std::vector<std::u16string> Functions() const {
    std::vector<std::u16string> names;
    for (const Captured& call : calls) names.push_back(call.function);
    return names;
  }

  // A storage over the fixture's folders.
  CComPtr<CComObject<CExtendedStorageProxy>> Storage(bool saveAllowed = true) {
    // Uses the paths as they stand now; a test that wants others changes serverPath or clientPath
    // before this call.
    CComPtr<CComObject<CExtendedStorageProxy>> storage = CExtendedStorageProxy::Create(link, saveAllowed, u"");
    BSTR server = AllocBstr(serverPath);
    BSTR local = AllocBstr(clientPath);
    EXPECT_EQ(storage->put_ServerPath(server), S_OK);
    EXPECT_EQ(storage->put_ClientPath(local), S_OK);
    SysFreeString(server);
    SysFreeString(local);
    return storage;
  }

  static void SetTime(const std::filesystem::path& path, std::time_t seconds) {
    // Access and modification time both get whole seconds, and a symbolic link is stamped itself,
    // not its target.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }

  // Declared before link, which is given its address, so it is destroyed after link.
  FakeServerApi fake;
  CRemApiLinkXPtr link;
  ScratchFolder client;
  std::u16string clientPath;
  std::u16string serverPath = u"\\\\srv\\repo\\Test_42";
  std::vector<Listed> listing;
  std::map<std::u16string, std::vector<Listed>> listingOfRoot;  // before `listing`
  std::string download;
  std::string downloadedTo;
  std::vector<Captured> calls;

 private:
  // Joins the h, D and REPO given to the session in the constructor; change them together.
  CBstr key_{u"h@@D@@REPO"};
  CBstr user_{u"repo-user"};
};

}  // namespace qv::testing
