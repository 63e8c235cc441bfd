// The download, storage size and dependency members of a test's asset
// faces at the gateway, early-bound and late-bound by name, over the
// sample project's real file repository.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "client/core/module/cache_folder.h"
#include "client/entities/defects/repository/storage_service.h"
#include "client/entities/libraries/assets/asset_service.h"
#include "platform/automation/bstr.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"
#include "tests/client/entities/libraries/assets/assets_fixture.h"
#include "tests/client/support/bstr_arg.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/sample_project/sample_project.h"

namespace qv::testing {
namespace {

// Calls a member by name with the arguments in order (taken over).
HRESULT CallByName(IDispatch* object, const char16_t* name, std::vector<VARIANT> args, VARIANT* result) {
  LPOLESTR asked[] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(name))};
  DISPID id = 0;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, asked, 1, 0, &id);
  if (SUCCEEDED(hr)) {
    // DISPPARAMS holds arguments last first, so ("ALL", 3) is passed as (3, "ALL").
    std::reverse(args.begin(), args.end());
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    hr = object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
  }
  // Runs even when the name was not found, since the caller has given the arguments up in either
  // case.
  for (VARIANT& arg : args) VariantClear(&arg);
  return hr;
}

VARIANT FlagValue(bool flag) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BOOL;
  value.boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
  return value;
}

// Gives each test an empty cache folder of its own, so a file found there can only have been put
// there during that test.
class AssetFaces : public AssetsAtTheGateway {
 protected:
  void SetUp() override {
    // If the base set-up fails, this returns at once and cache_ stays empty, which TearDown allows
    // for.
    ASSERT_NO_FATAL_FAILURE(AssetsAtTheGateway::SetUp());
    InstallExtendedStorage();
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-asset-faces-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself, so the real folder name is known only after
    // this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    cache_ = pattern;
    qv::core::SetConfiguredCacheFolder(qv::sys::ToServerPath(qv::text::Utf8ToUtf16(cache_.string())));
  }
  void TearDown() override {
    // The setting lives outside the fixture, so it is reset before the folder it names is deleted.
    qv::core::SetConfiguredCacheFolder(u"");
    AssetsAtTheGateway::TearDown();
    std::error_code error;
    // An empty path means no folder was made. The error_code form keeps a failed removal from
    // throwing out of the tear-down.
    if (!cache_.empty()) std::filesystem::remove_all(cache_, error);
  }
  // Puts a file straight into the project's repository without a request, so nothing shows up
  // among the sent calls. Only the size matters to the tests; the content is filler.
  void WriteStored(const std::filesystem::path& relative, std::size_t size) {
    const std::filesystem::path path = project_->RepositoryFolder() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
  }
  // The sizes of the files of a name anywhere below the cache.
  std::vector<std::uintmax_t> CachedSizes(const std::string& name) {
    std::vector<std::uintmax_t> sizes;
    // The order of this walk is unspecified, so with several matches the order of the sizes would
    // be too. The tests here expect one match at most for a name.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(cache_)) {
      const std::string found = entry.path().filename().string();
      // A folder joined with "\" may show as one name ending in it.
      if (entry.is_regular_file() && (found == name || found.ends_with("\\" + name))) {
        sizes.push_back(entry.file_size());
      }
    }
    return sizes;
  }

  std::filesystem::path cache_;
};

TEST_F(AssetFaces, ATestDownloadsSizesAndTellsItsDependenciesEarlyAndLateBound) {
  WriteStored("lib/a.txt", 10);
  WriteStored("lib2/b.txt", 7);
  // Two records with one part each. Server path and part path together name the files written
  // above, lib/a.txt and lib2/b.txt; the second argument is the XML that Download has to return.
  requests_->SetDownloadAssetInfo(u"{ASSET_TYPE:OTHER,ASSET_SERVER_PATH:lib,ASSET_PARTS:\"{PART_PATH:a.txt}\"}"
                                  u"{ASSET_TYPE:OTHER,ASSET_SERVER_PATH:lib2,ASSET_PARTS:\"{PART_PATH:b.txt}\"}",
                                  u"<assets n=\"2\"/>");
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ITest3> test = TestOf(tests.get(), 1);
  CComPtr<ISupportAssetRelations3> assets;
  ASSERT_TRUE(test);
  ASSERT_EQ(test->QueryInterface(ISupportAssetRelations3::kIid, reinterpret_cast<void**>(&assets)), S_OK);
  // What both members must send: the type and id come from the test the faces belong to, while the
  // arguments "ALL" and 3 become CONDITION and FILTER.
  const Entries asked{{u"ASSET_TYPE", u"TEST"}, {u"ASSET_ID", u"1"}, {u"CONDITION", u"ALL"}, {u"FILTER", u"3"}};

  // The size of both records' files, and nothing downloaded for it.
  LONG total = -1;
  ASSERT_EQ(assets->GetEntityStorageSize(Arg(u"ALL"), 3, &total), S_OK)
      << text::Utf16ToUtf8(TakeThreadErrorDescription());
  // 10 bytes of a.txt and 7 of b.txt.
  EXPECT_EQ(total, 17);
  EXPECT_EQ(SentEntries(u"GetDownloadAssetInfo"), (std::vector<Entries>{asked}));
  EXPECT_TRUE(Sent(u"DownloadRepositoryFiles").empty());
  EXPECT_TRUE(CachedSizes("a.txt").empty());

  // The download brings both into the cache and hands back the answer's XML.
  ForgetSent();
  BSTR xml = nullptr;
  ASSERT_EQ(assets->Download(Arg(u"ALL"), 3, &xml), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_EQ(CBstr(xml, false).Str(), u"<assets n=\"2\"/>");
  // The log was emptied before the download, so this one entry is Download's own request and not
  // the one left by the size call.
  EXPECT_EQ(SentEntries(u"GetDownloadAssetInfo"), (std::vector<Entries>{asked}));
  EXPECT_EQ(CachedSizes("a.txt"), (std::vector<std::uintmax_t>{10}));
  EXPECT_EQ(CachedSizes("b.txt"), (std::vector<std::uintmax_t>{7}));

  // Test 1 uses assets; the column changed on the server shows only when
  // read afresh.
  DEPENDENCIES_TYPE dependencies = DEPENDENCIES_TYPE_BOTH;
  // The variable starts as BOTH, so USING can only come from the call.
  EXPECT_EQ(assets->HasDependencies(VARIANT_FALSE, &dependencies), S_OK);
  EXPECT_EQ(dependencies, DEPENDENCIES_TYPE_USING);
  // Changes the stored row behind the client's back. The call with VARIANT_FALSE still answers
  // USING from what was read before; the one with VARIANT_TRUE reads the row again, and "3" comes
  // back as BOTH.
  requests_->Update([](gateway::ProjectStore& store) { store.Update(u"TEST", 1, u"TS_HAS_DEPENDENCIES", u"3"); });
  EXPECT_EQ(assets->HasDependencies(VARIANT_FALSE, &dependencies), S_OK);
  EXPECT_EQ(dependencies, DEPENDENCIES_TYPE_USING);
  EXPECT_EQ(assets->HasDependencies(VARIANT_TRUE, &dependencies), S_OK);
  EXPECT_EQ(dependencies, DEPENDENCIES_TYPE_BOTH);

  // The same members by name.
  CComPtr<IDispatch> late;
  ASSERT_EQ(test->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&late)), S_OK);
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(CallByName(late.get(), u"GetEntityStorageSize", {TextValue(u"ALL"), NumberValue(3)}, &result), S_OK);
  // The LONG out slot of the early-bound call comes back as the Invoke result, here a VT_I4.
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 17);
  VariantClear(&result);
  ASSERT_EQ(CallByName(late.get(), u"Download", {TextValue(u"ALL"), NumberValue(3)}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(CBstr(result).Str(), u"<assets n=\"2\"/>");
  // The variant still owns the string after the comparison, so it is cleared before the next call
  // writes over it.
  VariantClear(&result);
  // A third value, different from the USING and BOTH already seen, shows that the late-bound flag
  // reached the member and forced a fresh read.
  requests_->Update([](gateway::ProjectStore& store) { store.Update(u"TEST", 1, u"TS_HAS_DEPENDENCIES", u"2"); });
  ASSERT_EQ(CallByName(late.get(), u"HasDependencies", {FlagValue(true)}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, DEPENDENCIES_TYPE_USED_BY);
  VariantClear(&result);

  // Null out slots.
  EXPECT_EQ(assets->Download(nullptr, 0, nullptr), E_POINTER);
  EXPECT_EQ(assets->GetEntityStorageSize(nullptr, 0, nullptr), E_POINTER);
  EXPECT_EQ(assets->HasDependencies(VARIANT_FALSE, nullptr), E_POINTER);
}

// Both out slots start with a value that is not their empty one, so the test can tell a slot that
// was reset from one that was left alone.
TEST_F(AssetFaces, AFailedRequestStillEmptiesTheOutSlots) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ITest3> test = TestOf(tests.get(), 1);
  CComPtr<ISupportAssetRelations3> assets;
  ASSERT_TRUE(test);
  ASSERT_EQ(test->QueryInterface(ISupportAssetRelations3::kIid, reinterpret_cast<void**>(&assets)), S_OK);
  // Takes over this one request and answers it with an error, so both members fail at their first
  // step, before there is any file to size or fetch.
  gateway_.Handle(u"GetDownloadAssetInfo", [](const gateway::GatewayRequest&) {
    return gateway::Answer::Error(5200, u"No assets here.");
  });
  LONG total = -1;
  EXPECT_TRUE(FAILED(assets->GetEntityStorageSize(Arg(u"ALL"), 1, &total)));
  EXPECT_EQ(total, 0);
  BSTR xml = reinterpret_cast<BSTR>(&total);  // any value; it is overwritten
  EXPECT_TRUE(FAILED(assets->Download(Arg(u"ALL"), 1, &xml)));
  // A caller that frees the string whatever the result would otherwise free a pointer that is no
  // BSTR.
  EXPECT_EQ(xml, nullptr);
}

}  // namespace
}  // namespace qv::testing
