// A scratch folder removed at the end of the test.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TempDir {
 public:
  // mkdtemp writes the chosen name over the X's in place, so it needs a buffer it may change.
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sunmere-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    // A folder whose owner bits a test took away could not be emptied, so they are restored first.
    // Errors are dropped because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  // The name must be relative: an absolute one would replace the scratch folder.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A missing file reads as an empty string, just like an empty one.
inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeText(const std::string& path, const std::string& text) {
  // The stream is a temporary, so the text is flushed and the file closed before this returns. An
  // existing file is rewritten in place and keeps its inode.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}
