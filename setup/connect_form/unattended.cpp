/*
 * Picks the Qt platform for a silent run and decides where its messages go. The platform choice
 * works through an environment variable that Qt reads while the application object is constructed,
 * whereas the routing asks Qt which platform it really loaded.
 */
#include "setup/connect_form/unattended.h"

#include <QGuiApplication>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/system/environment.h"
#include "setup/connect_form/qv_connect.h"
#include "setup/routines/messages.h"

namespace qv::setup {
namespace {

// A variable set to an empty string counts as not set.
bool Named(const char* variable) {
  const std::optional<std::string> value = qv::sys::GetEnv(variable);
  return value && !value->empty();
}

}  // namespace

void ChooseUnattendedPlatform(bool silent) {
  if (!silent || Named("QT_QPA_PLATFORM") || Named("DISPLAY") || Named("WAYLAND_DISPLAY")) return;
  qv::sys::SetEnv("QT_QPA_PLATFORM", std::string("offscreen"));
}

void RouteInstallMessages(bool silent) {
  if (silent && QGuiApplication::platformName() == QLatin1String("offscreen")) {
    WriteMessagesToStandardError();
  } else {
    ShowMessagesInBoxes();
  }
}

void WriteMessagesToStandardError() {
  SetMessageSink([](const std::string& text, MessageKind) { std::fprintf(stderr, "%s\n", text.c_str()); });
}

}  // namespace qv::setup
