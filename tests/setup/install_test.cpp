// The installation over a source folder staged from the built libraries,
// in a registry, Windows folder and data folder of the test's own.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/automation/winerror.h"
#include "platform/files/files.h"
#include "platform/ini/profile.h"
#include "platform/registry/registry.h"
#include "platform/system/environment.h"
#include "platform/system/fake_clock.h"
#include "platform/system/last_error.h"
#include "setup/install/deliverables.h"
#include "setup/install/installation.h"
#include "setup/install/retry.h"
#include "setup/install/server_refresh.h"
#include "setup/routines/file_copy.h"
#include "setup/routines/messages.h"
#include "setup/routines/registration.h"
#include "setup/routines/registry_text.h"
#include "shared/files/file_version.h"
#include "shared/settings/product_settings.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/setup/test_machine.h"
#include "tests/test_paths.h"

namespace qv::setup {
namespace {

namespace fs = std::filesystem;

// The context class qvclient serves.
constexpr char kContextClassId[] = "{013E3ACF-E362-4B08-9526-08CC67B04011}";

// Runs whole installations against a scratch machine and checks the files, registry entries and
// messages they leave. InstallTest calls the installation inside the test process and records each
// message here, while ProgramTest starts the built program and reads its output and exit status.
// ServerRefreshTest adds the folders and set-up files of a legacy server. The message sink and the
// file copier are shared by the process, so the fixture puts both back after every test.
struct Shown {
  std::string text;
  MessageKind kind;
};

// Stages the source folder and catches messages in place of showing them. A test prepares the
// machine first, calls Run and then looks at the folders, the registry and shown_.
class InstallTest : public ::testing::Test, protected test::TestMachine {
 protected:
  InstallTest() {
    // The list is one string of paths parted by '|'. Folders are dropped on the way, so
    // "a/x.so|b/y" ends up as source/x.so and source/y.
    std::stringstream files(QV_SETUP_STAGED_FILES);
    for (std::string file; std::getline(files, file, '|');) fs::copy_file(file, source() / fs::path(file).filename());
    // The sink holds a pointer to this fixture, so it must not stay set once the fixture is gone.
    // The destructor puts the previous one back.
    previous_sink_ = SetMessageSink([this](const std::string& text, MessageKind kind) {
      shown_.push_back({text, kind});
    });
  }
  ~InstallTest() override {
    SetMessageSink(previous_sink_);
    // Undoes the copier a test may have set, so that later tests copy files for real.
    SetFileCopier(nullptr);
  }

  fs::path source() const { return scratch_ / "source"; }
  fs::path shared() const { return scratch_ / "data" / "quorvane"; }
  fs::path client() const { return shared() / kClientFolder; }
  fs::path transport() const { return shared() / kTransportFolder; }

  // Clears the messages first, so shown_ holds those of the latest run only. The last option is
  // the program path that a scheduled retry starts; it need not exist here.
  bool Run(bool silent) {
    shown_.clear();
    return RunInstallation({source().string() + "/", silent, "/opt/quorvane/lib/QvConnectivity"});
  }

  // The result of the read is dropped, so a missing value and an empty one look the same to the
  // caller.
  static std::string Read(HKEY root, const std::string& key, const std::string& name) {
    std::string value;
    qv::shared::RegReadString(root, key, name, value);
    return value;
  }
  // Gives back the bytes unchanged; a file that cannot be opened reads as an empty string.
  static std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }

  // Creates the class in a new process that knows only this registry.
  int CreateInNewProcess(const char* class_id) const {
    // The two variables are set for this one command only, so the new process finds the class
    // through the scratch registry or not at all.
    const std::string command = "QV_REGISTRY_ROOT='" + (scratch_ / "registry").string() + "' QV_WINDOWS_DIR='" +
                                (scratch_ / "windows").string() + "' '" + QV_CREATE_BY_CLASS_ID_PATH + "' '" +
                                class_id + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // Gives the exit status of the helper, 0 when the object was made, or -1 when the command did
    // not end by itself, for example through a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  MessageSink previous_sink_;
  std::vector<Shown> shown_;
};

TEST_F(InstallTest, AFreshMachineGetsEveryLibraryInItsFolderRegistered) {
  // A copy of the object model left inside the transport's folder by an
  // older set-up goes.
  fs::create_directories(transport());
  fs::copy_file(source() / kObjectModelFile, transport() / kObjectModelFile);

  ASSERT_TRUE(Run(false));
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].text, "Installation completed");
  EXPECT_EQ(shown_[0].kind, MessageKind::kInformation);

  // The state library is expected twice, because each folder must hold what its own libraries load
  // from beside themselves.
  for (const fs::path& file : {client() / kObjectModelFile, client() / kFlatApiFile, client() / "qv_com_surrogate",
                               client() / "libqv_platform_com_state.so", transport() / kTransportFile,
                               transport() / "qv_link_server", transport() / "libqv_platform_com_state.so"})
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  EXPECT_FALSE(fs::exists(transport() / kObjectModelFile));
  EXPECT_FALSE(fs::exists(client() / "libqvclntui.so"));
  // The helper programs stay programs.
  EXPECT_NE(fs::status(transport() / "qv_link_server").permissions() & fs::perms::owner_exec, fs::perms::none);

  // The registered paths must lead to the installed copies, not to the source folder they came
  // from.
  EXPECT_EQ(GetRegisteredServerPath(kConnectionClassId, ServerKind::kInProcess),
            (client() / kObjectModelFile).string());
  EXPECT_EQ(GetRegisteredServerPath(kTransportClassId, ServerKind::kInProcess),
            (transport() / kTransportFile).string());
  EXPECT_EQ(GetRegisteredServerPath(kContextClassId, ServerKind::kInProcess), (client() / kFlatApiFile).string());
  // A registered path alone does not prove that the library loads. Creating the object in a new
  // process does, since nothing is loaded there beforehand.
  EXPECT_EQ(CreateInNewProcess(kConnectionClassId), 0);
  EXPECT_EQ(CreateInNewProcess(kTransportClassId), 0);

  EXPECT_EQ(
      Read(HKEY_LOCAL_MACHINE, "Software\\Pellanor Interactive\\Quorvane\\TestingTools\\Caspell", "DirectFileAccess"),
      "N");
  EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Pellanor Interactive", "SharedComponentsDir"), shared().string() + "/");
}

TEST_F(InstallTest, ASecondRunCopiesAndRegistersNothing) {
  ASSERT_TRUE(Run(true));
  // The two files are watched in different ways: a changed write time shows that the flat API was
  // written again, a changed inode that the object model was replaced by a new file.
  const auto written = fs::last_write_time(client() / kFlatApiFile);
  struct stat before {};
  ASSERT_EQ(stat((client() / kObjectModelFile).c_str(), &before), 0);
  // With the registrations gone, only a new registration would bring them
  // back.
  ASSERT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + kConnectionClassId).c_str()), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + kTransportClassId).c_str()), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + kContextClassId).c_str()), ERROR_SUCCESS);

  ASSERT_TRUE(Run(true));
  struct stat after {};
  ASSERT_EQ(stat((client() / kObjectModelFile).c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(fs::last_write_time(client() / kFlatApiFile), written);
  // Still empty after a successful run: with the files up to date, the run leaves the registry
  // entries of the classes alone.
  EXPECT_EQ(GetRegisteredServerPath(kConnectionClassId, ServerKind::kInProcess), "");
  EXPECT_EQ(GetRegisteredServerPath(kTransportClassId, ServerKind::kInProcess), "");
  EXPECT_EQ(GetRegisteredServerPath(kContextClassId, ServerKind::kInProcess), "");
}

// The program as a machine runs it: copied into the folder it installs
// from, with this machine's registry and folders, and no display and no
// platform named for it (a service account, a remote shell, a run at the
// next logon). Its standard output and error come back with its status.
class ProgramTest : public InstallTest {
 protected:
  struct ProgramRun {
    // Stays -1 when the program could not be started at all.
    int status = -1;
    std::string output;
  };

  // The base fixture is built first, so the source folder already exists when the program is
  // copied in.
  ProgramTest() { fs::copy_file(QV_CONNECTIVITY_PATH, source() / "QvConnectivity"); }

  ProgramRun RunProgram(const std::string& arguments) const {
    const std::string command = "env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY '" +
                                (source() / "QvConnectivity").string() + "' " + arguments + " 2>&1";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char chunk[4096];
    // Reads to the end of the output before closing the pipe, so the program is never cut off
    // while writing. A read may return fewer bytes than the chunk holds, hence the append of
    // exactly n.
    for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) run.output.append(chunk, n);
    const int status = pclose(pipe);
    // Follows the shell's way of reporting a signal as 128 plus its number, so a crash by signal
    // 11 reads as 139 and cannot pass for success.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
  }
};

TEST_F(ProgramTest, TheSilentRunInstallsWithoutAnyDisplay) {
  const ProgramRun run = RunProgram("silence");
  ASSERT_EQ(run.status, 0) << run.output;
  for (const fs::path& file : {client() / kObjectModelFile, client() / kFlatApiFile, client() / "qv_com_surrogate",
                               transport() / kTransportFile, transport() / "qv_link_server"})
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  EXPECT_EQ(CreateInNewProcess(kConnectionClassId), 0);
  EXPECT_EQ(CreateInNewProcess(kTransportClassId), 0);
}

// A second run puts back every file of the set the machine lost or had
// damaged (removed, emptied, grown: another size or no version stamp),
// the libraries themselves included, and names each one it put back.
TEST_F(ProgramTest, ASecondRunPutsBackWhatTheMachineLostAndSaysWhich) {
  // The first run sets up the complete machine that is damaged below.
  ASSERT_EQ(RunProgram("silence").status, 0);
  enum class Damage { kRemoved, kEmptied, kGrown };
  const struct {
    fs::path file;
    Damage damage;
  } damaged[] = {
      {transport() / "qv_link_server", Damage::kRemoved},
      {client() / "libqv_platform_com_state.so", Damage::kRemoved},
      {transport() / "libqv_platform_com_state.so", Damage::kEmptied},
      {client() / "qv_com_surrogate", Damage::kGrown},
      {client() / kFlatApiFile, Damage::kGrown},
      {client() / kObjectModelFile, Damage::kGrown},
      {transport() / kTransportFile, Damage::kEmptied},
  };
  for (const auto& d : damaged) {
    switch (d.damage) {
      case Damage::kRemoved:
        // remove returns false when there was nothing to delete, so this also proves that the
        // first run had installed the file.
        ASSERT_TRUE(fs::remove(d.file)) << d.file;
        break;
      case Damage::kEmptied:
        // Opening with trunc is enough: the temporary stream closes at the end of the statement
        // and leaves a file of 0 bytes.
        std::ofstream(d.file, std::ios::trunc);
        break;
      case Damage::kGrown:
        // Adds six bytes behind the original content, so a file of 1000 bytes becomes 1006 while
        // its beginning stays intact.
        std::ofstream(d.file, std::ios::app | std::ios::binary) << "damage";
        break;
    }
  }
  const ProgramRun run = RunProgram("silence");
  ASSERT_EQ(run.status, 0) << run.output;
  for (const auto& d : damaged) {
    ASSERT_TRUE(fs::is_regular_file(d.file)) << d.file;
    // The source folder is flat, so the file name alone finds the original. Both copies of the
    // state library lead to the same one.
    const fs::path original = source() / d.file.filename();
    EXPECT_EQ(fs::file_size(d.file), fs::file_size(original)) << d.file;
    EXPECT_EQ(qv::shared::GetFileVersionText(d.file.string()), qv::shared::GetFileVersionText(original.string()))
        << d.file;
    // The output must give the full installed path, because the bare name would not tell the two
    // copies of the state library apart.
    EXPECT_NE(run.output.find(d.file.string()), std::string::npos) << d.file << "\n" << run.output;
  }
  // Put back whole, the object model loads again with what it needs beside
  // it, in a process of its own.
  EXPECT_EQ(CreateInNewProcess(kConnectionClassId), 0);
  // With nothing lost the next run puts back nothing.
  const ProgramRun again = RunProgram("silence");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.output.find("Put back"), std::string::npos) << again.output;
}

// A file copier that fails for the object model only, as if another process held it open, and
// passes other files to the real copy. The error code is set before returning FALSE because the
// reason shown to the user comes from it.
BOOL ObjectModelInUse(const char* source, const char* target, BOOL fail_if_exists) {
  if (fs::path(source).filename() == kObjectModelFile) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  return CopyFileA(source, target, fail_if_exists);
}

TEST_F(InstallTest, AFileInUseFailsTheRunWithItsReasonOrSchedulesARetry) {
  SetFileCopier(&ObjectModelInUse);
  // A run with messages reports the failed step and then the summary, and leaves the run-once
  // entry unset.
  EXPECT_FALSE(Run(false));
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[0].text,
            "Cannot  copy file libZephClient.so\rThe process cannot access the file because it is being used by "
            "another process.");
  EXPECT_EQ(shown_[1].text, "Installation completed Unsuccessfully");
  EXPECT_EQ(shown_[1].kind, MessageKind::kWarning);
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kRunOnceKey, kRunOnceValue), "");

  // The silent run fails as well but shows nothing; it writes the command for the next start
  // instead. Run cleared the earlier messages, so the empty list speaks for this run alone.
  EXPECT_FALSE(Run(true));
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kRunOnceKey, kRunOnceValue), "/opt/quorvane/lib/QvConnectivity silence");
  // Nothing of the program is copied anywhere to be run later.
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "QvConnect"));
}

// Quotes go around the path only, not the argument after it, and only when the path has a blank.
TEST(RetryCommandTest, QuotesAPathWithBlanks) {
  EXPECT_EQ(RetryCommand("/opt/q/QvConnectivity"), "/opt/q/QvConnectivity silence");
  EXPECT_EQ(RetryCommand("/opt/my tools/QvConnectivity"), "\"/opt/my tools/QvConnectivity\" silence");
}

TEST_F(InstallTest, MissingFilesOfTheSourceFolder) {
  // No dialogs library: nothing is done for it.
  ASSERT_TRUE(Run(true));
  EXPECT_FALSE(fs::exists(client() / "libqvclntui.so"));
  // Once the folder has it, it goes beside the flat API.
  std::ofstream(source() / "libqvclntui.so") << "dialogs";
  ASSERT_TRUE(Run(true));
  EXPECT_EQ(ReadFile(client() / "libqvclntui.so"), "dialogs");

  // Without the object model the run fails with its message.
  fs::remove(source() / kObjectModelFile);
  EXPECT_FALSE(Run(false));
  // Two messages: the failed step, checked below, and the summary after it.
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[0].text, "source file not found libZephClient.so");
}

TEST_F(InstallTest, AMissingFlatApiIsRaisedWithItsPath) {
  fs::remove(source() / kFlatApiFile);
  EXPECT_FALSE(Run(false));
  ASSERT_EQ(shown_.size(), 2u);
  // Here the message carries the full path, while a missing object model is named by its file name
  // alone.
  EXPECT_EQ(shown_[0].text, "source file not found " + source().string() + "/" + kFlatApiFile);
}

// A machine that also runs the legacy server: its download folder and set-up
// files.
class ServerRefreshTest : public InstallTest {
 protected:
  // Points the settings file in the Windows folder at the server's folder, then writes one section
  // for each case: client has both values, transport has no CheckSize, escape has a name leading
  // elsewhere, and other has no ShortName.
  ServerRefreshTest() {
    fs::create_directories(physical() / "Install");
    WritePrivateProfileStringA("Qv-General", "QvPhysical_Dir", physical().c_str(),
                               (scratch_ / "windows" / "pellanor.ini").c_str());
    std::ofstream(physical() / "setup_a.ini") << "[client]\nShortName=libZephClient.os\nVersion=1.0\nCheckSize=1\n"
                                                 "[transport]\nShortName=libWirespan.os\nVersion=1.0\n"
                                                 "[escape]\nShortName=../../registry/x\nVersion=1.0\n"
                                                 "[other]\nVersion=1.0\n";
    // Seen from server/Install, "../../registry/x" is this very file. Because it exists, the
    // escape section cannot stay unchanged merely for want of a file.
    std::ofstream(scratch_ / "registry" / "x") << "outside";
  }
  fs::path physical() const { return scratch_ / "server"; }
  // Must be called before Run, since the refresh depends on this registration. The program file is
  // made first, so the registered path names something that exists. It returns void because
  // ASSERT_TRUE leaves the function with a plain return.
  void RegisterLegacyServer() {
    std::ofstream(scratch_ / "legacy_server") << "program";
    ASSERT_TRUE(WriteRegistryText(HKEY_LOCAL_MACHINE,
                                  std::string("Software\\Classes\\CLSID\\") + kLegacyServerClassId + "\\LocalServer32",
                                  "", (scratch_ / "legacy_server").string()));
  }
  // A missing section or value comes back as an empty string, which is how the tests see that
  // nothing was added.
  std::string Setup(const char* section, const char* name) const {
    char value[256] = {};
    GetPrivateProfileStringA(section, name, "", value, sizeof value, (physical() / "setup_a.ini").c_str());
    return value;
  }
};

TEST_F(ServerRefreshTest, WithoutTheLegacyServersRegistrationNothingIsRefreshed) {
  ASSERT_TRUE(Run(true));
  EXPECT_TRUE(fs::is_empty(physical() / "Install"));
  EXPECT_EQ(Setup("client", "Version"), "1.0");
}

TEST_F(ServerRefreshTest, TheDownloadFolderGetsDisguisedCopiesAndTheSetupFilesTheirVersions) {
  RegisterLegacyServer();
  ASSERT_TRUE(Run(true));
  const fs::path client_copy = physical() / "Install" / "libZephClient.os";
  ASSERT_TRUE(fs::is_regular_file(client_copy));
  ASSERT_TRUE(fs::is_regular_file(physical() / "Install" / "libWirespan.os"));
  // The versions are read from the source libraries under their real names and replace the "1.0"
  // written by the fixture.
  EXPECT_EQ(Setup("client", "Version"), qv::shared::GetFileVersionText((source() / kObjectModelFile).string()));
  // CheckSize is the size in bytes of the copy in the download folder, written as decimal text.
  EXPECT_EQ(Setup("client", "CheckSize"), std::to_string(fs::file_size(client_copy)));
  EXPECT_EQ(Setup("transport", "Version"), qv::shared::GetFileVersionText((source() / kTransportFile).string()));
  // A value the section does not have is not added; a name that leads out
  // of the download folder names nothing.
  EXPECT_EQ(Setup("transport", "CheckSize"), "");
  EXPECT_EQ(Setup("escape", "Version"), "1.0");
  EXPECT_EQ(Setup("other", "Version"), "1.0");
}

// The letters of an ending are reversed: dll gives lld, ocx gives xco, so gives os. An exe would
// read the same backwards and becomes xxx instead. With two endings, as in ".dll.dll", both are
// turned.
TEST(DisguisedNameTest, EveryLibraryOrProgramEndingIsTurned) {
  EXPECT_EQ(DisguisedName("ZephClient.dll.dll"), "ZephClient.lld.lld");
  EXPECT_EQ(DisguisedName("setup.exe"), "setup.xxx");
  EXPECT_EQ(DisguisedName("grid.ocx"), "grid.xco");
  EXPECT_EQ(DisguisedName("libZephClient.so"), "libZephClient.os");
}

}  // namespace
}  // namespace qv::setup
