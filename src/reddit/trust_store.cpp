#include "reddit/details/trust_store.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "reddit/curl_library.h"
#include "system/bounded_file.h"
#include "system/environment.h"

namespace sunmere::reddit {
namespace {

// The system's whole bundle is about 220 KB.
constexpr size_t kMaxBundleBytes = size_t{16} * 1024 * 1024;

bool isSet(const char* text) { return text && *text; }

// The names a certificate folder is looked up by: eight hex digits, ".", an optional "r" and a
// number.
bool isCertificateEntry(std::string_view name) {
  if (name.size() < 10 || name[8] != '.') return false;
  for (char c : name.substr(0, 8))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  std::string_view number = name.substr(9);
  if (number.starts_with('r')) number.remove_prefix(1);
  if (number.empty()) return false;
  return std::ranges::all_of(number, [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// The folders a link leads through to its end, each link's target taken from where the link is;
// a link's target can change with those folders' times alone.
void addLinkedFolders(std::string path, std::set<std::string>& folders) {
  // As many links as the system itself follows.
  constexpr int kMaxLinks = 40;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return;
    std::string target(static_cast<size_t>(status.st_size) + 1, '\0');
    ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) return;
    target.resize(static_cast<size_t>(length));
    if (!target.starts_with('/')) target.insert(0, path, 0, path.rfind('/') + 1);
    folders.insert(target.substr(0, std::max<size_t>(target.rfind('/'), 1)));
    path = std::move(target);
  }
}

// The folders other than this one that its entries' links lead through. A folder that cannot be
// read is left to the TLS library, which then finds nothing in it.
std::expected<std::set<std::string>, std::string> checkCertificateFolder(const std::string& folder) {
  std::set<std::string> linked;
  DIR* entries = ::opendir(folder.c_str());
  if (!entries) return linked;
  std::expected<std::set<std::string>, std::string> checked;
  // NOLINTNEXTLINE(concurrency-mt-unsafe): unsafe only on a stream that threads share; this one is ours
  while (dirent* entry = ::readdir(entries)) {
    if (!isCertificateEntry(entry->d_name)) continue;
    std::string path = folder + "/" + entry->d_name;
    struct stat status {};
    // Followed, as the TLS library follows the links the folder is made of.
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      checked = std::unexpected(path + ": not a regular file");
      break;
    }
    addLinkedFolders(path, linked);
  }
  ::closedir(entries);
  if (!checked) return checked;
  linked.erase(folder);
  return linked;
}

// What a folder's entries are can change only with the folder's own times (an entry added,
// removed or renamed over), and what its links lead to only with the times of the folders they
// lead through (as the system's lead into another); so a folder found clean is not read again
// until one of these changes: a flow's three requests would otherwise stat its few hundred
// entries three times.
struct FolderStamp {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t modified = 0;  // nanoseconds
  int64_t changed = 0;
  bool operator==(const FolderStamp&) const = default;
};

int64_t nanoseconds(const timespec& time) { return int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; }

std::optional<FolderStamp> stampOf(const std::string& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return std::nullopt;
  return FolderStamp{status.st_dev, status.st_ino, nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

// A change within this long of a folder's last one may carry the same time stamp (file times
// advance in clock ticks), so a folder changed so recently is read each time.
constexpr int64_t kSettledNanoseconds = 1'000'000'000;

bool settled(const FolderStamp& stamp, const timespec& now) {
  return std::max(stamp.modified, stamp.changed) + kSettledNanoseconds < nanoseconds(now);
}

// The folders a clean check depended on, each with its stamp from before the check.
using Stamps = std::map<std::string, FolderStamp>;

bool unchanged(const Stamps& stamps) {
  return std::ranges::all_of(stamps, [](const auto& folder) { return stampOf(folder.first) == folder.second; });
}

std::expected<void, std::string> checkCertificateFolderOnce(const std::string& folder) {
  static std::mutex mutex;
  // Never destroyed: the check may still run on the preloading thread while the process ends.
  static auto& clean = *new std::map<std::string, Stamps>;
  {
    std::lock_guard lock(mutex);
    if (auto found = clean.find(folder); found != clean.end() && unchanged(found->second)) return {};
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Taken before the read, so a change made while it runs is read next time.
  std::optional<FolderStamp> stamp = stampOf(folder);
  auto checked = checkCertificateFolder(folder);
  Stamps stamps;
  bool memorable = checked && stamp && settled(*stamp, now);
  if (memorable) {
    stamps.emplace(folder, *stamp);
    // Stamped after the read, which is safe: a folder changed since `now` is not settled.
    for (const std::string& linked : *checked) {
      std::optional<FolderStamp> linkedStamp = stampOf(linked);
      if (!linkedStamp || !settled(*linkedStamp, now)) {
        memorable = false;
        break;
      }
      stamps.emplace(linked, *linkedStamp);
    }
  }
  std::lock_guard lock(mutex);
  if (memorable) clean.insert_or_assign(folder, std::move(stamps));
  else clean.erase(folder);
  if (!checked) return std::unexpected(checked.error());
  return {};
}

// The folders SSL_CERT_DIR names, ":" between them; the built-in folder is the system's own.
std::expected<void, std::string> checkNamedFolders(std::string_view folders) {
  for (size_t start = 0; start <= folders.size();) {
    size_t end = std::min(folders.find(':', start), folders.size());
    if (end > start) {
      if (auto checked = checkCertificateFolderOnce(std::string(folders.substr(start, end - start))); !checked)
        return std::unexpected("SSL_CERT_DIR: " + checked.error());
    }
    start = end + 1;
  }
  return {};
}

}  // namespace

TrustStore chooseTrustStore(const TrustSources& sources, const std::function<bool(const std::string&)>& isFolder) {
  TrustStore store;
  if (isSet(sources.folderVariable)) store.folder = sources.folderVariable;
  else if (isSet(sources.builtInFolder) && isFolder(sources.builtInFolder)) store.folder = sources.builtInFolder;
  if (isSet(sources.fileVariable)) store.file = sources.fileVariable;
  else if (store.folder.empty() && isSet(sources.builtInFile)) store.file = sources.builtInFile;
  return store;
}

std::expected<TrustStore, std::string> systemTrustStore() {
  const curl_version_info_data* info = curlLibrary().versionInfo(CURLVERSION_NOW);
  std::string fileVariable = system::environmentValue(system::kTrustFileVariable);
  std::string folderVariable = system::environmentValue(system::kTrustFolderVariable);
  TrustSources sources{fileVariable.c_str(), folderVariable.c_str(), info->cainfo, info->capath};
  TrustStore store = chooseTrustStore(sources, [](const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  });
  if (!fileVariable.empty()) {
    auto bundle = system::readRegularFile(store.file, kMaxBundleBytes);
    if (!bundle) return std::unexpected("SSL_CERT_FILE: " + bundle.error().text);
    // Trusting nothing from it must not fall back to trusting the built-in places alone.
    if (bundle->empty()) return std::unexpected("SSL_CERT_FILE: " + store.file + ": holds no certificates");
    store.bundle = std::move(*bundle);
    store.file.clear();
  }
  if (auto checked = checkNamedFolders(folderVariable); !checked) return std::unexpected(checked.error());
  return store;
}

void checkNamedFoldersAhead() { (void)checkNamedFolders(system::environmentValue(system::kTrustFolderVariable)); }

}  // namespace sunmere::reddit
