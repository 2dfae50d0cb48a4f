#include "log/log.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <utility>

#include "log/hex_digits.h"
#include "log/utf8.h"
#include "system/file_descriptor.h"

namespace sunmere::log {
namespace {

std::atomic<HeaderForm> headerForm{HeaderForm::BaseName};
std::mutex writeMutex;
bool fatalLogged = false;  // guarded by writeMutex

std::string_view baseName(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S", &local);
  return buffer;
}

void appendHex(std::string& out, unsigned char byte) {
  out += "\\x";
  out += lowerHexDigit(byte >> 4);
  out += lowerHexDigit(byte);
}

enum class Escaping {
  // Messages carry text from the network: escaped, its control characters can neither start a
  // line that looks like one of ours, drive the terminal nor reorder what is shown, and bytes that
  // are not UTF-8 show.
  LogLine,
  // A double-quoted text with backslash escapes.
  Quoted,
};

std::string_view namedEscape(unsigned char c, Escaping escaping) {
  if (c == '\n') return "\\n";
  if (c == '\r') return "\\r";
  if (escaping == Escaping::LogLine) return {};
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\t': return "\\t";
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\v': return "\\v";
    default: return {};
  }
}

// The code point of the valid sequence of `length` bytes at text[at].
char32_t codePointAt(std::string_view text, size_t at, size_t length) {
  auto code = static_cast<char32_t>(static_cast<unsigned char>(text[at]) & (0x7F >> length));
  for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  return code;
}

// C1 controls, and the marks, embeddings, overrides, isolates and separators that would reorder
// or break what a log reader sees while staying invisible themselves.
bool isInvisibleControl(char32_t code) {
  return (code >= 0x80 && code <= 0x9F) || code == 0x061C || code == 0x200E || code == 0x200F ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

void appendEscaped(std::string& out, std::string_view text, Escaping escaping) {
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      size_t length = validUtf8SequenceLength(text, i);
      char32_t code = length == 0 ? 0 : codePointAt(text, i, length);
      if (length == 0) {
        appendHex(out, c);
        ++i;
      } else if (escaping == Escaping::LogLine && isInvisibleControl(code)) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
        out += escape;
        i += length;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    if (auto named = namedEscape(c, escaping); !named.empty()) out += named;
    else if ((c < 0x20 && c != '\t') || c == 0x7F) appendHex(out, c);
    else out += static_cast<char>(c);
    ++i;
  }
}

bool needsEscaping(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte >= 0x7F;
  });
}

std::string formatLocation(const char* file, int line) {
  std::string_view path = file;
  if (headerForm.load() == HeaderForm::BaseName) path = baseName(path);
  return std::string(path) + ":" + std::to_string(line);
}

std::string formatLine(const char* file, int line, std::string_view message) {
  std::string text = timestamp() + " " + formatLocation(file, line) + ": ";
  text.reserve(text.size() + message.size() + 1);
  // Newlines that end the message are the program's own (an empty line after a summary).
  size_t ownEnd = message.find_last_not_of('\n') + 1;
  std::string_view body = message.substr(0, ownEnd);
  if (needsEscaping(body)) appendEscaped(text, body, Escaping::LogLine);
  else text.append(body);
  text.append(message.substr(ownEnd));
  if (text.back() != '\n') text += '\n';
  return text;
}

// False when a fatal error's text came first: then nothing is written.
bool writeFormatted(const std::string& text, bool fatal) {
  std::lock_guard lock(writeMutex);
  if (fatalLogged) return false;
  fatalLogged = fatal;
  // A log reader that went away is no reason to stop.
  (void)system::writeAll(STDERR_FILENO, text);
  return true;
}

}  // namespace

void setHeaderForm(HeaderForm form) { headerForm.store(form); }

void writeLine(const char* file, int line, std::string_view message) {
  writeFormatted(formatLine(file, line, message), false);
}

namespace {
thread_local FatalNotice::Hook fatalNoticeHook = nullptr;
}  // namespace

FatalNotice::FatalNotice(Hook hook) : previous_(std::exchange(fatalNoticeHook, hook)) {}

FatalNotice::~FatalNotice() { fatalNoticeHook = previous_; }

void fatalAt(const char* file, int line, std::string_view text, std::string_view sentence) {
  // Logged before the notice, which takes time: whatever ends the process meanwhile, the text is
  // there. Another thread's fatal error that came first ends the process as it is.
  if (writeFormatted(formatLine(file, line, text), true))
    if (auto hook = std::exchange(fatalNoticeHook, nullptr)) hook(sentence, text);
  std::_Exit(1);
}

void endProcess(int status) {
  // Held to the end, so that a fatal error's text cannot come between the check and the exit.
  std::lock_guard lock(writeMutex);
  std::_Exit(fatalLogged ? 1 : status);
}

std::string escapedAsLogged(std::string_view text) {
  if (!needsEscaping(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  appendEscaped(out, text, Escaping::LogLine);
  return out;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  appendEscaped(out, text, Escaping::Quoted);
  out += '"';
  return out;
}

}  // namespace sunmere::log
