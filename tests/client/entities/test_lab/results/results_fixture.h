#pragma once
// Results of run 70 (test 12) of the runs' project at the loopback
// gateway: the results, user assets, repository items and deleted-asset
// records served as simple-key tables, "UpdateVerStamp" answered, and the
// sample project's repository ("\\sample\repository", results below
// "results") standing for the server's files. Result 5 ("Posted") exists
// on the server; a deleted-asset record 3 too.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/entities/test_lab/results/result_factories.h"
#include "client/core/text/value_text.h"
#include "client/entities/defects/repository/storage_service.h"
#include "client/entities/test_lab/results/result_notifier.h"
#include "client/idl/results.h"
#include "platform/text/utf.h"
#include "tests/client/entities/test_lab/runs/runs_fixture.h"
#include "tests/client/support/scratch_folder.h"

namespace qv::testing {

// One event of a result's connection point, its arguments read.
struct ResultEvent {
  DISPID id = 0;
  LONG kind = 0;
  LONG current = -1;
  std::u16string context;
  std::u16string error;  // the description of OnOperationFailed's error
};

// A late-bound sink of _DIAsyncResultProgress that keeps every event and
// lets a test wait for a number of them (the worker sends them).
class ResultEventSink final : public IDispatch {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != DIID__DIAsyncResultProgress) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  // The sink lives on a test's stack, so it counts the references others
  // take: a result's worker lets go of it only after the event it fired
  // returned, which can be after the test saw the event and ended.
  ULONG AddRef() override {
    const std::lock_guard lock(lock_);
    return ++held_ + 1;
  }
  ULONG Release() override {
    const std::lock_guard lock(lock_);
    --held_;
    released_.notify_all();
    return 1;
  }
  ~ResultEventSink() {
    std::unique_lock lock(lock_);
    if (!released_.wait_for(lock, std::chrono::seconds(30), [&] { return held_ == 0; })) {
      ADD_FAILURE() << held_ << " references to the event sink were never released";
      std::abort();  // going on would let the holder call into a dead sink
    }
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    std::vector<VARIANT*> args;  // natural order
    for (UINT i = params ? params->cArgs : 0; i > 0; --i) args.push_back(&params->rgvarg[i - 1]);
    ResultEvent event;
    event.id = id;
    if (!args.empty()) event.kind = args[0]->lVal;
    if (id == 1 && args.size() == 3) event.current = args[1]->lVal;
    if (!args.empty()) event.context = std::u16string(CBstr::FromVariant(*args.back()));
    if (id == 3 && args.size() == 3 && args[1]->vt == VT_UNKNOWN && args[1]->punkVal) {
      CComPtr<IErrorInfo> info;
      if (SUCCEEDED(args[1]->punkVal->QueryInterface(IErrorInfo::kIid, reinterpret_cast<void**>(&info)))) {
        BSTR text = nullptr;
        info->GetDescription(&text);
        event.error = text ? text : u"";
        SysFreeString(text);
      }
    }
    {
      const std::lock_guard lock(lock_);
      events_.push_back(event);
    }
    arrived_.notify_all();
    return S_OK;
  }

  // Waits until at least count events came; false when they did not come
  // in good time (a failure, never a pass by timing).
  bool WaitFor(std::size_t count) {
    std::unique_lock lock(lock_);
    return arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return events_.size() >= count; });
  }
  // Waits until at least count operations ended (their completion or
  // failure; progress does not count).
  bool WaitForEnds(std::size_t count) {
    std::unique_lock lock(lock_);
    return arrived_.wait_for(lock, std::chrono::seconds(30), [&] {
      return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(),
                                                    [](const ResultEvent& e) { return e.id != 1; })) >= count;
    });
  }
  std::vector<ResultEvent> Ends() {
    std::vector<ResultEvent> ends;
    for (const ResultEvent& e : Events()) {
      if (e.id != 1) ends.push_back(e);
    }
    return ends;
  }
  std::vector<ResultEvent> Events() {
    const std::lock_guard lock(lock_);
    return events_;
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::condition_variable released_;
  long held_ = 0;
  std::vector<ResultEvent> events_;
};

class ResultsAtTheGateway : public RunsAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RunsAtTheGateway::SetUp());
    requests_->Update([](gateway::ProjectStore& store) {
      store.AddTable(gateway::ResultSchema());
      store.AddTable(gateway::UserAssetSchema());
      store.AddTable(gateway::AssetRepositoryItemSchema());
      store.AddTable(gateway::DeletedAssetInfoSchema());
      store.Insert(u"RESULTS", 5, {{u"RES_RUN_ID", u"70"}, {u"RES_NAME", u"Posted"}, {u"RES_TYPE", u"log"},
                                   {u"RES_VER_STAMP", u"1"}});
      store.Insert(u"DELETED_ASSETS_INFO", 3, {{u"DAI_ENTITY_TYPE", u"TEST"}, {u"DAI_ENTITY_ID", u"12"},
                                               {u"DAI_NAME", u"Old test"}, {u"DAI_DELETED_BY", u"bob"}});
    });
    requests_->ServeSimpleKeyTables(gateway_, {{u"RESULTS", u"RES_RUN_ID", u"", 1, u"", u"RUN"},
                                               {u"USER_ASSETS", u"", u""},
                                               {u"ASSET_REPOSITORY_ITEMS", u"", u""},
                                               {u"DELETED_ASSETS_INFO", u"", u""}});
    requests_->ServeVersionStamps(gateway_);
    RegisterResultFactories();
    // The result files go through the real repository storage, over the
    // fixture's other services.
    InstallExtendedStorage();
  }
  void TearDown() override {
    UnregisterResultFactories();
    RunsAtTheGateway::TearDown();
  }
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = RunsAtTheGateway::FieldRows();
    const Properties columns{{u"SF_IS_SYSTEM", u"Y"},        {u"SF_IS_ACTIVE", u"Y"},
                             {u"SF_IS_VIRTUAL", u"N"},       {u"SF_IS_CROSS_SUBTYPE", u"Y"},
                             {u"SF_IS_CANFILTER", u"Y"}};
    const std::pair<const char16_t*, std::vector<const char16_t*>> tables[] = {
        {u"RESULTS", {u"RES_ID", u"RES_RUN_ID", u"RES_NAME", u"RES_TYPE", u"RES_DESCRIPTION", u"RES_MODIFIED_BY",
                      u"RES_VER_STAMP"}},
        {u"USER_ASSETS", {u"UAS_ID", u"UAS_NAME", u"UAS_OWNER_ID", u"UAS_OWNER_TYPE", u"UAS_DISPLAY_TYPE"}},
        {u"ASSET_REPOSITORY_ITEMS", {u"ARI_ID", u"ARI_PATH", u"ARI_OWNER_ID", u"ARI_OWNER_TYPE",
                                     u"ARI_SUPPORT_COPY_PASTE", u"ARI_SUPPORT_VERSIONING", u"ARI_FILTER"}},
        {u"DELETED_ASSETS_INFO", {u"DAI_ID", u"DAI_ENTITY_TYPE", u"DAI_ENTITY_ID", u"DAI_NAME", u"DAI_DELETED_BY"}}};
    for (const auto& [table, names] : tables) {
      for (const char16_t* column : names) rows.push_back(Field(column, table, columns));
    }
    return rows;
  }

  // The result factory of run 70.
  CComPtr<IBaseFactory> ResultFactory() {
    CComPtr<IRunFactory> runs = GlobalRuns();
    if (!runs) return {};
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = 70;
    CComPtr<IDispatch> run;
    EXPECT_EQ(runs->get_Item(key, &run), S_OK);
    CQvBaseRun* entity = RunEntityOf(run.get());
    if (!entity) return {};
    CComPtr<IDispatch> made;
    EXPECT_EQ(entity->GetResultFactory(&made, connectionObject_->Link()), S_OK);
    CComPtr<IBaseFactory> factory;
    if (made) made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory));
    return factory;
  }
  // A result of run 70: an existing one by id, or (0) a new one named and
  // posted.
  CComPtr<IResult> Result(LONG id, const char16_t* name = u"Fresh") {
    CComPtr<IBaseFactory> results = ResultFactory();
    if (!results) return {};
    CComPtr<IDispatch> item;
    VARIANT key;
    VariantInit(&key);
    if (id > 0) {
      key.vt = VT_I4;
      key.lVal = id;
      EXPECT_EQ(results->get_Item(key, &item), S_OK) << text::Utf16ToUtf8(Description());
    } else {
      key.vt = VT_NULL;
      EXPECT_EQ(results->AddItem(key, &item), S_OK) << text::Utf16ToUtf8(Description());
    }
    CComPtr<IResult> result;
    if (item) item->QueryInterface(IResult::kIid, reinterpret_cast<void**>(&result));
    if (result && id <= 0) {
      BSTR text = SysAllocString(name);
      EXPECT_EQ(result->put_Name(text), S_OK);
      SysFreeString(text);
      text = SysAllocString(u"log");
      EXPECT_EQ(result->put_ResultType(text), S_OK);
      SysFreeString(text);
      if (name[0] != u'\0') {
        EXPECT_EQ(result->Post(), S_OK) << text::Utf16ToUtf8(Description());
      }
    }
    return result;
  }
  template <class I>
  static CComPtr<I> Face(IUnknown* object) {
    CComPtr<I> face;
    if (object) object->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
    return face;
  }
  static LONG IdNumber(IUnknown* item) {
    CComPtr<IDispatch> dispatch = Face<IDispatch>(item);
    return StrToLong(IdOf(dispatch.get()));
  }
  // The server's folder of a result of run 70 of test 12.
  std::filesystem::path ServerFolder(LONG resultId) {
    return project_->RepositoryFolder() / "results" / "12" / "70" / text::Utf16ToUtf8(CBstr(resultId).Str());
  }
  static std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // The files below a folder with their contents, by relative path.
  static std::map<std::string, std::string> FilesBelow(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (it->is_regular_file()) files[std::filesystem::relative(it->path(), folder).string()] = Read(it->path());
    }
    return files;
  }
  static std::size_t Count(const std::vector<std::u16string>& requests) { return requests.size(); }
  static constexpr HRESULT Product(LONG code) {
    return static_cast<HRESULT>(0x80040000u + static_cast<ULONG>(code));
  }
};

}  // namespace qv::testing
