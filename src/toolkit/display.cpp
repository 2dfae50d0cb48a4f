#include "toolkit/display.h"

#include <xcb/xcb.h>

#include <QString>
#include <QtGlobal>
#include <cstdlib>
#include <string_view>

#include "log/log.h"

namespace sunmere::toolkit {
namespace {

void logQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  std::string text = "Qt: " + message.toStdString();
  if (type == QtFatalMsg) log::fatalAt(__FILE__, __LINE__, "window creation error: " + message.toStdString());
  log::writeLine(__FILE__, __LINE__, text);
}

}  // namespace

void routeQtMessagesToLog() { qInstallMessageHandler(logQtMessage); }

std::optional<std::string> findDisplayProblem() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  std::string_view chosen = platform ? platform : "";
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  bool usesX = chosen.starts_with("xcb") || (chosen.empty() && !(wayland && *wayland));
  if (!usesX) return std::nullopt;
  const char* display = std::getenv("DISPLAY");
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  bool failed = xcb_connection_has_error(connection) != 0;
  xcb_disconnect(connection);
  if (!failed) return std::nullopt;
  return std::string("no usable display: cannot connect to the X server at DISPLAY=") +
         log::quoted(display ? display : "");
}

}  // namespace sunmere::toolkit
