#include "client/entities/test_lab/test_instances/purge_announcer.h"

#include "client/core/connection/mail/connection_mail_purge.h"
#include "client/core/factories/table_names.h"

namespace qv::test_lab {
namespace {

constexpr LONG kTestInstanceType = 12;
constexpr LONG kRefresh = 13;

}  // namespace

CBstr IdMapEntry(LONG id) { return CBstr(u"TESTCYCL#") + CBstr(id); }

void AnnounceTestInstanceChanged(CProjectData& data, LONG first, LONG second, LONG third) {
  CBstr named;
  if (second == -1 && third == -1) {
    named = IdMapEntry(first);
  } else {
    named = CBstr(first) + CBstr(u"~") + CBstr(second) + CBstr(u"~") + CBstr(third);
  }
  const CBstr keyText = data.GetNamedValue(named);
  // An instance this client never saw has nothing to refresh.
  if (keyText == CBstr(u"-1")) return;
  data.InvalidateDataCache(CBstr(TSTEST_TABLE), keyText, 0);
  // A non-zero parameter drops the record a list left waiting too.
  LONG event = kRefresh;
  CBstr parameter(u"1");
  data.QuerySubscriber(kTestInstanceType, keyText, event, parameter, nullptr);
}

void InstallTestInstanceAnnouncer() { SetTestInstanceAnnouncer(&AnnounceTestInstanceChanged); }

void UninstallTestInstanceAnnouncer() { SetTestInstanceAnnouncer(nullptr); }

}  // namespace qv::test_lab
