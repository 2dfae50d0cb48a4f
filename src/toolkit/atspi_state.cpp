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

// An object event of `widget` as AT-SPI lays it out: its kind ("busy"), a number and a value,
// the object itself where none is given.
void sendObjectEvent(QWidget* widget, const QString& event, const QString& kind, int detail,
                     const QVariant& value = {}) {
  if (!QAccessible::isActive()) return;
  // The event must come from the connection that owns the object, or no reader can find it.
  QDBusConnection bus(QString::fromLatin1(kBridgeConnection));
  if (!bus.isConnected()) return;
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  if (!accessible) return;
  QString path = kObjectPathPrefix + QString::number(QAccessible::uniqueId(accessible));
  QDBusMessage message = QDBusMessage::createSignal(path, kObjectEvents, event);
  QVariant carried = value.isValid() ? value : QVariant::fromValue(objectReference(bus, path));
  message << kind << detail << 0 << QVariant::fromValue(QDBusVariant(carried))
          << QVariant::fromValue(objectReference(bus, kApplicationPath));
  bus.send(message);
}

}  // namespace

void announceBusyState(QWidget* widget, bool busy) { sendObjectEvent(widget, "StateChanged", "busy", busy ? 1 : 0); }

void announceDescription(QWidget* widget, const QString& description) {
  sendObjectEvent(widget, "PropertyChange", "accessible-description", 0, description);
}

}  // namespace sunmere::toolkit
