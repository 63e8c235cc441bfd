// Reads arbitrary UTF-16 text (little-endian units) two ways: as a
// grouping text a script hands the manager, and as a grouped list answer
// whose group records the manager's groups read. The first byte picks the
// number of grouping columns of the answer (0 reads the text as a grouping
// text). Checks that a grouping text that reads has consecutive orders and
// reads back the same after writing, and that reading an answer always
// ends with groups whose counts add up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/framework/grouping/grouping_levels.h"
#include "client/framework/grouping/grouping_manager.h"
#include "platform/automation/variant.h"
#include <memory>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckGroupingText(const CBstr& text) {
  GroupingLevels levels;
  if (ReadGroupingText(text, levels) != S_OK) return;
  std::set<LONG> orders;
  for (const auto& [name, order] : levels) orders.insert(order);
  Check(orders.size() == levels.size());
  LONG expected = 1;
  for (const LONG order : orders) Check(order == expected++);
  GroupingLevels again;
  Check(ReadGroupingText(WriteGroupingText(levels), again) == S_OK);
  Check(again == levels);
}

// A factory whose grouped list is the fuzzed answer.
class AnswerFactory final : public IGroupingFactory {
 public:
  explicit AnswerFactory(std::u16string answer) : answer_(std::move(answer)) {}
  HRESULT NewListInternal(const CBstr&, IUnknown* grouping, IList** list) override {
    CComPtr<IGroupingContext> context;
    Check(grouping->QueryInterface(IidOf<IGroupingContext>(), reinterpret_cast<void**>(&context)) == S_OK);
    CComPtr<IList> items;
    CVariantList::CreateList(&items);
    CFrec reader{CBstr(answer_)};
    LONG next = 1;
    bool more = reader.ReadRecord() == 1;
    for (std::size_t guard = 0; more; ++guard) {
      Check(guard <= answer_.size());  // every turn reads at least one record
      if (reader.Exists(u"ID")) {
        more = reader.ReadRecord() == 1;
        continue;
      }
      IDispatch* item = nullptr;
      Check(context->ReadGroup(reader, columns, &next, &item, &more) == S_OK);
      CheckGroup(item);
      item->Release();
    }
    return items.CopyTo(list);
  }
  HRESULT GetCachedList(const CBstr&, IList** list) override {
    *list = nullptr;
    return S_OK;
  }
  HRESULT RemoveCachedList(const CBstr&) override { return S_OK; }

  std::vector<CBstr> columns;

 private:
  // An upper group's count is its sub-groups' counts added up (held at
  // the largest number).
  static LONG CheckGroup(IDispatch* item) {
    CComPtr<IGroupingItem> group;
    Check(item->QueryInterface(IID_IGroupingItem, reinterpret_cast<void**>(&group)) == S_OK);
    LONG count = -1;
    Check(group->get_ItemCount(&count) == S_OK && count >= 0);
    CComPtr<IList> below;
    Check(group->get_GroupList(&below) == S_OK);
    if (!below) return count;
    LONG n = 0;
    below->get_Count(&n);
    long long sum = 0;
    for (LONG i = 1; i <= n; ++i) {
      VARIANT child;
      VariantInit(&child);
      Check(below->get_Item(i, &child) == S_OK && child.vt == VT_DISPATCH);
      sum += CheckGroup(child.pdispVal);
      VariantClear(&child);
    }
    Check(n >= 1);
    Check(count == (sum > 0x7FFFFFFF ? 0x7FFFFFFF : sum));
    return count;
  }

  std::u16string answer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::size_t levels = data[0] % 4;
  std::u16string text;
  for (std::size_t i = 1; i + 1 < size; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  if (levels == 0) {
    CheckGroupingText(CBstr(text));
    return 0;
  }
  auto factory = std::make_shared<AnswerFactory>(text);
  const char16_t* names[] = {u"A", u"B", u"C"};
  for (std::size_t i = 0; i < levels; ++i) factory->columns.emplace_back(names[i]);
  CComPtr<IDispatch> manager;
  Check(CreateGroupingManager(factory, &manager) == S_OK);
  CComPtr<IGroupingManager> face;
  Check(manager->QueryInterface(IID_IGroupingManager, reinterpret_cast<void**>(&face)) == S_OK);
  Check(face->Refresh() == S_OK);
  return 0;
}
