#pragma once
// What the customization tests share: the test gateway's customization
// server answering in process (so the load machinery runs without a
// transport), a section object that records what it loaded, and a
// customization made over both with its cache in a scratch folder.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/core/values/variant_list.h"
#include "client/entities/customization/customization.h"
#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/section_registry.h"
#include "platform/com/com_ptr.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/gateway/customization/customization_server.h"

namespace qv::testing {

// The server of the tests: every call goes to the gateway's customization
// object, in process; clones share it.
class InProcessServer final : public customization::ICustomizationServer {
 public:
  explicit InProcessServer(gateway::CustomizationServer& server) : server_(server) {}
  HRESULT GetData(const CBstr& request, CBstr& answer) override {
    try {
      answer = CBstr(server_.Answer(request.Str()));
      return S_OK;
    } catch (const std::exception&) {
      return static_cast<HRESULT>(0x800403EAu);
    }
  }
  HRESULT Call(const CBstr& operation, const CBstr&, CBstr& answer) override {
    if (operation.Str() == u"GetProjectCustomizationVersion") {
      const std::string digits = std::to_string(server_.Version());
      answer = CBstr(std::u16string(digits.begin(), digits.end()));
      return S_OK;
    }
    return E_NOTIMPL;
  }
  HRESULT Clone(std::unique_ptr<customization::ICustomizationServer>& copy) override {
    copy = std::make_unique<InProcessServer>(server_);
    return S_OK;
  }

 private:
  gateway::CustomizationServer& server_;
};

// A section that keeps the NAME of each row it loaded; a row with FAIL=Y
// fails the load. Its automation object is a list.
class RecordingSectionBase : public customization::CCustomizationSection {
 public:
  using customization::CCustomizationSection::CCustomizationSection;
  HRESULT QueryDispatch(IDispatch** object) override {
    CComPtr<IList> list;
    const HRESULT hr = CVariantList::CreateList(&list);
    if (FAILED(hr)) return hr;
    seenRowsAtQuery = rows.size();
    return list->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
  }
  HRESULT IsChanged(VARIANT_BOOL* result) override {
    ++isChangedCalls;
    *result = changed ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  std::vector<std::u16string> rows;
  std::size_t seenRowsAtQuery = 0;
  bool changed = false;
  int isChangedCalls = 0;
  int loads = 0;

 protected:
  void Clear() override { rows.clear(); }
  HRESULT LoadRows(customization::SectionData& data) override {
    ++loads;
    while (data.Next()) {
      if (data.Value(u"FAIL").Str() == u"Y") return E_FAIL;
      rows.push_back(data.Value(u"NAME").Str());
    }
    return S_OK;
  }
};

class RecordingSection final : public RecordingSectionBase {
 public:
  using RecordingSectionBase::RecordingSectionBase;
};

// Registers recording sections for some names while it lives and keeps
// the objects made, by name.
class RecordingSections {
 public:
  explicit RecordingSections(std::vector<std::u16string> names) : names_(std::move(names)) {
    for (const std::u16string& name : names_) {
      customization::RegisterSectionMaker(name, [this, name]() {
        auto made = std::make_shared<RecordingSection>(*customization::FindSection(name));
        made_[name] = made;
        return made;
      });
    }
  }
  ~RecordingSections() {
    for (const std::u16string& name : names_) customization::RegisterSectionMaker(name, {});
  }
  RecordingSection& operator[](const std::u16string& name) { return *made_.at(name); }

 private:
  std::vector<std::u16string> names_;
  std::map<std::u16string, std::shared_ptr<RecordingSection>> made_;
};

// A section's DATA of NAME rows.
inline std::u16string NamesData(std::vector<std::u16string> names, customization::HeaderConvention convention =
                                                                      customization::HeaderConvention::kNamed) {
  std::vector<customization::SectionRow> rows;
  for (std::u16string& name : names) rows.push_back({{u"NAME", std::move(name)}});
  return customization::WriteSectionData({u"NAME"}, rows, convention).Str();
}

}  // namespace qv::testing
