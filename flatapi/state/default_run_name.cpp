/*
 * Builds the default run name from a single reading of the local clock, so all five numbers belong
 * to the same moment.
 */
#include "flatapi/state/default_run_name.h"

#include "platform/system/local_time.h"
#include "shared/text/translate.h"

namespace qv::flatapi {

std::string DefaultRunName() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return qv::shared::Translate("Run ") + std::to_string(now.wMonth) + "-" + std::to_string(now.wDay) + " " +
         std::to_string(now.wHour) + "-" + std::to_string(now.wMinute) + "-" + std::to_string(now.wSecond);
}

}  // namespace qv::flatapi
