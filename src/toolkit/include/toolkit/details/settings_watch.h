// Follows the toolkit's own settings files while the application runs.
#pragma once

#include <QObject>
#include <QTimer>
#include <string>

#include "system/file_descriptor.h"

class QSocketNotifier;

namespace sunmere::toolkit {

// GUI thread. Applies the theme again whenever "settings.json" or "theme.json" in the toolkit
// folder changes it (written, replaced, linked, removed); destroying it stops the watching.
class SettingsWatch : public QObject {
 public:
  explicit SettingsWatch(std::string toolkitFolder);
  ~SettingsWatch() override;

 private:
  void readEvents();

  std::string folder_;
  system::FileDescriptor changes_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer settle_;
};

}  // namespace sunmere::toolkit
