#include "toolkit/failure_notice.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace sunmere::toolkit {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kNoticeTimeout{500};
constexpr qsizetype kMaxBodyLength = 300;
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr unsigned char kCriticalUrgency = 2;

QString shortened(const QString& text) {
  if (text.size() <= kMaxBodyLength) return text;
  qsizetype cut = kMaxBodyLength - 1;
  if (text[cut - 1].isHighSurrogate()) --cut;
  return text.left(cut) + QChar(0x2026);
}

int millisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(left, 1));
}

void sendNotice(const QString& icon, const QString& summary, const QString& body, Clock::time_point deadline) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // A server that reads markup in the body would take an error's "<" or "&" for markup.
  QDBusMessage capabilities = bus.call(QDBusMessage::createMethodCall(kService, kPath, kInterface, "GetCapabilities"),
                                       QDBus::Block, millisecondsLeft(deadline));
  if (capabilities.type() != QDBusMessage::ReplyMessage) return;
  bool markup = capabilities.arguments().value(0).toStringList().contains("body-markup");
  QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
  QVariantMap hints{{"urgency", QVariant::fromValue(kCriticalUrgency)}, {"desktop-entry", icon}};
  notify << QString("Sunmere") << 0u << icon << summary << (markup ? body.toHtmlEscaped() : body) << QStringList()
         << hints << -1;
  bus.call(notify, QDBus::Block, millisecondsLeft(deadline));
}

}  // namespace

void notifyFailure(const std::string& summary, const std::string& text) {
  auto deadline = Clock::now() + kNoticeTimeout;
  // The application's identifier names its icon and its launcher entry.
  auto sent = std::make_shared<std::promise<void>>();
  std::future<void> done = sent->get_future();
  // Connecting to the bus may itself hang (a bus that does not answer); the wait below is bounded
  // either way, and the thread is left behind when it is not done.
  std::thread([sent, deadline, icon = QCoreApplication::applicationName(), summary = QString::fromStdString(summary),
               body = shortened(QString::fromStdString(text))] {
    sendNotice(icon, summary, body, deadline);
    sent->set_value();
  }).detach();
  done.wait_until(deadline);
}

}  // namespace sunmere::toolkit
