/*
 * Helpers that form code calls for silent aborts, debugger output, help file prefixes, keyboard
 * focus and looking up properties by form name. The property part works in layers:
 * FindPublishedProperty translates a form name to a Qt one, PropertyNamed searches the meta-object
 * for it, and the two functions after it build on that result. Nothing here keeps state between
 * calls.
 */
#include "shared/ui/form/utilities.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QWidget>

#include "platform/system/debug_output.h"

namespace qv::ui {
namespace {

// Folds only A to Z, so "hint" equals "HINT", while bytes outside that range must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Walks the meta-object's properties by index, inherited ones included, because Qt's own lookup by
// name is case-sensitive.
std::optional<QMetaProperty> PropertyNamed(const QObject& control, std::string_view name) {
  const QMetaObject* meta = control.metaObject();
  for (int i = 0; i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    if (SameName(property.name(), name)) return property;
  }
  return std::nullopt;
}

bool ShowsTextAsCaption(const QObject& control) {
  return qobject_cast<const QLabel*>(&control) != nullptr || qobject_cast<const QAbstractButton*>(&control) != nullptr;
}

}  // namespace

void AbortFillRequiredFields() { throw EAbortFillRequiredFields(); }

void DebugOut(std::string_view text) {
  const std::string line = "[NB] " + std::string(text) + "\r\n";
  OutputDebugStringA(line.c_str());
}

void DebugOutFmt(std::string_view format, std::initializer_list<shared::FormatArg> args) {
  DebugOut(shared::FormatText(format, args));
}

// The ranges are tested in order and the first match wins: 7999 gives "u", 8000 gives "a", 10005
// gives "tg", 10011 gives "a" again and 100000 gives "flc". Zero and negative contexts also give
// "u".
std::string HelpFilePrefix(int help_context) {
  if (help_context <= 7999) return "u";
  if (help_context >= 100000 && help_context <= 110000) return "flc";
  if (help_context >= 10000 && help_context <= 10010) return std::string(kToolGuideHelpPrefix);
  return "a";
}

QWidget* FocusedControl() {
  if (QWidget* focused = QApplication::focusWidget()) return focused;
  if (QWidget* active = QApplication::activeWindow()) return active->focusWidget();
  return nullptr;
}

std::optional<QMetaProperty> FindPublishedProperty(const QObject& control, std::string_view name) {
  if (SameName(name, "Hint")) return PropertyNamed(control, "toolTip");
  if (SameName(name, "Caption")) {
    // Labels and buttons keep their words in Qt's "text", so they answer to "Caption" here and are
    // refused under "Text" below; a caller trying both names never sees the same string twice.
    if (ShowsTextAsCaption(control)) return PropertyNamed(control, "text");
    if (auto title = PropertyNamed(control, "title")) return title;
    const auto* widget = qobject_cast<const QWidget*>(&control);
    if (widget != nullptr && widget->isWindow()) return PropertyNamed(control, "windowTitle");
    return std::nullopt;
  }
  if (SameName(name, "Text")) {
    if (ShowsTextAsCaption(control)) return std::nullopt;
    if (auto text = PropertyNamed(control, "text")) return text;
    return PropertyNamed(control, "plainText");
  }
  return PropertyNamed(control, name);
}

bool HasPublishedProperty(const QObject& control, std::string_view name) {
  return FindPublishedProperty(control, name).has_value();
}

bool GetPublishedFlag(const QObject& control, std::string_view name) {
  const std::optional<QMetaProperty> property = FindPublishedProperty(control, name);
  if (!property) return false;
  // A value that does not convert to a number reads as 0, hence as false.
  const QVariant value = property->read(&control);
  return value.toLongLong() != 0;
}

}  // namespace qv::ui
