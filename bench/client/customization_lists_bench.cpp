// A customization list as large as servers send: 50,000 nodes, 20 levels
// deep (2,500 chains of 20 below the root). Loading the list from its
// section text, finding a node by name (the last in pre-order, so the
// whole tree is walked) and committing it (the change text of a list whose
// every node changed, 2,500 new nodes among them, and the after-commit
// step that gives the new nodes their numbers). The sizes 12,500 and
// 25,000 beside 50,000 show whether the time grows with the nodes alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "client/entities/customization/lists/customization_lists.h"
#include "client/entities/customization/section_data.h"
#include "platform/automation/bstr.h"
#include "tests/gateway/customization/lists_server.h"

namespace {

using qv::customization::CCustomizationLists;
using qv::customization::CCustomizationSection;
using qv::gateway::ListRows;

constexpr int kDepth = 20;

std::u16string Name(long id) {
  const std::string digits = std::to_string(id);
  return u"n" + std::u16string(digits.begin(), digits.end());
}

CBstr SectionText(long nodes) {
  ListRows list{1, u"Big"};
  long id = 1;
  for (long chain = 0; chain < nodes / kDepth; ++chain) {
    long father = 1;
    for (int level = 0; level < kDepth; ++level) {
      ++id;
      list.nodes.emplace_back(id, father, Name(id));
      father = id;
    }
  }
  return qv::customization::WriteSectionText(CBstr(u"d"), CBstr(qv::gateway::WriteListsData({list})));
}

struct Loaded {
  std::shared_ptr<CCustomizationSection> section = CCustomizationLists::MakeSection();
  CCustomizationLists& lists() { return *CCustomizationLists::FromSection(section.get()); }
};

CComPtr<ICustomizationList2> BigList(CCustomizationLists& lists) {
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_BSTR;
  key.bstrVal = SysAllocString(u"Big");
  CComPtr<IDispatch> list;
  lists.get_List(key, &list);
  VariantClear(&key);
  CComPtr<ICustomizationList2> face;
  list->QueryInterface(IID_ICustomizationList2, reinterpret_cast<void**>(&face));
  return face;
}

void BM_LoadList(benchmark::State& state) {
  const CBstr text = SectionText(state.range(0));
  for (auto _ : state) {
    Loaded loaded;
    if (loaded.lists().LoadFromSection(text) != S_OK) state.SkipWithError("load failed");
    state.PauseTiming();
    loaded.section.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FindByName(benchmark::State& state) {
  Loaded loaded;
  loaded.lists().LoadFromSection(SectionText(state.range(0)));
  const auto list = BigList(loaded.lists());
  // The last node of the last chain: the whole tree comes before it.
  const std::u16string last = Name(state.range(0) / kDepth * kDepth + 1);
  for (auto _ : state) {
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_BSTR;
    key.bstrVal = SysAllocString(last.c_str());
    CComPtr<IDispatch> node;
    if (list->Find(key, &node) != S_OK) state.SkipWithError("not found");
    VariantClear(&key);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CommitList(benchmark::State& state) {
  const CBstr text = SectionText(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Loaded loaded;
    loaded.lists().LoadFromSection(text);
    const auto list = BigList(loaded.lists());
    // Every node reordered, and a new node at the end of each chain.
    CFrec diff;
    long newId = 1000000;
    for (long id = 2; id <= state.range(0) + 1; ++id) {
      VARIANT key;
      VariantInit(&key);
      key.vt = VT_I4;
      key.lVal = id;
      CComPtr<IDispatch> found;
      list->Find(key, &found);
      CComPtr<ICustomizationListNode3> node;
      found->QueryInterface(IID_ICustomizationListNode3, reinterpret_cast<void**>(&node));
      node->put_Order(1);
      if ((id - 1) % kDepth == 0) {
        VARIANT name;
        VariantInit(&name);
        name.vt = VT_BSTR;
        name.bstrVal = SysAllocString(u"added");
        CComPtr<IDispatch> made;
        node->AddChild(name, &made);
        VariantClear(&name);
        CComPtr<ICustomizationListNode3> child;
        made->QueryInterface(IID_ICustomizationListNode3, reinterpret_cast<void**>(&child));
        LONG temporary = 0;
        child->get_ID(&temporary);
        diff.Add(u"ID", CBstr(static_cast<LONG>(newId++)));
        diff.Add(u"OLD_ID", CBstr(temporary));
        diff.EndRecord();
      }
    }
    CFrec answer;
    answer.Add(u"DIFF", diff.GetText());
    const CBstr after = answer.WriteText();
    state.ResumeTiming();
    CBstr changes;
    loaded.lists().GetChanges(changes);
    benchmark::DoNotOptimize(changes.View().size());
    if (loaded.lists().AfterListsCommit(after) != S_OK) state.SkipWithError("after commit failed");
    state.PauseTiming();
    loaded.section.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_LoadList)->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindByName)->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommitList)->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
