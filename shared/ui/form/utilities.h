#pragma once
// Small routines of the forms: silent aborts, debugger output, help files,
// the focused control and the properties a control publishes.
#include <QMetaProperty>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "shared/text/exception.h"
#include "shared/text/format.h"
#include "shared/ui/context/application_errors.h"

class QObject;
class QWidget;

namespace qv::ui {


[[noreturn]] void AbortFillRequiredFields();

// "[NB] <text>\r\n" to the debugger output.
void DebugOut(std::string_view text);
void DebugOutFmt(std::string_view format, std::initializer_list<shared::FormatArg> args);

// The prefix of the help file that holds the topic of a help context.
std::string HelpFilePrefix(int help_context);
// The prefix of the tool guide's help file (contexts 10000 to 10010).
inline constexpr std::string_view kToolGuideHelpPrefix = "tg";

// The control with the keyboard focus, else the active window's focus
// control; null when there is neither.
QWidget* FocusedControl();

// The property a control publishes under a form's property name, matched
// without regard to case. The form names of texts map to Qt's:
// "Hint" is the tool tip, "Caption" the text of a label or button, a group's
// title or a window's title, "Text" the text of an edit.
std::optional<QMetaProperty> FindPublishedProperty(const QObject& control, std::string_view name);
bool HasPublishedProperty(const QObject& control, std::string_view name);
// The property's value as a flag (not 0); false when there is no such
// property.
bool GetPublishedFlag(const QObject& control, std::string_view name);

}  // namespace qv::ui
