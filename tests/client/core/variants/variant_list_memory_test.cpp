// The value list replacing a text while memory runs out: every allocation
// of the call in turn fails, and each time the list either holds the new
// text in the old one's place or is as it was; never a list that lost the
// item. A program of its own, as it replaces the allocation functions.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/values/variant_list.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "tests/client/support/failing_allocations.h"
#include "tests/client/support/list_items.h"

namespace qv::testing {
namespace {

// A text item the test owns.
struct OwnedText {
  explicit OwnedText(std::u16string_view text) {
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = qv::AllocBstr(text);
  }
  ~OwnedText() { VariantClear(&v); }
  OwnedText(const OwnedText&) = delete;
  OwnedText& operator=(const OwnedText&) = delete;
  VARIANT v;
};

TEST(VariantListMemory, AReplacedTextIsInPlaceOrTheListIsAsItWas) {
  const std::vector<std::u16string> before{u"first", u"second", u"third"};
  const std::vector<std::u16string> after{u"first", u"fresh", u"third"};
  const OwnedText fresh(u"fresh");
  int failures = 0;
  for (long failAt = 0; failAt < 100; ++failAt) {
    CComPtr<IList> list;
    ASSERT_EQ(CVariantList::CreateList(&list), S_OK);
    for (const std::u16string& text : before) ASSERT_EQ(list->Add(OwnedText(text).v), S_OK);
    CComPtr<IList2> second;
    ASSERT_EQ(list->QueryInterface(IID_IList2, reinterpret_cast<void**>(&second)), S_OK);

    HRESULT hr = S_OK;
    bool threw = false;
    bool fired = false;
    {
      const FailingAllocationAt failing(failAt);
      try {
        hr = second->put_Item(2, fresh.v);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      fired = failing.Fired();
    }
    const bool replaced = !threw && SUCCEEDED(hr);
    EXPECT_EQ(Texts(list.get()), replaced ? after : before) << "allocation " << failAt;
    if (!fired) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_FALSE(threw);
      break;
    }
    EXPECT_FALSE(replaced) << "allocation " << failAt << " failed unnoticed";
    ++failures;
  }
  // The copy of the text and the setting aside of the old one.
  EXPECT_GE(failures, 2);
}

}  // namespace
}  // namespace qv::testing
