/*
 * Answers from a single stat call: success gives true at once, ENOENT gives false after blocking
 * the calling thread for missingWait, and other errors give false without waiting.
 */
#include "prefs/is_file_present.h"

#include <sys/stat.h>

#include <cerrno>
#include <thread>

#include "log/log.h"

namespace sunmere::prefs {

bool isFilePresent(const std::string& path, std::chrono::milliseconds missingWait) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    SM_LOG(path + " exists");
    return true;
  }
  if (errno == ENOENT) {
    SM_LOG(path + " does NOT exist, sleep");
    std::this_thread::sleep_for(missingWait);
    return false;
  }
  SM_LOG(path + " MIGHT exist");
  return false;
}

}  // namespace sunmere::prefs
