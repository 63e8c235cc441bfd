#pragma once
// What the commit tests share: the gateway's customization and commit
// servers answering in process, small sections that hand out a change text
// the test sets (and forget it when they load again, as a committed
// section does), the permissions object with its tables' grant masks and
// transition-rule changes, the risk-based testing validation and the
// lists' commit answer.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/values/variant_list.h"
#include "client/entities/customization/commit/customization_commit.h"
#include "client/entities/customization/customization.h"
#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/section_registry.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/gateway/customization/commit_server.h"
#include "tests/gateway/customization/customization_server.h"

namespace qv::testing {

class CommitInProcessServer final : public customization::ICustomizationServer {
 public:
  CommitInProcessServer(gateway::CustomizationServer& sections, gateway::CustomizationCommitServer& commits)
      : sections_(sections), commits_(commits) {}
  HRESULT GetData(const CBstr& request, CBstr& answer) override {
    return Run([&] { answer = CBstr(sections_.Answer(request.Str())); });
  }
  HRESULT SetData(const CBstr& request, CBstr& answer) override {
    return Run([&] { answer = CBstr(commits_.Commit(request.Str())); });
  }
  HRESULT Call(const CBstr& operation, const CBstr& request, CBstr& answer) override {
    if (operation.Str() != u"SetProjectCustomizationListsData") return E_NOTIMPL;
    return Run([&] { answer = CBstr(commits_.CommitLists(request.Str())); });
  }
  HRESULT Clone(std::unique_ptr<customization::ICustomizationServer>& copy) override {
    copy = std::make_unique<CommitInProcessServer>(sections_, commits_);
    return S_OK;
  }

 private:
  // A made failure comes back as the server's error would: its code and
  // description as error information.
  template <class Fn>
  static HRESULT Run(Fn call) {
    try {
      call();
      return S_OK;
    } catch (const gateway::CommitFailure& failure) {
      return Global::MakeQvError(static_cast<LONG>(failure.code & 0xFFFF), failure.description.c_str(), IID_NULL,
                                 IID_NULL);
    } catch (const std::exception&) {
      return E_FAIL;
    }
  }
  gateway::CustomizationServer& sections_;
  gateway::CustomizationCommitServer& commits_;
};

// A section whose change text the test sets; loading it again (the
// commit's answer) forgets the change and keeps the NAME rows.
class ChangingSection : public customization::CCustomizationSection {
 public:
  using customization::CCustomizationSection::CCustomizationSection;
  HRESULT QueryDispatch(IDispatch** object) override {
    CComPtr<IList> list;
    const HRESULT hr = CVariantList::CreateList(&list);
    return FAILED(hr) ? hr : list->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
  }
  HRESULT GetChanges(CBstr& text) override {
    ++changeReads;
    text = CBstr(changes);
    return failChanges;
  }
  void AfterCommit(const CBstr& sent) override {
    ++afterCommits;
    sentTexts.push_back(sent.Str());
  }
  std::u16string changes;
  HRESULT failChanges = S_OK;
  std::vector<std::u16string> rows;
  int changeReads = 0;
  int afterCommits = 0;
  std::vector<std::u16string> sentTexts;

 protected:
  void Clear() override {
    rows.clear();
    changes.clear();
  }
  HRESULT LoadRows(customization::SectionData& data) override {
    while (data.Next()) rows.push_back(data.Value(u"NAME").Str());
    return S_OK;
  }
};

class FakeSection final : public ChangingSection {
 public:
  using ChangingSection::ChangingSection;
};

// The permissions object: tables with their grant masks, and its
// transition rules' change text beside its tables'.
class FakePermissions final : public ChangingSection,
                              public customization::ICustomizationTables,
                              public customization::ITransitionRulesChanges {
 public:
  FakePermissions() : ChangingSection(*customization::FindSection(u"Tables")) {}
  // A commit's answer brings the committed tables and rules.
  HRESULT RefreshFromAnswer(const CBstr&) override {
    changes.clear();
    ruleChanges.clear();
    return S_OK;
  }
  HRESULT TableNames(std::vector<CBstr>& tables) override {
    for (const auto& [name, mask] : grants) tables.push_back(CBstr(name));
    return S_OK;
  }
  CBstr TableProperty(const CBstr& table, std::u16string_view column) override {
    if (column != u"TB_GRANT_MODIFY") return CBstr();
    const auto found = grants.find(table.Str());
    return found == grants.end() ? CBstr() : CBstr(found->second);
  }
  HRESULT GetRulesChanges(CBstr& text) override {
    text = CBstr(ruleChanges);
    return S_OK;
  }
  std::map<std::u16string, std::u16string> grants;
  std::u16string ruleChanges;
};

class FakeRbt final : public ChangingSection, public customization::ICommitValidation {
 public:
  FakeRbt() : ChangingSection(*customization::FindSection(u"RBT")) {}
  HRESULT ValidateForCommit(VARIANT_BOOL* result) override {
    ++validations;
    *result = valid ? VARIANT_TRUE : VARIANT_FALSE;
    return failValidation;
  }
  bool valid = true;
  HRESULT failValidation = S_OK;
  int validations = 0;
};

class FakeLists final : public ChangingSection, public customization::IListsCommitAnswer {
 public:
  FakeLists() : ChangingSection(*customization::FindSection(u"Lists")) {}
  HRESULT GetChangesMarked(CBstr& text, std::uint64_t& readAt) override {
    readAt = 0;
    return GetChanges(text);
  }
  HRESULT ApplyCommitAnswer(const CBstr& answer, std::uint64_t) override {
    answers.push_back(answer.Str());
    return S_OK;
  }
  std::vector<std::u16string> answers;
};

inline const customization::SectionInfo kWorkflowInfo{u"Workflow", u"Customization Workflow",
                                                     customization::HeaderConvention::kNamed};

// The workflow is never loaded; its change goes with the reset of its
// flags when an answer is applied.
class FakeWorkflow final : public ChangingSection, public customization::IWorkflowFlags {
 public:
  FakeWorkflow() : ChangingSection(kWorkflowInfo) {}
  HRESULT ResetScriptFlags() override {
    changes.clear();
    return S_OK;
  }
};

// Registers a fake of every section a commit reads while it lives, and
// keeps the objects made, by name.
class CommitSections {
 public:
  CommitSections() {
    for (const std::u16string name : {u"Users", u"Fields", u"Modules", u"Groups", u"Actions", u"MailConditions",
                                      u"KPITypes", u"BusinessViews", u"ReportProjectTemplates", u"BreakdownTypes",
                                      u"Types"}) {
      Register(name, [name] { return std::make_shared<FakeSection>(*customization::FindSection(name)); });
    }
    Register(u"Workflow", [] { return std::make_shared<FakeWorkflow>(); });
    Register(u"Tables", [] { return std::make_shared<FakePermissions>(); });
    Register(u"RBT", [] { return std::make_shared<FakeRbt>(); });
    Register(u"Lists", [] { return std::make_shared<FakeLists>(); });
  }
  ~CommitSections() {
    for (const std::u16string& name : names_) customization::RegisterSectionMaker(name, {});
  }
  CommitSections(const CommitSections&) = delete;
  CommitSections& operator=(const CommitSections&) = delete;

  const std::vector<std::u16string>& Names() const { return names_; }
  template <class T = ChangingSection>
  T& Get(const std::u16string& name) {
    return dynamic_cast<T&>(*made_.at(name));
  }

 private:
  void Register(const std::u16string& name, std::function<std::shared_ptr<ChangingSection>()> make) {
    names_.push_back(name);
    customization::RegisterSectionMaker(name, [this, name, make] {
      auto made = make();
      made_[name] = made;
      return made;
    });
  }
  std::vector<std::u16string> names_;
  std::map<std::u16string, std::shared_ptr<ChangingSection>> made_;
};

}  // namespace qv::testing
