/*
 * Runs a real fields section against a fake context whose answers are plain public members.
 * FieldsTest makes the section over the context and gives the context a weak pointer back; Load
 * turns rows into section text and feeds it in, and Field, State and Fields read the result
 * directly. The fakes log some of the calls they get, so a test sets the members before it acts
 * and reads the logs afterwards. Bstr and TextOf cover the two directions of string ownership,
 * passed in and handed out.
 */
#pragma once
// What the customization fields tests share: a context that stands for
// the rest of the customization (user groups, table properties,
// requirement types, the server) and records what the fields asked of it,
// and a Fields section loaded from rows over it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/customization/fields/customization_field.h"
#include "client/entities/customization/fields/customization_fields.h"
#include "client/entities/customization/fields/fields_section.h"
#include "platform/automation/bstr.h"
#include "tests/client/support/thread_error.h"
#include "tests/gateway/customization/fields_fixture.h"

namespace qv::testing {

class FakeTypes final : public customization::IRequirementTypeColumns {
 public:
  HRESULT AddColumnToType(LONG typeId, const CBstr& column) override {
    // Only type 0 is written out; any other id becomes a question mark, so the log cannot tell
    // other types apart.
    calls.push_back(u"add " + std::u16string(typeId == 0 ? u"0" : u"?") + u" " + column.Str());
    return S_OK;
  }
  HRESULT AddColumnToAllTypes(const CBstr& column) override {
    calls.push_back(u"add all " + column.Str());
    return S_OK;
  }
  HRESULT RemoveColumnFromAllTypes(const CBstr& column) override {
    calls.push_back(u"remove all " + column.Str());
    return S_OK;
  }
  std::vector<std::u16string> calls;
};

class FakeFieldContext final : public customization::IFieldContext {
 public:
  HRESULT Fields(CComPtr<CCustomizationFields>& fields) override {
    // A section that is gone and reachable set to false look the same to the caller: a null
    // pointer and E_ACCESSDENIED.
    const auto held = section.lock();
    fields = held && reachable ? held->Collection() : nullptr;
    return fields ? S_OK : E_ACCESSDENIED;
  }
  HRESULT AllGroupsMask(CBstr& mask) override {
    if (!reachable) return E_ACCESSDENIED;
    mask = CBstr(allGroups);
    return S_OK;
  }
  // Groups are named "G<id>" or given by id; only those in `groups`
  // exist.
  HRESULT ResolveGroup(const VARIANT& group, LONG* id) override {
    if (!reachable) return E_ACCESSDENIED;
    if (group.vt == VT_I4) {
      *id = group.lVal;
    } else if (group.vt == VT_BSTR && qv::BstrView(group.bstrVal).substr(0, 1) == u"G") {
      *id = std::stol(std::string(qv::BstrView(group.bstrVal).begin() + 1, qv::BstrView(group.bstrVal).end()));
    } else {
      return S_FALSE;
    }
    // *id is already written here, so an unknown group differs from a known one only by the
    // S_FALSE below. S_FALSE passes SUCCEEDED, so the result has to be compared with S_OK.
    for (const LONG known : groups) {
      if (known == *id) return S_OK;
    }
    return S_FALSE;
  }
  HRESULT GroupList(const CBstr&, IList** list) override { return CVariantList::CreateList(list); }
  HRESULT ExtendedUdfSupport(bool& supported) override {
    supported = extendedUdf;
    return S_OK;
  }
  bool ExtendedMemoFields() override { return extendedMemo; }
  HRESULT IsTemplateProject(bool& value) override {
    ++templateQuestions;
    value = templateProject;
    return S_OK;
  }
  HRESULT TableProperty(const CBstr& table, std::u16string_view column, CBstr& value) override {
    // The key is table, dot, column in exact case. A property that is not set reads as empty with
    // S_OK.
    const auto found = tableProperties.find(table.Str() + u"." + std::u16string(column));
    value = CBstr(found == tableProperties.end() ? u"" : found->second);
    return S_OK;
  }
  HRESULT TablesWith(std::u16string_view column, std::vector<CBstr>& tables) override {
    for (const std::u16string& table : tablesWith[std::u16string(column)]) tables.emplace_back(table);
    return S_OK;
  }
  HRESULT CustomizableTables(std::vector<CBstr>& tables) override {
    for (const std::u16string& table : customizable) tables.emplace_back(table);
    return S_OK;
  }
  HRESULT TextSearchSupported(bool& supported) override {
    supported = textSearch;
    return S_OK;
  }
  HRESULT RequirementTypes(std::shared_ptr<customization::IRequirementTypeColumns>& made) override {
    made = types;
    return types ? S_OK : E_FAIL;
  }
  HRESULT Lists(IDispatch** lists) override {
    *lists = nullptr;
    return S_OK;
  }
  bool IsEntityTable(const CBstr& table) override { return table.Str() == u"BUG" || table.Str() == u"TEST"; }
  void ForgetTable(const CBstr& table) override { forgotten.push_back(table.Str()); }
  HRESULT ServerCall(const CBstr& operation, const CBstr& request, CBstr& answer) override {
    // Logged before the result is looked at, so failed calls are counted too.
    calls.push_back(operation.Str() + u":" + request.Str());
    if (FAILED(callResult)) return callResult;
    answer = CBstr(callAnswer);
    return S_OK;
  }

  // Weak because the section is made over this context; a strong pointer back could keep both
  // alive for good.
  std::weak_ptr<customization::CFieldsSection> section;
  bool reachable = true;
  // F stands for groups 0 to 3, the same set as in groups below; a test that adds a group should
  // keep the two in step.
  std::u16string allGroups = u"F";
  std::vector<LONG> groups = {0, 1, 2, 3};
  bool extendedUdf = true;
  bool extendedMemo = false;
  bool templateProject = false;
  int templateQuestions = 0;
  bool textSearch = true;
  std::map<std::u16string, std::u16string> tableProperties;
  std::map<std::u16string, std::vector<std::u16string>> tablesWith;
  std::vector<std::u16string> customizable;
  std::shared_ptr<FakeTypes> types = std::make_shared<FakeTypes>();
  std::vector<std::u16string> forgotten;
  std::vector<std::u16string> calls;
  HRESULT callResult = S_OK;
  std::u16string callAnswer;
};

using Row = customization::SectionRow;

// A field row with the given entries; a plain active char field unless
// told otherwise.
inline Row FieldRow(std::u16string table, std::u16string column, Row more = {}) {
  Row row = {{u"SF_TABLE_NAME", std::move(table)}, {u"SF_COLUMN_NAME", column}, {u"SF_USER_LABEL", column},
             {u"SF_COLUMN_TYPE", u"char"},           {u"SF_FIELD_SIZE", u"40"},   {u"SF_IS_ACTIVE", u"Y"},
             {u"SF_GRANT_MODIFY", u"8"},             {u"SF_IS_VISIBLE_IN_NEW_BUG", u"8"}};
  // An entry of the same name replaces the default, and any other is appended, so passing
  // SF_IS_ACTIVE as N leaves one such entry and not two.
  for (auto& entry : more) {
    bool replaced = false;
    for (auto& [name, value] : row) {
      if (name == entry.first) {
        value = entry.second;
        replaced = true;
      }
    }
    if (!replaced) row.push_back(std::move(entry));
  }
  return row;
}

class FieldsTest : public ::testing::Test {
 protected:
  // context_ has its initializer in the class, so it exists before this body runs and the section
  // can be made over it.
  FieldsTest() {
    section_ = customization::CFieldsSection::Make(context_);
    context_->section = section_;
  }

  HRESULT Load(const std::vector<Row>& rows, const std::u16string& digest = u"d1") {
    return section_->LoadFromSection(
        customization::WriteSectionText(CBstr(digest), CBstr(gateway::FieldsData(rows))));
  }
  CCustomizationFields& Fields() { return *section_->Collection(); }
  CComPtr<CCustomizationField> Field(const char16_t* table, const char16_t* column) {
    // Stays null when the field is not found, so a test may dereference the result only for a
    // field it has loaded.
    CComPtr<CCustomizationField> field;
    Fields().FindField(CBstr(table), CBstr(column), field);
    return field;
  }
  customization::FieldState State(const char16_t* table, const char16_t* column) {
    auto field = Field(table, column);
    // Reports the column that was not found, then a default state is returned so the test goes on
    // instead of calling through null.
    EXPECT_TRUE(field) << std::string(column, column + std::char_traits<char16_t>::length(column));
    return field ? field->Snapshot() : customization::FieldState();
  }
  static BSTR Text(std::u16string_view text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

  std::shared_ptr<FakeFieldContext> context_ = std::make_shared<FakeFieldContext>();
  std::shared_ptr<customization::CFieldsSection> section_;
};

// A BSTR freed at the end of the statement's scope.
class Bstr {
 public:
  explicit Bstr(std::u16string_view text) : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~Bstr() { SysFreeString(text_); }
  // A copy would free the same string twice.
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  // The Bstr keeps ownership. A temporary made in a call lives until the end of the full
  // expression, so the pointer must not be kept beyond it.
  operator BSTR() const { return text_; }

 private:
  BSTR text_;
};

// Frees the string after copying it, so it is for strings a getter handed out, never for a Bstr,
// which frees its own.
inline std::u16string TextOf(BSTR text) {
  std::u16string copy(qv::BstrView(text));
  SysFreeString(text);
  return copy;
}

// Puts the code into the low 16 bits of a failure HRESULT: 5000 is 0x1388, which gives 0x80041388.
constexpr HRESULT ProductError(unsigned code) { return static_cast<HRESULT>(0x80040000u | code); }

}  // namespace qv::testing
