#include "client/entities/test_lab/scheduler_stream/stream_services.h"

#include "client/core/text/value_text.h"
#include "client/entities/test_lab/scheduler_stream/late_calls.h"
#include "platform/automation/oledate.h"
#include "platform/system/local_time.h"

namespace qv::test_lab {
namespace {

using stream::LateCall;
using stream::LateGet;
using stream::Var;

VARIANT Number(LONG value) {
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = value;
  return number;
}

class ObjectModelConfigData final : public ITestConfigData {
 public:
  bool HasData(const CRemApiLinkXPtr& link, const CBstr& configId, const CBstr& testId) override {
    CRemApiLinkXPtr copy = link;
    CComPtr<IDispatch> tests;
    if (FAILED(copy.GetTestFactory(&tests))) return false;
    const VARIANT test[] = {Number(StrToLong(testId.View()))};
    Var item;
    if (FAILED(LateGet(tests.get(), u"Item", &item, test)) || !item.Object()) return false;
    Var configs;
    if (FAILED(LateGet(item.Object(), u"TestConfigFactory", &configs)) || !configs.Object()) return false;
    const VARIANT config[] = {Number(StrToLong(configId.View()))};
    Var configuration;
    if (FAILED(LateGet(configs.Object(), u"Item", &configuration, config)) || !configuration.Object()) return false;
    Var relation;
    if (FAILED(LateCall(configuration.Object(), u"GetActiveDataRelation", {}, &relation))) return false;
    return relation.Object() != nullptr;
  }
};

class Clocks final : public IStreamClocks {
 public:
  HRESULT LocalNow(DATE* now) override {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return SystemTimeToVariantTime(&local, now) ? S_OK : E_FAIL;
  }
  HRESULT ServerNow(const CRemApiLinkXPtr& link, DATE* now) override { return link.GetServerTime(now); }
};

}  // namespace

std::shared_ptr<ITestConfigData> ObjectModelTestConfigData() { return std::make_shared<ObjectModelConfigData>(); }

std::shared_ptr<IStreamClocks> ProcessClocks() { return std::make_shared<Clocks>(); }

}  // namespace qv::test_lab
