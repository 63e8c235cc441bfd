/*
 * Works out the available export targets, looking in the Windows registry for the automation
 * servers that two of them need.
 */
#include "shared/ui/clipboard/automation_servers.h"

#include <string>

#include "shared/settings/product_settings.h"

namespace qv::ui {

bool IsAutomationServerRegistered(std::u16string_view prog_id) {
  if (prog_id.empty()) return false;
  std::u16string class_id;
  if (!qv::shared::RegReadString(HKEY_CLASSES_ROOT, std::u16string(prog_id) + u"\\CLSID", u"", class_id) ||
      class_id.empty()) {
    return false;
  }
  std::u16string independent;
  if (!qv::shared::RegReadString(HKEY_CLASSES_ROOT, u"CLSID\\" + class_id + u"\\VersionIndependentProgID", u"",
                                 independent)) {
    return false;
  }
  // A versioned name fails here, because its class names the version-independent form, which
  // differs from it. The comparison respects case.
  return independent == prog_id;
}

TExportTargets ComputeExportTargets() {
  TExportTargets targets;
  targets.set(0).set(3).set(4);
  if (IsAutomationServerRegistered(u"Excel.Application")) targets.set(kSpreadsheetTarget);
  if (IsAutomationServerRegistered(u"Word.Application")) targets.set(kWordProcessorTarget);
  return targets;
}

const TExportTargets& ExportTargets() {
  // Computed on the first call and then kept, so a server registered later is seen only after a
  // restart.
  static const TExportTargets targets = ComputeExportTargets();
  return targets;
}

}  // namespace qv::ui
