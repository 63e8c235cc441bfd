#pragma once
// Kinds and buttons of message dialogs.
#include <QString>
#include <initializer_list>
#include <vector>

namespace qv::ui {

enum class TMsgDlgType { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };

enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };

// The buttons of a dialog, shown in the order of TMsgDlgBtn whatever the
// order given.
using TMsgDlgButtons = std::vector<TMsgDlgBtn>;

// The icon of a type: its index in the dialogs' icon list, or -1 (custom).
int DialogIconIndex(TMsgDlgType type);

// "Warning", "Error", "Information", "Confirm"; empty for custom, whose
// caption is the application's title.
QString DialogTypeCaption(TMsgDlgType type);

}  // namespace qv::ui
