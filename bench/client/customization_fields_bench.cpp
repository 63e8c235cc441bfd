// Finding a customization field by table and column, as every field
// setter's step twin, the label check and the field metadata do: the
// collection's Field member over 100 to 5,000 fields, the fields spread
// over 20 tables. A lookup goes through a hash of the two names, so its
// time stays flat as the collection grows.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/alternation.h"
#include "client/entities/customization/fields/fields_section.h"
#include "client/entities/customization/section_data.h"

namespace {

using qv::customization::SectionRow;

std::u16string Text(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The rest of the customization, which a lookup never asks.
class NoContext final : public qv::customization::IFieldContext {
 public:
  HRESULT Fields(CComPtr<CCustomizationFields>&) override { return E_FAIL; }
  HRESULT AllGroupsMask(CBstr&) override { return E_FAIL; }
  HRESULT ResolveGroup(const VARIANT&, LONG*) override { return E_FAIL; }
  HRESULT GroupList(const CBstr&, IList**) override { return E_FAIL; }
  HRESULT ExtendedUdfSupport(bool&) override { return E_FAIL; }
  bool ExtendedMemoFields() override { return false; }
  HRESULT IsTemplateProject(bool&) override { return E_FAIL; }
  HRESULT TableProperty(const CBstr&, std::u16string_view, CBstr&) override { return E_FAIL; }
  HRESULT TablesWith(std::u16string_view, std::vector<CBstr>&) override { return E_FAIL; }
  HRESULT CustomizableTables(std::vector<CBstr>&) override { return E_FAIL; }
  HRESULT TextSearchSupported(bool&) override { return E_FAIL; }
  HRESULT RequirementTypes(std::shared_ptr<qv::customization::IRequirementTypeColumns>&) override { return E_FAIL; }
  HRESULT Lists(IDispatch**) override { return E_FAIL; }
  bool IsEntityTable(const CBstr&) override { return false; }
  void ForgetTable(const CBstr&) override {}
  HRESULT ServerCall(const CBstr&, const CBstr&, CBstr&) override { return E_FAIL; }
};

constexpr int kTables = 20;

std::u16string TableOf(int i) { return Text("TABLE_" + std::to_string(i % kTables)); }
std::u16string ColumnOf(int i) { return Text("COLUMN_" + std::to_string(i)); }

// A collection of each size, loaded once.
struct Collection {
  explicit Collection(int fields) {
    std::vector<SectionRow> rows;
    for (int i = 0; i < fields; ++i) {
      rows.push_back(
          {{u"SF_TABLE_NAME", TableOf(i)}, {u"SF_COLUMN_NAME", ColumnOf(i)}, {u"SF_USER_LABEL", ColumnOf(i)}});
    }
    section = qv::customization::CFieldsSection::Make(std::make_shared<NoContext>());
    const CBstr data = qv::customization::WriteSectionData({u"SF_TABLE_NAME", u"SF_COLUMN_NAME", u"SF_USER_LABEL"},
                                                           rows, qv::customization::HeaderConvention::kPositional);
    if (FAILED(section->LoadFromSection(qv::customization::WriteSectionText(CBstr(u"d"), data))))
      throw std::runtime_error("load failed");
    fieldsFace = section->Collection();
    // 64 names spread over the collection, asked in lower case.
    for (int k = 0; k < 64; ++k) {
      const int i = static_cast<int>((static_cast<long long>(k) * 7919) % fields);
      std::u16string table = TableOf(i);
      std::u16string column = ColumnOf(i);
      for (auto* text : {&table, &column}) {
        for (char16_t& c : *text) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
      }
      keys.emplace_back(SysAllocString(table.c_str()), SysAllocString(column.c_str()));
    }
  }
  ~Collection() {
    for (const auto& [table, column] : keys) {
      SysFreeString(table);
      SysFreeString(column);
    }
  }
  Collection(const Collection&) = delete;
  Collection& operator=(const Collection&) = delete;

  // The 64 names looked up, a batch long enough for the clock.
  void LookUpAll() const {
    for (const auto& [table, column] : keys) {
      IDispatch* field = nullptr;
      if (FAILED(fieldsFace->get_Field(table, column, &field)) || !field) throw std::runtime_error("field not found");
      field->Release();
    }
  }

  std::shared_ptr<qv::customization::CFieldsSection> section;
  CComPtr<CCustomizationFields> fieldsFace;
  std::vector<std::pair<BSTR, BSTR>> keys;
};

// 100, 1,000 and 5,000 fields alternating within one run, 64 lookups a
// turn; "ns_per_lookup_<fields>" each and "growth", the lookup at 5,000
// over that at 100.
void FieldLookup(benchmark::State& state) {
  const int sizes[] = {100, 1000, 5000};
  try {
    std::vector<std::unique_ptr<Collection>> collections;
    for (int fields : sizes) collections.push_back(std::make_unique<Collection>(fields));
    qv::bench::Alternation cases(collections.size());
    for (auto _ : state) state.SetIterationTime(cases.Round([&](std::size_t i) { collections[i]->LookUpAll(); }));
    for (std::size_t i = 0; i < collections.size(); ++i) {
      state.counters["ns_per_lookup_" + std::to_string(sizes[i])] = cases.Median(i) / 64 * 1e9;
    }
    state.counters["growth"] = cases.Ratio(collections.size() - 1, 0);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(FieldLookup)->UseManualTime()->Iterations(20000);

}  // namespace
