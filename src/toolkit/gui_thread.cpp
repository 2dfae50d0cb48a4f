/*
 * Passes work to the thread of the application object, which must exist before either function is
 * called.
 */
#include "toolkit/details/gui_thread.h"

#include <QCoreApplication>
#include <QThread>

namespace sunmere::toolkit {

namespace {

bool isGuiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

}  // namespace

void postToGui(std::function<void()> work) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

void runOnGui(const std::function<void()>& work) {
  // A blocking queued call to the caller's own thread would deadlock.
  if (isGuiThread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::BlockingQueuedConnection);
}

}  // namespace sunmere::toolkit
