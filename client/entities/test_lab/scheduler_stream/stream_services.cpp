#include "client/entities/test_lab/scheduler_stream/stream_services.h"

#include "client/core/text/value_text.h"
#include "client/entities/test_plan/test_configs/config_has_data.h"
#include "platform/automation/oledate.h"
#include "platform/system/local_time.h"

namespace qv::test_lab {
namespace {

// The test configurations answer it themselves: one road from the test to
// its configuration's active data relation, shared with whoever else asks.
class ConfigurationsData final : public ITestConfigData {
 public:
  bool HasData(const CRemApiLinkXPtr& link, const CBstr& configId, const CBstr& testId) override {
    return ::TestConfigHasData(link, StrToLong(configId.View()), StrToLong(testId.View())) == u"YES";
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

std::shared_ptr<ITestConfigData> ObjectModelTestConfigData() { return std::make_shared<ConfigurationsData>(); }

std::shared_ptr<IStreamClocks> ProcessClocks() { return std::make_shared<Clocks>(); }

}  // namespace qv::test_lab
