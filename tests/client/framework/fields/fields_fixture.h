#pragma once
// A connected user's link on a project whose store makes the real field
// metadata from the rows a fake customization holds, and the handlers an
// extension would register.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/core/factories/extension_services.h"
#include "client/core/link/server_link.h"
#include "client/core/project/project_data.h"
#include "client/core/project/project_map.h"
#include "client/framework/fields/customization_field_rows.h"
#include "client/framework/fields/system_field_columns.h"
#include "client/framework/fields/system_fields.h"
#include "client/framework/fields/system_fields_service.h"
#include "tests/client/support/fake_project_services.h"
#include "tests/client/support/scripted_object.h"

namespace qv::testing {

// The product errors the tests expect, by their code.
constexpr HRESULT kInvalidType = static_cast<HRESULT>(0x800413F1u);  // 5105

using Properties = std::map<std::u16string, std::u16string>;

// One description: the named columns set, the others empty.
inline std::vector<CBstr> FieldRow(const Properties& properties) {
  std::vector<CBstr> row(qv::fields::kSystemFieldColumnCount);
  for (const auto& [column, value] : properties) {
    const int position = qv::fields::SystemFieldColumnPosition(CBstr(column));
    if (position >= static_cast<int>(row.size())) row.resize(position + 1);
    row.at(position) = CBstr(value);
  }
  return row;
}

// A plain field of a table.
inline std::vector<CBstr> Field(const char16_t* column, const char16_t* table, Properties more = {}) {
  more.emplace(u"SF_COLUMN_NAME", column);
  more.emplace(u"SF_TABLE_NAME", table);
  more.emplace(u"SF_COLUMN_TYPE", u"char");
  return FieldRow(more);
}

class RowsCustomization : public FakeCustomization, public ICustomizationFieldRows {
 public:
  std::vector<std::vector<CBstr>> rows;
  HRESULT readResult = S_OK;
  HRESULT ReadSystemFieldRows(std::vector<std::vector<CBstr>>& out) override {
    if (FAILED(readResult)) return readResult;
    out.insert(out.end(), rows.begin(), rows.end());
    return S_OK;
  }
};

// The extension service provider handed to handlers.
class ProviderObject final : public CountedObject<IUnknown> {
 public:
  ProviderObject() : CountedObject(1) {}
};

// The user "ann" of groups `groupMask`, connected to project FIELDS, whose
// store uses the fakes with the real field metadata over them.
class FieldsSession {
 public:
  // registry: makes the project's subscription registry (none: the
  // project tells no open object).
  explicit FieldsSession(const char16_t* groupMask = u"8",
                         std::function<std::unique_ptr<ISubscriptionRegistry>()> registry = {}) {
    maker->customization = customization;
    maker->makeRegistry = std::move(registry);
    InstallProjectServiceMaker(maker);
    InstallSystemFields();
    link.NewContext();
    link.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(u"ann"), CBstr(), 0, 0,
                                                             CBstr(), CBstr(), CBstr(), CBstr());
    link.Context()->userSession = std::make_unique<CQvUserSession>(
        link.Context()->loginInfo.Get(), CBstr(), CBstr(u"h"), CBstr(u"D"), CBstr(u"FIELDS"), CBstr(),
        CBstr(groupMask), CBstr(), 0, CBstr());
    project = AttachProjectData(kKey, CBstr(u"ann"), CBstr());
    SetExtensionServiceProviderCreator([this](const CRemApiLinkXPtr&, IUnknown** made) {
      ++providersMade;
      *made = new ProviderObject();
      return S_OK;
    });
  }
  ~FieldsSession() {
    SetExtensionServiceProviderCreator({});
    project = RefPtr<CProjectData>();
    DetachProjectData(kKey, CBstr(u"ann"), 0);
    InstallProjectServiceMaker(nullptr);
  }
  FieldsSession(const FieldsSession&) = delete;
  FieldsSession& operator=(const FieldsSession&) = delete;

  // The project's metadata as the store makes it.
  std::shared_ptr<CSystemFields> Metadata() {
    return std::dynamic_pointer_cast<CSystemFields>(project->SystemFields(link));
  }
  // The registry the handlers are registered in, switched on.
  CExtensionRegistry& Extensions() {
    CExtensionRegistry* registry = link.ExtensionRegistry();
    registry->enabled = 1;
    return *registry;
  }

  static constexpr const char16_t* kKey = u"h@@D@@FIELDS";
  std::shared_ptr<RowsCustomization> customization = std::make_shared<RowsCustomization>();
  std::shared_ptr<FakeServiceMaker> maker = std::make_shared<FakeServiceMaker>();
  CRemApiLinkXPtr link;
  RefPtr<CProjectData> project;
  int providersMade = 0;
};

// A handler whose answers the test scripts per operation: each call takes
// the next step of that operation's script (the last step repeats).
struct HandlerStep {
  LONG flow = 1000;
  HRESULT result = S_OK;
  std::u16string column;  // rewritten column, table or query (empty: unchanged)
  std::u16string value;   // the value, list or query answered (PRE) or put (POST)
  bool setValue = false;
};

inline HandlerStep Flow(LONG flow, HRESULT result = S_OK) {
  HandlerStep step;
  step.flow = flow;
  step.result = result;
  return step;
}
// Rewrites the column, table or query.
inline HandlerStep Rename(LONG flow, std::u16string text) {
  HandlerStep step = Flow(flow);
  step.column = std::move(text);
  return step;
}
// Answers a value, list or query.
inline HandlerStep Answer(LONG flow, std::u16string text) {
  HandlerStep step = Flow(flow);
  step.value = std::move(text);
  step.setValue = true;
  return step;
}

// Made with one reference.
class ScriptedHandler final : public CountedObject<ISystemFieldsExtension> {
 public:
  explicit ScriptedHandler(std::u16string name) : CountedObject(1), name_(std::move(name)) {}
  std::map<std::string, std::vector<HandlerStep>> script;
  std::vector<std::string> calls;
  // What the POST and list handlers were handed.
  std::vector<std::u16string> seen;

  HRESULT Initialize(IUnknown*) override { return S_OK; }
  HRESULT get_Name(BSTR* name) override {
    *name = CBstr(name_).AllocSysString();
    return S_OK;
  }
  HRESULT GetFieldPropertyPre(BSTR* column, BSTR* property, BSTR* value, LONG* flow) override {
    const HandlerStep step = Next("PropertyPre");
    seen.push_back(CBstr(*column).Str() + u"." + CBstr(*property).Str());
    Rewrite(column, step);
    if (step.setValue) *value = CBstr(step.value).AllocSysString();
    *flow = step.flow;
    return step.result;
  }
  HRESULT GetFieldPropertyPost(BSTR column, BSTR property, BSTR* value, LONG* flow) override {
    const HandlerStep step = Next("PropertyPost");
    seen.push_back(CBstr(column).Str() + u"." + CBstr(property).Str() + u"=" + CBstr(*value).Str());
    Put(value, step);
    *flow = step.flow;
    return step.result;
  }
  HRESULT GetFieldRoot(BSTR* column, IUnknown*, LONG* flow, IDispatch**) override {
    const HandlerStep step = Next("Root");
    Rewrite(column, step);
    *flow = step.flow;
    return step.result;
  }
  HRESULT GetFieldListPre(BSTR* query, IUnknown* services, LONG* flow, BSTR* list) override {
    const HandlerStep step = Next("ListPre");
    seen.push_back(services ? u"provider" : u"none");
    Rewrite(query, step);
    if (step.setValue) *list = CBstr(step.value).AllocSysString();
    *flow = step.flow;
    return step.result;
  }
  HRESULT GetFieldListPost(BSTR, IUnknown*, LONG* flow, BSTR* list) override {
    const HandlerStep step = Next("ListPost");
    seen.push_back(CBstr(*list).Str());
    Put(list, step);
    *flow = step.flow;
    return step.result;
  }
  HRESULT GetFieldIList(BSTR* table, IUnknown*, LONG* flow, BSTR* query) override {
    const HandlerStep step = Next("IList");
    Rewrite(table, step);
    if (step.setValue) *query = CBstr(step.value).AllocSysString();
    *flow = step.flow;
    return step.result;
  }
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT GetCorrespondingNode(LONG*, VARIANT, BSTR*, BSTR*, BSTR*, VARIANT_BOOL*, LONG*, IUnknown*) override {
    return E_NOTIMPL;
  }

 private:
  HandlerStep Next(const std::string& operation) {
    calls.push_back(operation);
    auto& steps = script[operation];
    if (steps.empty()) return {};
    const HandlerStep step = steps.front();
    if (steps.size() > 1) steps.erase(steps.begin());
    return step;
  }
  static void Rewrite(BSTR* text, const HandlerStep& step) {
    if (step.column.empty()) return;
    SysFreeString(*text);
    *text = CBstr(step.column).AllocSysString();
  }
  static void Put(BSTR* text, const HandlerStep& step) {
    if (!step.setValue) return;
    SysFreeString(*text);
    *text = CBstr(step.value).AllocSysString();
  }

  std::u16string name_;
};

}  // namespace qv::testing
