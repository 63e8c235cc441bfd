// The pictures of a flow's components loaded into the local cache in the
// background, at the loopback gateway's file repository: one download per
// test at a time, its progress, and its end.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "client/entities/defects/repository/storage_service.h"
#include "client/idl/repository.h"
#include "platform/files/path_conversion.h"
#include "tests/client/entities/business_components/bp_tests/business_process_fixture.h"
#include "tests/client/support/answer_gate.h"
#include "tests/client/support/scratch_folder.h"

namespace qv::testing {
namespace {

class PicturesAtTheGateway : public BusinessProcessAtTheGateway {
 protected:
  void BeforeOpeningProject() override {
    BusinessProcessAtTheGateway::BeforeOpeningProject();
    // Real storages, which transfer through the gateway's repository.
    InstallExtendedStorage();
    customization_->rows.push_back(Field(u"CO_PHYSICAL_PATH", u"COMPONENT",
                                         {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}));
    project_->SetSessionEntry(u"ComponentRepository", u"\\\\sample\\repository\\components");
    // Folder names of this run's own, so that runs side by side do not
    // share the cache folders below them. 7 and 9 have pictures, 8 none.
    const std::u16string run = qv::text::Utf8ToUtf16(scratch_.path().filename().string());
    for (const auto& [id, picture] : {std::pair{7, true}, std::pair{8, false}, std::pair{9, true}}) {
      const std::u16string physical = u"C" + std::u16string(CBstr(static_cast<LONG>(id)).View()) + u"_" + run;
      store_.Update(u"COMPONENT", id, u"CO_PHYSICAL_PATH", physical);
      if (!picture) continue;
      const std::filesystem::path folder =
          project_->RepositoryFolder() / "components" / qv::text::Utf16ToUtf8(physical) / "COMPONENT_PICTURE";
      std::filesystem::create_directories(folder);
      std::ofstream(folder / "Picture.png", std::ios::binary) << "picture " << id;
      physical_[id] = physical;
    }
  }
  void TearDown() override {
    for (const std::filesystem::path& folder : cacheFolders_) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
    BusinessProcessAtTheGateway::TearDown();
  }

  // The local picture folder of a component, as its own storage names it.
  std::filesystem::path LocalPictures(LONG id) {
    CComPtr<IComponent> component;
    CComPtr<IDispatch> object = Component(id);
    CComPtr<IDispatch> made;
    CComPtr<IExtendedStorage> storage;
    if (!object || FAILED(object->QueryInterface(IComponent::kIid, reinterpret_cast<void**>(&component))) ||
        FAILED(component->get_ExtendedStorage(1, &made)) || !made ||
        FAILED(made->QueryInterface(IID_IExtendedStorage, reinterpret_cast<void**>(&storage)))) {
      return {};
    }
    BSTR path = nullptr;
    storage->get_ClientPath(&path);
    const std::filesystem::path local(qv::text::Utf16ToUtf8(qv::sys::ToNativePath(CBstr(path, false).Str())));
    cacheFolders_.push_back(local.parent_path());
    return local;
  }
  static std::string Read(const std::filesystem::path& file) {
    std::stringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    return text.str();
  }
  // The thread's error information, taken: {description, source}.
  static std::pair<std::u16string, std::u16string> TakeError() {
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return {};
    BSTR text = nullptr;
    BSTR source = nullptr;
    info->GetDescription(&text);
    info->GetSource(&source);
    return {CBstr(text, false).Str(), CBstr(source, false).Str()};
  }
  // Polls the download until it reports its end; false when it hangs.
  static bool AwaitEnd(IBusinessProcess6* flow) {
    const auto limit = std::chrono::steady_clock::now() + AnswerGate::kHangLimit;
    while (std::chrono::steady_clock::now() < limit) {
      LONG total = -1;
      LONG current = -2;
      if (FAILED(flow->DownloadPicturesProgress(&total, &current))) return false;
      if (current == total) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  ScratchFolder scratch_;
  std::map<LONG, std::u16string> physical_;
  std::vector<std::filesystem::path> cacheFolders_;
};

TEST_F(PicturesAtTheGateway, TheFlowsPicturesLoadInTheBackgroundOneDownloadAtATime) {
  CComPtr<IBusinessProcess6> flow = Flow(3);
  ASSERT_TRUE(flow);
  LONG total = -1;
  LONG current = -1;
  ASSERT_EQ(flow->DownloadPicturesProgress(&total, &current), S_OK);
  EXPECT_EQ(total, 0);
  EXPECT_EQ(current, 0);
  EXPECT_EQ(flow->DownloadPicturesProgress(nullptr, &current), E_POINTER);
  EXPECT_EQ(flow->CancelDownloadPictures(), S_OK);

  project_->Repository().HoldDownloadsAt("pictures");
  ASSERT_EQ(flow->DownloadPictures(), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  // Held at the gate: a second one is refused, through any face of the
  // test, and the first one reports that it has not ended.
  for (CComPtr<IBusinessProcess6> face : {flow, Flow(3)}) {
    EXPECT_EQ(face->DownloadPictures(), E_FAIL);
    EXPECT_EQ(TakeError(), (std::pair<std::u16string, std::u16string>{u"Download is in process",
                                                                      u"CQvBaseBusinessProcess::DownloadPictures"}));
  }
  ASSERT_EQ(flow->DownloadPicturesProgress(&total, &current), S_OK);
  EXPECT_LT(current, total);

  gateway_.OpenGate("pictures");
  ASSERT_TRUE(AwaitEnd(flow.get()));
  for (const auto& [id, physical] : physical_) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Read(LocalPictures(id) / "Picture.png"), "picture " + std::to_string(id));
  }
  // Ended: nothing is held any more, and a new download may start.
  ASSERT_EQ(flow->DownloadPicturesProgress(&total, &current), S_OK);
  EXPECT_EQ(total, 0);
  EXPECT_EQ(current, 0);
  ASSERT_EQ(flow->DownloadPictures(), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  EXPECT_TRUE(AwaitEnd(flow.get()));
}

}  // namespace
}  // namespace qv::testing
