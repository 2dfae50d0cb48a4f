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

#include "log/log.h"
#include "toolkit/details/notice_details.h"

namespace sunmere::toolkit {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kNoticeTimeout{500};
// Nothing waits for an ordinary notice; its calls are still bounded, so no thread is left for ever.
constexpr std::chrono::milliseconds kProblemNoticeTimeout{5000};
constexpr qsizetype kMaxDetailsLength = 150;
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr unsigned char kNormalUrgency = 1;
constexpr unsigned char kCriticalUrgency = 2;

QString shortened(const QString& text) {
  if (text.size() <= kMaxDetailsLength) return text;
  qsizetype cut = kMaxDetailsLength - 1;
  if (text[cut - 1].isHighSurrogate()) --cut;
  return text.left(cut) + QChar(0x2026);
}

// Only what markup gives a meaning: a quote stays a quote, in case a service knows no other
// entity.
QString escapedMarkup(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (c == u'&') out += u"&amp;";
    else if (c == u'<') out += u"&lt;";
    else if (c == u'>') out += u"&gt;";
    else out += c;
  }
  return out;
}

// What a glance takes in of the details, as the log has it: a server's ESC reaches the notice
// escaped too.
QString shownDetails(std::string_view details) {
  std::string escaped = log::escapedAsLogged(noticeDetails(details));
  return QString::fromUtf8(escaped.data(), static_cast<qsizetype>(escaped.size()));
}

QString joinedBody(const QString& sentence, const QString& details, bool serviceReadsMarkup) {
  QString body = sentence + u'\n' + shortened(details);
  return serviceReadsMarkup ? escapedMarkup(body) : body;
}

int millisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(left, 1));
}

void sendNotice(const QString& icon, const QString& summary, const QString& sentence, const QString& details,
                unsigned char urgency, Clock::time_point deadline) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // A service that reads markup in the body would take an error's "<" or "&" for markup; one that
  // does not shows an escaped text as its source.
  QDBusMessage capabilities = bus.call(QDBusMessage::createMethodCall(kService, kPath, kInterface, "GetCapabilities"),
                                       QDBus::Block, millisecondsLeft(deadline));
  if (capabilities.type() != QDBusMessage::ReplyMessage) return;
  bool markup = capabilities.arguments().value(0).toStringList().contains("body-markup");
  QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
  QVariantMap hints{{"urgency", QVariant::fromValue(urgency)}, {"desktop-entry", icon}};
  notify << QString("Sunmere") << 0u << icon << summary << joinedBody(sentence, details, markup) << QStringList()
         << hints << -1;
  bus.call(notify, QDBus::Block, millisecondsLeft(deadline));
}

// Sends on a thread of its own: connecting to the bus may itself hang (a bus that does not
// answer), and a thread not done by the deadline is left behind. Ready once the notice is sent
// or given up on.
std::future<void> sendInBackground(const std::string& summary, const std::string& sentence, const std::string& details,
                                   unsigned char urgency, Clock::time_point deadline) {
  auto sent = std::make_shared<std::promise<void>>();
  std::future<void> done = sent->get_future();
  // The application's identifier names its icon and its launcher entry.
  std::thread([sent, urgency, deadline, icon = QCoreApplication::applicationName(),
               summary = QString::fromStdString(summary), sentence = QString::fromStdString(sentence),
               details = shownDetails(details)] {
    sendNotice(icon, summary, sentence, details, urgency, deadline);
    sent->set_value();
  }).detach();
  return done;
}

}  // namespace

std::string noticeBody(std::string_view sentence, std::string_view details, bool serviceReadsMarkup) {
  auto fromUtf8 = [](std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  };
  return joinedBody(fromUtf8(sentence), shownDetails(details), serviceReadsMarkup).toStdString();
}

void notifyFailure(const std::string& summary, const std::string& sentence, const std::string& details) {
  auto deadline = Clock::now() + kNoticeTimeout;
  sendInBackground(summary, sentence, details, kCriticalUrgency, deadline).wait_until(deadline);
}

void notifyProblem(const std::string& summary, const std::string& sentence, const std::string& details) {
  (void)sendInBackground(summary, sentence, details, kNormalUrgency, Clock::now() + kProblemNoticeTimeout);
}

}  // namespace sunmere::toolkit
