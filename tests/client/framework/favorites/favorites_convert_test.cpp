// The favorite factory's filter conversion through a stand-in of the
// favorites conversion component, registered for the test's life.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "client/framework/favorites/favorite_conversion.h"
#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "platform/com/dispatch_driver.h"
#include "tests/client/framework/favorites/favorites_fixture.h"
#include "tests/client/support/registered_class.h"
#include "tests/client/support/scripted_object.h"

namespace qv::testing {
namespace {

// The component: records what it was handed and answers as told.
class Conversion final : public CountedObject<IFavoritesConversion> {
 public:
  Conversion(HRESULT answer, std::u16string text, std::atomic<int>& alive)
      : answer_(answer), text_(std::move(text)), alive_(alive) {
    ++alive_;
  }
  ~Conversion() override { --alive_; }

  HRESULT Convert(IQvConnection* connection, BSTR filterXml, BSTR* filterText) override {
    handedConnection = connection != nullptr;
    handedXml = std::u16string(qv::BstrView(filterXml));
    if (!filterText) return E_POINTER;
    *filterText = qv::AllocBstr(text_);
    return answer_;
  }

  static inline bool handedConnection = false;
  static inline std::u16string handedXml;

 private:
  const HRESULT answer_;
  const std::u16string text_;
  std::atomic<int>& alive_;
};

// The component's class object for the life of the registration; it counts
// the components alive.
class ConversionClass final : public RegisteredClass {
 public:
  ConversionClass(HRESULT answer, std::u16string text)
      : RegisteredClass(kFavoritesConversionClsid, [this, answer, text](IUnknown*, REFIID iid, void** ppv) {
          auto* made = new Conversion(answer, text, alive);
          made->AddRef();
          const HRESULT hr = made->QueryInterface(iid, ppv);
          made->Release();
          return hr;
        }) {}

  std::atomic<int> alive{0};
};

using FavoritesConvert = FavoritesAtTheGateway;

TEST_F(FavoritesConvert, TheComponentTurnsTheXmlIntoAFilterText) {
  const CComPtr<IFavoriteFactory2> factory = Favorites();
  ASSERT_TRUE(factory);
  ConversionClass component(S_OK, u"[Filter]{TableName:BUG,ColumnName:BG_STATUS,LogicFilter:Open}");
  const std::u16string xml = u"<Filter><Status>Open</Status></Filter>";
  BSTR in = qv::AllocBstr(xml);
  BSTR out = nullptr;
  ASSERT_EQ(factory->Convert(in, &out), S_OK);
  SysFreeString(in);
  EXPECT_EQ(std::u16string(qv::BstrView(out)), u"[Filter]{TableName:BUG,ColumnName:BG_STATUS,LogicFilter:Open}");
  SysFreeString(out);
  EXPECT_TRUE(Conversion::handedConnection);
  EXPECT_EQ(Conversion::handedXml, xml);
  // Nothing is kept once the call returns.
  EXPECT_EQ(component.alive.load(), 0);
  EXPECT_EQ(factory->Convert(nullptr, nullptr), E_POINTER);

  // Late-bound, Convert is a member of the factory's own face.
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(factory->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Convert")};
  DISPID id = -1;
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 9);
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  argument.bstrVal = qv::AllocBstr(xml);
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(qv::com::CallMethod(dispatch.get(), u"Convert", std::span<const VARIANT>(&argument, 1), &result), S_OK);
  EXPECT_EQ(CBstr(result).Str(), u"[Filter]{TableName:BUG,ColumnName:BG_STATUS,LogicFilter:Open}");
  VariantClear(&result);
  VariantClear(&argument);
}

TEST_F(FavoritesConvert, AFailedConversionIsTheCallersFailureAndLeavesNoText) {
  const CComPtr<IFavoriteFactory2> factory = Favorites();
  ASSERT_TRUE(factory);
  {
    ConversionClass component(E_INVALIDARG, u"half a filter");
    BSTR out = qv::AllocBstr(u"stale");
    SysFreeString(out);
    out = nullptr;
    EXPECT_EQ(factory->Convert(nullptr, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(component.alive.load(), 0);
  }
  // Without the component nothing is called and its creation's error is
  // the answer.
  BSTR out = nullptr;
  EXPECT_EQ(factory->Convert(nullptr, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace qv::testing
