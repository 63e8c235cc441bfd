// Loading a large customization: 5,000 fields and 50 lists of 1,000 nodes
// each, from an empty cache (every section text comes from the server and
// is written to its cache file) and from a full one (the cache files are
// applied and the server, seeing their digests, sends no section text).
// The server is the test gateway's customization server in process, so
// the times are the client's work (parsing, loading the sections, the
// cache files) with the background worker; the bytes are what a real
// server would send (request and answer texts, UTF-8).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/entities/customization/customization.h"
#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/section_registry.h"
#include "platform/text/utf.h"
#include "tests/gateway/customization/customization_server.h"

namespace {

using qv::customization::HeaderConvention;
using qv::customization::SectionRow;

constexpr int kFields = 5000;
constexpr int kLists = 50;
constexpr int kNodes = 1000;

std::u16string Text(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class Server final : public qv::customization::ICustomizationServer {
 public:
  explicit Server(qv::gateway::CustomizationServer& server) : server_(server) {}
  HRESULT GetData(const CBstr& request, CBstr& answer) override {
    answer = CBstr(server_.Answer(request.Str()));
    bytes += qv::text::Utf16ToUtf8(request.View()).size() + qv::text::Utf16ToUtf8(answer.View()).size();
    return S_OK;
  }
  HRESULT Call(const CBstr&, const CBstr&, CBstr&) override { return E_NOTIMPL; }
  HRESULT Clone(std::unique_ptr<ICustomizationServer>& copy) override {
    copy = std::make_unique<Server>(server_);
    static_cast<Server&>(*copy).shared_ = this;
    return S_OK;
  }
  ~Server() override {
    if (shared_) shared_->bytes += bytes;
  }
  std::size_t bytes = 0;

 private:
  qv::gateway::CustomizationServer& server_;
  Server* shared_ = nullptr;
};

// A section that keeps each row's values, as the sections' own objects
// will.
class RowSection final : public qv::customization::CCustomizationSection {
 public:
  using CCustomizationSection::CCustomizationSection;
  HRESULT QueryDispatch(IDispatch**) override { return E_NOTIMPL; }

 protected:
  void Clear() override { rows_.clear(); }
  HRESULT LoadRows(qv::customization::SectionData& data) override {
    while (data.Next()) {
      std::vector<CBstr> row;
      for (const CBstr& column : data.Columns()) row.push_back(data.Value(column.View()));
      rows_.push_back(std::move(row));
    }
    return S_OK;
  }

 private:
  std::vector<std::vector<CBstr>> rows_;
};

void FillServer(qv::gateway::CustomizationServer& server) {
  std::vector<SectionRow> fields;
  for (int i = 0; i < kFields; ++i) {
    fields.push_back({{u"SF_TABLE_NAME", i % 2 ? u"BUG" : u"REQ"},
                      {u"SF_COLUMN_NAME", Text("USER_" + std::to_string(i))},
                      {u"SF_USER_LABEL", Text("User field " + std::to_string(i))},
                      {u"SF_COLUMN_TYPE", u"char"},
                      {u"SF_IS_SYSTEM", u"N"}});
  }
  server.SetSection(u"Fields", u"f1",
                    qv::customization::WriteSectionData({u"SF_TABLE_NAME", u"SF_COLUMN_NAME", u"SF_USER_LABEL",
                                                         u"SF_COLUMN_TYPE", u"SF_IS_SYSTEM"},
                                                        fields, HeaderConvention::kNamed)
                        .Str());
  std::vector<SectionRow> nodes;
  for (int list = 0; list < kLists; ++list) {
    for (int node = 0; node < kNodes; ++node) {
      nodes.push_back({{u"LS_LIST_ID", Text(std::to_string(list + 1))},
                       {u"LS_ID", Text(std::to_string(list * kNodes + node + 1))},
                       {u"LS_NAME", Text("Value " + std::to_string(node))},
                       {u"LS_FATHER_ID", u"0"}});
    }
  }
  server.SetSection(u"Lists", u"l1",
                    qv::customization::WriteSectionData({u"LS_LIST_ID", u"LS_ID", u"LS_NAME", u"LS_FATHER_ID"}, nodes,
                                                        HeaderConvention::kReversed)
                        .Str());
  server.SetSection(u"Groups", u"g1",
                    qv::customization::WriteSectionData({u"GR_GROUP_ID"}, {{{u"GR_GROUP_ID", u"1"}}},
                                                        HeaderConvention::kNamed)
                        .Str());
}

// One start of a customization: the foreground load, then the worker's,
// waited for through the background sections' gates.
std::size_t StartOnce(qv::gateway::CustomizationServer& server, const std::string& folder) {
  qv::customization::CustomizationSetup setup;
  setup.backgroundLoad = true;
  setup.cache = std::make_shared<qv::customization::CacheStore>(folder, true);
  auto own = std::make_unique<Server>(server);
  Server* counted = own.get();
  auto customization = std::make_shared<qv::customization::CCustomization>(std::move(own), setup);
  customization->InitSections();
  customization->StartAsyncLoad();
  VARIANT_BOOL changed = VARIANT_FALSE;
  customization->IsChanged(&changed);
  customization->Stop(60000);
  return counted->bytes;
}

void Register() {
  for (const char16_t* name : {u"Fields", u"Lists", u"Groups"}) {
    qv::customization::RegisterSectionMaker(name, [name]() {
      return std::make_shared<RowSection>(*qv::customization::FindSection(name));
    });
  }
}

std::string Scratch() {
  return (std::filesystem::temp_directory_path() / ("qv-customization-bench-" + std::to_string(getpid()))).string();
}

void BM_CustomizationColdStart(benchmark::State& state) {
  Register();
  qv::gateway::CustomizationServer server;
  FillServer(server);
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(Scratch());
    state.ResumeTiming();
    bytes = StartOnce(server, Scratch() + "/Customization");
  }
  std::filesystem::remove_all(Scratch());
  state.counters["bytes_sent"] = static_cast<double>(bytes);
}

void BM_CustomizationCachedStart(benchmark::State& state) {
  Register();
  qv::gateway::CustomizationServer server;
  FillServer(server);
  std::filesystem::remove_all(Scratch());
  StartOnce(server, Scratch() + "/Customization");
  std::size_t bytes = 0;
  for (auto _ : state) bytes = StartOnce(server, Scratch() + "/Customization");
  std::filesystem::remove_all(Scratch());
  state.counters["bytes_sent"] = static_cast<double>(bytes);
}

BENCHMARK(BM_CustomizationColdStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CustomizationCachedStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
