#pragma once
// The requirements of the fixture with their paths, a further requirement
// below the folder, the traces between them (REQ_TRACE: 2 traces to 3 and
// 4, 4 to 2), fields of the kinds a search reads differently (a number, a
// date, a field shown by code, the attachment flag, an inactive system
// field), and the traceability matrix served.
#include <string>
#include <string_view>
#include <vector>

#include "client/core/factories/object_type_table.h"
#include "client/idl/requirement_faces.h"
#include "platform/automation/bstr.h"
#include "platform/errors/errorinfo.h"
#include "tests/client/entities/requirements/req_entity/req_fixture.h"

namespace qv::testing {

// A text argument for one call.
class SearchText {
 public:
  explicit SearchText(std::u16string_view text) : bstr_(qv::AllocBstr(text)) {}
  ~SearchText() { SysFreeString(bstr_); }
  SearchText(const SearchText&) = delete;
  SearchText& operator=(const SearchText&) = delete;
  operator BSTR() const { return bstr_; }  // NOLINT

 private:
  BSTR bstr_;
};

// The text of a returned BSTR, which goes.
inline std::u16string TakeSearchText(BSTR text) {
  std::u16string copy(qv::BstrView(text));
  SysFreeString(text);
  return copy;
}

// The description of the thread's error information.
inline std::u16string ErrorDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return u"(none)";
  BSTR text = nullptr;
  info->GetDescription(&text);
  info->Release();
  return TakeSearchText(text);
}

class [[gnu::visibility("hidden")]] RequirementSearchAtTheGateway : public RequirementsAtTheGateway {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::vector<std::vector<CBstr>> FieldRows() const override;

  // The condition a request's IDS filter sets on a column ("(none)" when
  // it sets none) and whether it is not case sensitive.
  static std::u16string ConditionOf(const std::u16string& request, const char16_t* column, bool* noCase = nullptr);
  // The ids of a list of entities, or the texts of a plain list.
  static std::vector<LONG> Ids(IList* list);
  static std::vector<std::u16string> Texts(IList* list);

  CComPtr<IReqFactory6> reqs_;
  IObjectTypeTable* previousTypes_ = nullptr;
};

}  // namespace qv::testing
