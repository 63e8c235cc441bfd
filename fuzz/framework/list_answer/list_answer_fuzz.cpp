// Reads arbitrary UTF-8 as a filter text and the server's answer to the
// list request a factory built for it (the two split at the first blank
// line). The list either fails or has one in-filter flag per key, and a
// grouped request leaves its groups in the list cache.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "client/framework/types/object_type_manager.h"
#include "platform/text/utf.h"
#include "tests/client/framework/factory/factory_fixture.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Reads a group as its first record alone.
class FirstRecordGroups final : public IGroupingItemReader {
 public:
  HRESULT ReadGroup(CFrec& answer, const std::map<LONG, CBstr>&, IDispatch** item, bool& more) override {
    CComPtr<IList> made;
    const HRESULT hr = CVariantList::CreateList(&made);
    if (FAILED(hr)) return hr;
    *item = static_cast<IDispatch*>(made.Detach());
    more = answer.ReadRecord() == 1;
    return S_OK;
  }
};

struct Bound {
  Bound() {
    customization->rows = qv::testing::BugFieldRows();
    session.maker->customization = customization;
    session.link.Context()->projectUser = u"ann";
    SetObjectTypeTable(&CObjectTypeManager::Instance());
    factory.InitializeFactory(2, qv::testing::Key(-1), false, session.link);
  }
  qv::testing::FieldsSession session;
  std::shared_ptr<qv::testing::FactoryCustomization> customization =
      std::make_shared<qv::testing::FactoryCustomization>();
  qv::testing::TableFactory factory{2, u"BUG"};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Bound* bound = new Bound();
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (!qv::text::IsValidUtf8(input)) return 0;
  const std::u16string text = qv::text::Utf8ToUtf16(input);
  const std::size_t split = text.find(u"\n\n");
  const std::u16string filter = split == std::u16string::npos ? std::u16string() : text.substr(0, split);
  const std::u16string answer = split == std::u16string::npos ? text : text.substr(split + 2);

  qv::testing::TableFactory& factory = bound->factory;
  factory.answers.clear();
  factory.answers.push_back(answer);
  FirstRecordGroups groups;
  FetchListParams params{CBstr(filter), factory.GetDefaultFieldsText()};
  params.grouping = &groups;
  const HRESULT hr = factory.FetchList(params);
  Check(params.keys.size() == params.inFilter.size());
  if (SUCCEEDED(hr)) {
    for (const VARIANT& key : params.keys) Check(key.vt == VT_I4);
  }
  bound->session.project->ClearCaches(bound->session.link.LinkId(), u"BUG", 2 | 4);
  return 0;
}
