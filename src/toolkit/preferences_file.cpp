#include "toolkit/details/preferences_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

#include "json/first_value.h"
#include "json/writer.h"
#include "log/utf8.h"
#include "system/file_descriptor.h"
#include "system/system_error.h"

namespace sunmere::toolkit {
namespace {

void appendValue(std::string& out, const PreferenceValue& value) {
  std::visit(
      [&](const auto& held) {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, std::string>) json::appendString(out, held);
        else if constexpr (std::is_same_v<T, double>) json::appendNumber(out, held);
        else if constexpr (std::is_same_v<T, int64_t>) out += std::to_string(held);
        else if constexpr (std::is_same_v<T, bool>) out += held ? "true" : "false";
        else out += held.text;
      },
      value);
}

std::expected<PreferenceValue, std::string> readValue(simdjson::dom::element element) {
  switch (element.type()) {
    case simdjson::dom::element_type::STRING: return std::string(std::string_view(element.get_string().value_unsafe()));
    case simdjson::dom::element_type::BOOL: return element.get_bool().value_unsafe();
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64:
    case simdjson::dom::element_type::DOUBLE: {
      double number = 0;
      if (auto error = element.get_double().get(number)) return std::unexpected(simdjson::error_message(error));
      return number;
    }
    default: {
      // Written back by the same writer as everything else, so nested text and numbers
      // take the file's one form.
      std::string text;
      json::appendValue(text, element);
      return RawJson{std::move(text)};
    }
  }
}

// A hand-edited file with one bad byte in one value keeps all its keys: the byte reads as U+FFFD.
std::string withInvalidUtf8Replaced(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t length = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : log::validUtf8SequenceLength(text, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

// Every number reads as floating point, but the JSON reader takes integer tokens as integers:
// past 64 bits they would stop it, and "-0" would lose its sign. Those get a ".0".
std::string withIntegersAsFloats(const std::string& text) {
  std::string out;
  bool inString = false;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (inString) {
      out += c;
      if (c == '\\' && i + 1 < text.size()) out += text[++i];
      else if (c == '"') inString = false;
      ++i;
      continue;
    }
    if (c == '"') inString = true;
    if (c != '-' && !std::isdigit(static_cast<unsigned char>(c))) {
      out += c;
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < text.size() && std::strchr("0123456789.eE+-", text[end])) ++end;
    std::string_view number(text.data() + i, end - i);
    out += number;
    auto digits =
        std::count_if(number.begin(), number.end(), [](char d) { return std::isdigit(static_cast<unsigned char>(d)); });
    if (number.find_first_of(".eE") == std::string_view::npos && (digits > 18 || number == "-0")) out += ".0";
    i = end;
  }
  return out;
}

// Numbers this process's temporary files; one not yet given out cannot be one of its own.
std::atomic<unsigned> temporaryCounter{0};

std::string fileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that a write replaces: past any symbolic links, so that a link stays a link.
std::expected<std::string, std::string> linkTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    std::string target(PATH_MAX, '\0');
    ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length < 0) return std::unexpected(system::failedCall("readlink " + current));
    target.resize(static_cast<size_t>(length));
    if (target.starts_with('/')) current = std::move(target);
    else current = directoryOf(current).append("/").append(target);
  }
  return std::unexpected(system::failedCall("open " + path, ELOOP));
}

// The resolved target's folder, held open so that every later check and rename names the same
// folder, and the target's own name in it.
struct Placement {
  std::string path;
  system::FileDescriptor folder;
  std::string name;

  // The path of another name in the target's folder, as failure texts and the log write it.
  std::string pathBeside(const std::string& other) const { return directoryOf(path) + "/" + other; }
};

std::expected<Placement, std::string> placeTarget(const std::string& link) {
  auto path = linkTarget(link);
  if (!path) return std::unexpected(path.error());
  std::string folder = directoryOf(*path);
  system::FileDescriptor opened(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!opened) return std::unexpected(system::failedCall("open " + folder));
  return Placement{*path, std::move(opened), fileNameOf(*path)};
}

// What the name holds now, not following a link: nothing (nullopt) or a regular file. Anything
// else (a device, FIFO, socket, folder or a link put there since) is not the store's to replace.
std::expected<std::optional<struct stat>, std::string> ownFileStatus(const Placement& target) {
  struct stat status {};
  if (::fstatat(target.folder.get(), target.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(system::failedCall("stat " + target.path));
  }
  if (!S_ISREG(status.st_mode)) return std::unexpected(target.path + ": not a regular file");
  return status;
}

}  // namespace

std::string formatPreferences(const std::map<std::string, PreferenceValue>& values) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : values) {
    if (!first) out += ',';
    first = false;
    json::appendString(out, key);
    out += ':';
    appendValue(out, value);
  }
  return out + "}\n";
}

std::expected<std::map<std::string, PreferenceValue>, std::string> parsePreferences(const std::string& text) {
  auto document = json::parseFirstValue(json::threadParser(), withIntegersAsFloats(withInvalidUtf8Replaced(text)));
  if (!document) return std::unexpected(document.error());
  simdjson::dom::object object;
  if (document->get_object().get(object)) return std::unexpected("the file does not hold a JSON object");
  std::map<std::string, PreferenceValue> values;
  for (auto field : object) {
    auto value = readValue(field.value);
    if (!value) return std::unexpected(value.error());
    values[std::string(field.key)] = *value;
  }
  return values;
}

std::expected<void, std::string> makeDirectories(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected(system::failedCall("mkdir " + prefix));
    if (slash == std::string::npos) break;
  }
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::unexpected(system::failedCall("mkdir " + path));
  if (!S_ISDIR(status.st_mode)) return std::unexpected(system::failedCall("mkdir " + path, ENOTDIR));
  return {};
}

std::expected<std::string, std::string> keepAside(const std::string& path, const std::string& reason, std::time_t now) {
  // Through a symbolic link the file itself is kept aside, and the link stays for the next write.
  auto target = placeTarget(path);
  if (!target) return std::unexpected(target.error());
  std::tm local{};
  char stamp[32] = "unknown-time";
  if (localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string base = target->name + "." + reason + "-" + stamp;
  int folder = target->folder.get();
  for (int attempt = 1;; ++attempt) {
    std::string kept = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    // Checked at every attempt, right before the rename, on the folder held open.
    auto status = ownFileStatus(*target);
    if (!status) return std::unexpected(status.error());
    // An empty file holds nobody's writing.
    if (!*status || (*status)->st_size == 0) return std::string();
    std::string keptPath = target->pathBeside(kept);
    if (::renameat2(folder, target->name.c_str(), folder, kept.c_str(), RENAME_NOREPLACE) == 0) return keptPath;
    if (errno == ENOENT) return std::string();
    if (errno == EEXIST) continue;
    // A file system without no-replace renames: a hard link also never replaces.
    if (errno == EINVAL && ::linkat(folder, target->name.c_str(), folder, kept.c_str(), 0) == 0) {
      ::unlinkat(folder, target->name.c_str(), 0);
      return keptPath;
    }
    if (errno == EEXIST) continue;
    return std::unexpected(system::failedCall("rename " + target->path));
  }
}

namespace {

void removeStaleTemporaryFilesBeside(const std::string& path) {
  std::string prefix = fileNameOf(path) + ".tmp-";
  DIR* folder = ::opendir(directoryOf(path).c_str());
  if (!folder) return;
  // NOLINTNEXTLINE(concurrency-mt-unsafe): unsafe only on a stream that threads share; this one is ours
  while (dirent* entry = ::readdir(folder)) {
    std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    std::string_view rest = name.substr(prefix.size());
    pid_t pid = 0;
    unsigned number = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (error != std::errc() || end == rest.data() || *end != '-' || pid <= 0) continue;
    auto [numberEnd, numberError] = std::from_chars(end + 1, rest.data() + rest.size(), number);
    if (numberError != std::errc() || numberEnd != rest.data() + rest.size()) continue;
    struct stat status {};
    if (::fstatat(::dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
      continue;
    // A process id comes round again, always so in a container: this process's own id marks a
    // stale file when the number was never given out here.
    bool ended = pid == ::getpid() ? number >= temporaryCounter.load() : ::kill(pid, 0) != 0 && errno == ESRCH;
    if (ended) ::unlinkat(::dirfd(folder), entry->d_name, 0);
  }
  ::closedir(folder);
}

}  // namespace

void removeStaleTemporaryFiles(const std::string& path) {
  removeStaleTemporaryFilesBeside(path);
  // Writes through a symbolic link leave theirs beside its target, when that is the store's:
  // a file or nothing yet.
  auto target = placeTarget(path);
  if (target && target->path != path && ownFileStatus(*target)) removeStaleTemporaryFilesBeside(target->path);
}

namespace {

// Puts the written temporary file under the target's name. A name that holds something is
// exchanged with the temporary one and what came out is looked at: anything but a regular file
// (put there since the last check) is exchanged back, so nothing else is ever removed, even in
// the moment between a check and a rename. Where the file system cannot exchange, the name is
// checked once more right before a plain rename, which leaves that moment open.
std::expected<void, std::string> moveIntoPlace(const Placement& target, const std::string& temporary) {
  int folder = target.folder.get();
  const char* name = target.name.c_str();
  // What the temporary name holds: the file written or, after a race, another regular file; only
  // such a file is removed.
  auto removeTemporary = [&] {
    struct stat status {};
    if (::fstatat(folder, temporary.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
      ::unlinkat(folder, temporary.c_str(), 0);
  };
  auto failed = [&](const std::string& operation) {
    std::string failure = system::failedCall(operation);
    removeTemporary();
    return std::unexpected(failure);
  };
  // What the exchange brought out under the temporary name: a regular file is removed, anything
  // else goes back.
  auto settleExchange = [&]() -> std::expected<void, std::string> {
    struct stat out {};
    if (::fstatat(folder, temporary.c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0) return {};  // gone meanwhile
    if (S_ISREG(out.st_mode)) {
      removeTemporary();
      return {};
    }
    // Back, by exchange or, where the name was emptied meanwhile, by a rename that replaces nothing.
    if (::renameat2(folder, temporary.c_str(), folder, name, RENAME_EXCHANGE) != 0)
      ::renameat2(folder, temporary.c_str(), folder, name, RENAME_NOREPLACE);
    removeTemporary();
    return std::unexpected(target.path + ": not a regular file");
  };
  // A name filled or emptied between the two calls is tried again, a few times.
  constexpr int kAttempts = 8;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (::renameat2(folder, temporary.c_str(), folder, name, RENAME_NOREPLACE) == 0) return {};
    if (errno == EINVAL) break;
    if (errno != EEXIST) return failed("rename " + target.path);
    if (::renameat2(folder, temporary.c_str(), folder, name, RENAME_EXCHANGE) == 0) return settleExchange();
    if (errno == EINVAL) break;
    if (errno != ENOENT || attempt + 1 == kAttempts) return failed("rename " + target.path);
  }
  if (auto now = ownFileStatus(target); !now) {
    removeTemporary();
    return std::unexpected(now.error());
  }
  if (::renameat(folder, temporary.c_str(), folder, name) != 0) return failed("rename " + target.path);
  return {};
}

}  // namespace

namespace {

std::function<void()> beforePlacing;

}  // namespace

void setBeforePlacing(std::function<void()> step) { beforePlacing = std::move(step); }

std::expected<void, std::string> replaceFile(const std::string& path, const std::string& text) {
  auto target = placeTarget(path);
  if (!target) return std::unexpected(target.error());
  auto existing = ownFileStatus(*target);
  if (!existing) return std::unexpected(existing.error());
  int folder = target->folder.get();
  std::string temporary;
  system::FileDescriptor file;
  // A name still taken (left by an earlier process with the same id) gives way to the next one.
  for (int attempt = 0; attempt < 100 && !file; ++attempt) {
    temporary =
        target->name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(temporaryCounter.fetch_add(1));
    file.reset(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file && errno != EEXIST) break;
  }
  std::string temporaryPath = target->pathBeside(temporary);
  if (!file) return std::unexpected(system::failedCall("open " + temporaryPath));
  // Any failure from here on leaves no temporary file behind.
  auto removeTemporary = [&] {
    file.close();
    ::unlinkat(folder, temporary.c_str(), 0);
  };
  auto fail = [&](const std::string& operation) {
    std::string failure = system::failedCall(operation);
    removeTemporary();
    return std::unexpected(failure);
  };
  if (*existing && ::fchmod(file.get(), (*existing)->st_mode & 07777) != 0) return fail("chmod " + temporaryPath);
  if (!system::writeAll(file.get(), text)) return fail("write " + temporaryPath);
  // The text is on disk before the name can lead to it, so a crash leaves the old file or the
  // new one, never a broken one. The folder is not synced (a second journal commit, up to 2 ms
  // of the flow): after a crash the old file may be back, for a paging cursor a page read again.
  if (::fdatasync(file.get()) != 0) return fail("sync " + temporaryPath);
  if (!file.close()) return fail("close " + temporaryPath);
  if (beforePlacing) beforePlacing();
  return moveIntoPlace(*target, temporary);
}

}  // namespace sunmere::toolkit
