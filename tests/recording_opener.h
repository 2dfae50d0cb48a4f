// A recording `xdg-open` first on PATH: each launch appends its argument count and arguments.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.h"

class RecordingOpener {
 public:
  RecordingOpener() : oldPath_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    std::filesystem::create_directories(dir_.path() / "bin");
    std::string script = dir_ / "bin/xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" << record() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    setenv("PATH", ((dir_.path() / "bin").string() + ":" + oldPath_).c_str(), 1);
  }
  ~RecordingOpener() { setenv("PATH", oldPath_.c_str(), 1); }

  std::string record() const { return dir_ / "record"; }
  std::string scriptPath() const { return dir_ / "bin/xdg-open"; }
  // Each launch as its argument list.
  std::vector<std::vector<std::string>> launches() const {
    std::vector<std::vector<std::string>> all;
    std::ifstream in(record());
    for (std::string count; std::getline(in, count);) {
      std::vector<std::string> arguments(static_cast<size_t>(std::stoi(count)));
      for (auto& argument : arguments) std::getline(in, argument);
      all.push_back(arguments);
    }
    return all;
  }

 private:
  TempDir dir_;
  std::string oldPath_;
};

// Children of this process that have ended but were never waited for.
inline int countZombieChildren() {
  int zombies = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid() && state == 'Z')
      ++zombies;
  }
  return zombies;
}
