// The Fields section and the by-code answer come from the server: any
// bytes must load as some fields (or none) and every question over them
// must stay inside what was read. The input is the section's DATA text,
// then, after a byte 0x01, the answer of "GetByCodeValue".
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/entities/customization/fields/fields_section.h"
#include "client/entities/customization/section_data.h"

namespace {

// The rest of the customization: the section's own collection and the
// server's answer; nothing else is there.
class Context final : public qv::customization::IFieldContext {
 public:
  // Fails once the section is gone, or while the back link is not set yet, instead of handing out
  // a null collection with S_OK.
  HRESULT Fields(CComPtr<CCustomizationFields>& fields) override {
    const auto held = section.lock();
    fields = held ? held->Collection() : nullptr;
    return fields ? S_OK : E_FAIL;
  }
  HRESULT AllGroupsMask(CBstr& mask) override {
    mask = CBstr(u"F");
    return S_OK;
  }
  // S_FALSE still passes a SUCCEEDED test, and the output stays as the caller set it.
  HRESULT ResolveGroup(const VARIANT&, LONG*) override { return S_FALSE; }
  HRESULT GroupList(const CBstr&, IList**) override { return E_FAIL; }
  HRESULT ExtendedUdfSupport(bool& supported) override {
    supported = true;
    return S_OK;
  }
  bool ExtendedMemoFields() override { return false; }
  HRESULT IsTemplateProject(bool& value) override {
    value = false;
    return S_OK;
  }
  HRESULT TableProperty(const CBstr&, std::u16string_view, CBstr& value) override {
    value = CBstr(u"8");
    return S_OK;
  }
  HRESULT TablesWith(std::u16string_view, std::vector<CBstr>&) override { return S_OK; }
  HRESULT CustomizableTables(std::vector<CBstr>&) override { return S_OK; }
  HRESULT TextSearchSupported(bool& supported) override {
    supported = true;
    return S_OK;
  }
  HRESULT RequirementTypes(std::shared_ptr<qv::customization::IRequirementTypeColumns>&) override { return E_FAIL; }
  // Reports success with no object, so the caller meets a null lists pointer rather than an error
  // code.
  HRESULT Lists(IDispatch** lists) override {
    *lists = nullptr;
    return S_OK;
  }
  bool IsEntityTable(const CBstr&) override { return false; }
  void ForgetTable(const CBstr&) override {}
  // Gives the same input bytes for whichever call is made; neither argument is looked at.
  HRESULT ServerCall(const CBstr&, const CBstr&, CBstr& out) override {
    out = answer;
    return S_OK;
  }
  // Weak because the section is made from this context: owning pointers in both directions would
  // form a cycle that is never freed.
  std::weak_ptr<qv::customization::CFieldsSection> section;
  CBstr answer;
};

// Widens byte by byte without decoding UTF-8, so any input gives a text of equal length. Where
// char is signed, bytes from 0x80 up are sign-extended: 0xE9 becomes U+FFE9.
CBstr Text(std::string_view bytes) { return CBstr(std::u16string(bytes.begin(), bytes.end())); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t split = bytes.find('\x01');
  auto context = std::make_shared<Context>();
  const auto section = qv::customization::CFieldsSection::Make(context);
  // The section needs the context to be made, so the link back can only be set afterwards, and it
  // must be there before loading starts.
  context->section = section;
  // Input "ab", 0x01, "cd" gives the section "ab" and the answer "cd". The npos case needs its own
  // branch, since npos + 1 wraps to 0 and would make the whole input the answer as well.
  context->answer = Text(split == std::string_view::npos ? std::string_view() : bytes.substr(split + 1));
  const CBstr text = qv::customization::WriteSectionText(CBstr(u"d"), Text(bytes.substr(0, split)));
  if (FAILED(section->LoadFromSection(text))) return 0;
  std::vector<CComPtr<CCustomizationField>> fields;
  section->Collection()->AllFields(fields);
  // The cap of 64 bounds the time a single input with many fields can take.
  for (std::size_t i = 0; i < fields.size() && i < 64; ++i) {
    LONG type = 0;
    fields[i]->TypeCode(&type);
    std::vector<CBstr> row;
    fields[i]->RowValues(row);
    // Marked before GetChanges runs below, so that call meets updated fields and not just a
    // freshly loaded collection.
    fields[i]->put_Updated(VARIANT_TRUE);
    const auto state = fields[i]->Snapshot();
    CBstr value;
    // The table and column names come from the loaded field itself, so the input steers the
    // lookup. The text found for code 1 is then looked up the other way round.
    section->Collection()->ReferenceValue(state.referenceTable, state.referenceNameColumn, 1, value);
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    // The variant owns this string; VariantClear frees it because vt says VT_BSTR.
    text.bstrVal = value.AllocSysString();
    LONG code = 0;
    section->Collection()->ReferenceCode(state.referenceTable, state.referenceNameColumn, text, code);
    VariantClear(&text);
  }
  CBstr changes;
  section->GetChanges(changes);
  std::vector<std::vector<CBstr>> rows;
  section->ReadSystemFieldRows(rows);
  return 0;
}
