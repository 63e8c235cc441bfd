// A customization list as large as servers send: 50,000 nodes, 20 levels
// deep (2,500 chains of 20 below the root). Loading the list from its
// section text, finding a node by name (the last in pre-order, so the
// whole tree is walked) and committing it (the change text of a list whose
// every node changed, 2,500 new nodes among them, and the after-commit
// step that gives the new nodes their numbers). The sizes 12,500 and
// 25,000 beside 50,000 show whether the time grows with the nodes alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/alternation.h"
#include "client/core/records/frec.h"
#include "client/entities/customization/lists/customization_lists.h"
#include "client/entities/customization/section_data.h"
#include "platform/automation/bstr.h"
#include "platform/text/case.h"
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

const std::vector<double> kSizes = {12500, 25000, 50000};

// Each size's section text, made once.
const std::vector<CBstr>& Texts() {
  static const std::vector<CBstr> texts = [] {
    std::vector<CBstr> made;
    for (double nodes : kSizes) made.push_back(SectionText(static_cast<long>(nodes)));
    return made;
  }();
  return texts;
}

void BM_LoadList(benchmark::State& state) {
  std::unique_ptr<Loaded> loaded;
  qv::bench::AlternateSizes(
      state, kSizes, "node", [&](std::size_t) { loaded.reset(); },
      [&](std::size_t i) {
        loaded = std::make_unique<Loaded>();
        if (loaded->lists().LoadFromSection(Texts()[i]) != S_OK) throw std::runtime_error("load failed");
      });
}

// A tree of plain standard containers of the same shape and names: the
// baseline of the walk, to tell the walk's own growth from the memory's.
struct PlainNode {
  std::u16string name;
  std::vector<std::unique_ptr<PlainNode>> children;
};

std::unique_ptr<PlainNode> PlainTree(long nodes) {
  auto root = std::make_unique<PlainNode>();
  root->name = u"Big";
  long id = 1;
  for (long chain = 0; chain < nodes / kDepth; ++chain) {
    PlainNode* father = root.get();
    for (int level = 0; level < kDepth; ++level) {
      father->children.push_back(std::make_unique<PlainNode>());
      father = father->children.back().get();
      father->name = Name(++id);
    }
  }
  return root;
}

// Pre-order, as the list searches: the first node of the name.
const PlainNode* FindPlain(const PlainNode& root, std::u16string_view name) {
  std::vector<const PlainNode*> pending{&root};
  while (!pending.empty()) {
    const PlainNode* node = pending.back();
    pending.pop_back();
    if (qv::text::EqualsNoCase(node->name, name)) return node;
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.push_back(it->get());
  }
  return nullptr;
}

// Ours and the plain tree's walk at every size alternate within one run:
// "us_per_node_<size>" and "growth" are ours, "baseline_us_per_node_<size>"
// and "baseline_growth" the plain tree's.
void BM_FindByName(benchmark::State& state) {
  const std::size_t sizes = kSizes.size();
  std::vector<std::unique_ptr<Loaded>> loaded;
  std::vector<CComPtr<ICustomizationList2>> lists;
  std::vector<std::unique_ptr<PlainNode>> plain;
  for (std::size_t i = 0; i < sizes; ++i) {
    loaded.push_back(std::make_unique<Loaded>());
    loaded.back()->lists().LoadFromSection(Texts()[i]);
    lists.push_back(BigList(loaded.back()->lists()));
    plain.push_back(PlainTree(static_cast<long>(kSizes[i])));
  }
  qv::bench::Alternation cases(2 * sizes);
  const auto run = [&](std::size_t c) {
    const std::size_t i = c % sizes;
    // The last node of the last chain: the whole tree comes before it.
    const long nodes = static_cast<long>(kSizes[i]);
    const std::u16string last = Name(nodes / kDepth * kDepth + 1);
    if (c >= sizes) {
      if (!FindPlain(*plain[i], last)) throw std::runtime_error("not found");
      return;
    }
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_BSTR;
    key.bstrVal = SysAllocString(last.c_str());
    CComPtr<IDispatch> node;
    const HRESULT found = lists[i]->Find(key, &node);
    VariantClear(&key);
    if (found != S_OK) throw std::runtime_error("not found");
  };
  try {
    for (auto _ : state) state.SetIterationTime(cases.Round(run));
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  for (std::size_t i = 0; i < sizes; ++i) {
    const std::string size = std::to_string(static_cast<long long>(kSizes[i]));
    state.counters["us_per_node_" + size] = cases.Median(i) / kSizes[i] * 1e6;
    state.counters["baseline_us_per_node_" + size] = cases.Median(sizes + i) / kSizes[i] * 1e6;
  }
  state.counters["growth"] = cases.UnitRatio(sizes - 1, kSizes.back(), 0, kSizes.front());
  state.counters["baseline_growth"] = cases.UnitRatio(2 * sizes - 1, kSizes.back(), sizes, kSizes.front());
}

void BM_CommitList(benchmark::State& state) {
  std::unique_ptr<Loaded> loaded;
  CBstr after;
  // The list loaded and every node reordered, and a new node at the end
  // of each chain, untimed; the commit's two steps timed.
  const auto prepare = [&](std::size_t i) {
    loaded = std::make_unique<Loaded>();
    loaded->lists().LoadFromSection(Texts()[i]);
    const auto list = BigList(loaded->lists());
    CFrec diff;
    long newId = 1000000;
    for (long id = 2; id <= static_cast<long>(kSizes[i]) + 1; ++id) {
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
    after = answer.WriteText();
  };
  qv::bench::AlternateSizes(state, kSizes, "node", prepare, [&](std::size_t) {
    CBstr changes;
    loaded->lists().GetChanges(changes);
    benchmark::DoNotOptimize(changes.View().size());
    if (loaded->lists().AfterListsCommit(after) != S_OK) throw std::runtime_error("after commit failed");
  });
}

// The three sizes alternate within one run of each case; "growth" is the
// cost per node at 50,000 over that at 12,500. Finding by name alternates
// with the same walk over a plain tree of the same shape.
BENCHMARK(BM_LoadList)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindByName)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommitList)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
