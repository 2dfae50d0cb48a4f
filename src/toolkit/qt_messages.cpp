#include "toolkit/details/qt_messages.h"

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "log/log.h"
#include "toolkit/details/problem_report.h"

namespace sunmere::toolkit {
namespace {

// Messages that tell of nothing the program does wrong or anyone could change in it.
constexpr std::array<std::string_view, 2> kHarmlessStarts = {
    // Qt makes a runtime folder of its own (as under su or a bare ssh session); the program keeps
    // nothing there, and a Wayland display that depends on it was checked before Qt started.
    "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to ",
    // The offscreen platform (tests, headless runs) has no window manager to pass size hints to.
    "This plugin does not support propagateSizeHints()",
};

bool isHarmless(std::string_view message) {
  return std::any_of(kHarmlessStarts.begin(), kHarmlessStarts.end(),
                     [&](std::string_view start) { return message.starts_with(start); });
}

std::string reasonFor(QtMsgType type, const char* category) {
  std::string reason = type == QtDebugMsg     ? "Qt debug message"
                       : type == QtInfoMsg    ? "Qt information"
                       : type == QtWarningMsg ? "Qt warning"
                                              : "Qt critical error";
  // Plain qWarning() and the like come in Qt's "default" category, which says nothing.
  if (category && std::strcmp(category, "default") != 0) reason += std::string(" (") + category + ")";
  return reason + ":";
}

void logQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  std::string text = message.toStdString();
  if (type == QtFatalMsg) log::fatalAt(__FILE__, __LINE__, "window creation error: " + text);
  if (isHarmless(text)) return;
  // Qt names the place only in builds that keep it; else the report comes from here.
  if (context.file) reportProblemAt(context.file, context.line, reasonFor(type, context.category), text);
  else SM_REPORT_PROBLEM(reasonFor(type, context.category), text);
}

}  // namespace

void routeQtMessagesToLog() { qInstallMessageHandler(logQtMessage); }

}  // namespace sunmere::toolkit
