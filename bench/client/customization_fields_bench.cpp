// Finding a customization field by table and column, as every field
// setter's step twin, the label check and the field metadata do: the
// collection's Field member over 100 to 5,000 fields, the fields spread
// over 20 tables. A lookup goes through a hash of the two names, so its
// time stays flat as the collection grows.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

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

void FieldLookup(benchmark::State& state) {
  const int fields = static_cast<int>(state.range(0));
  std::vector<SectionRow> rows;
  for (int i = 0; i < fields; ++i) {
    rows.push_back({{u"SF_TABLE_NAME", TableOf(i)}, {u"SF_COLUMN_NAME", ColumnOf(i)}, {u"SF_USER_LABEL", ColumnOf(i)}});
  }
  const auto section = qv::customization::CFieldsSection::Make(std::make_shared<NoContext>());
  const CBstr data = qv::customization::WriteSectionData({u"SF_TABLE_NAME", u"SF_COLUMN_NAME", u"SF_USER_LABEL"},
                                                         rows, qv::customization::HeaderConvention::kPositional);
  if (FAILED(section->LoadFromSection(qv::customization::WriteSectionText(CBstr(u"d"), data)))) {
    state.SkipWithError("load failed");
    return;
  }
  // 64 names spread over the collection, asked in lower case.
  std::vector<std::pair<BSTR, BSTR>> keys;
  for (int k = 0; k < 64; ++k) {
    const int i = static_cast<int>((static_cast<long long>(k) * 7919) % fields);
    std::u16string table = TableOf(i);
    std::u16string column = ColumnOf(i);
    for (auto* text : {&table, &column}) {
      for (char16_t& c : *text) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    }
    keys.emplace_back(SysAllocString(table.c_str()), SysAllocString(column.c_str()));
  }
  CComPtr<CCustomizationFields> collection = section->Collection();
  std::size_t next = 0;
  for (auto _ : state) {
    const auto& [table, column] = keys[next++ % keys.size()];
    IDispatch* field = nullptr;
    if (FAILED(collection->get_Field(table, column, &field)) || !field) {
      state.SkipWithError("field not found");
      break;
    }
    field->Release();
  }
  for (const auto& [table, column] : keys) {
    SysFreeString(table);
    SysFreeString(column);
  }
}
BENCHMARK(FieldLookup)->Arg(100)->Arg(1000)->Arg(5000);

}  // namespace
