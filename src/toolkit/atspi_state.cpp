#include "toolkit/details/atspi_state.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QWidget>

namespace sunmere::toolkit {
namespace {

// The names Qt's bridge uses: its connection, its objects' paths, the event's interface.
constexpr const char* kBridgeConnection = "a11y";
constexpr const char* kObjectPathPrefix = "/org/a11y/atspi/accessible/";
constexpr const char* kApplicationPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kObjectEvents = "org.a11y.atspi.Event.Object";

// A reference to an accessible object: the owning connection's name and the object's path.
QDBusArgument objectReference(const QDBusConnection& bus, const QString& path) {
  QDBusArgument reference;
  reference.beginStructure();
  reference << bus.baseService() << QDBusObjectPath(path);
  reference.endStructure();
  return reference;
}

}  // namespace

void announceBusyState(QWidget* widget, bool busy) {
  if (!QAccessible::isActive()) return;
  // The event must come from the connection that owns the object, or no reader can find it.
  QDBusConnection bus(QString::fromLatin1(kBridgeConnection));
  if (!bus.isConnected()) return;
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  if (!accessible) return;
  QString path = kObjectPathPrefix + QString::number(QAccessible::uniqueId(accessible));
  QDBusMessage event = QDBusMessage::createSignal(path, kObjectEvents, "StateChanged");
  event << QString("busy") << (busy ? 1 : 0) << 0
        << QVariant::fromValue(QDBusVariant(QVariant::fromValue(objectReference(bus, path))))
        << QVariant::fromValue(objectReference(bus, kApplicationPath));
  bus.send(event);
}

}  // namespace sunmere::toolkit
