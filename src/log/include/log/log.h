// Process-wide diagnostic log on standard error.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace sunmere::log {

enum class HeaderForm { FullPath, BaseName };

// The header form applies to every line written after the switch.
void setHeaderForm(HeaderForm form);

// Writes one whole line: "YYYY/MM/DD HH:MM:SS <location>: <message>\n".
void writeLine(const char* file, int line, std::string_view message);

// Logs the text on one line and ends the process with status 1, from any thread,
// without running destructors that other threads may still be using. The text is the log's last
// line: lines that other threads write after it are dropped. The sentence, when given, tells a
// person what the text means; only the notice (below) shows it.
[[noreturn]] void fatalAt(const char* file, int line, std::string_view text, std::string_view sentence = {});

// Ends the process with the status, without running destructors; with status 1 once a fatal
// error's text is logged, whose notice may still be on its way: a quit cannot turn it into success.
[[noreturn]] void endProcess(int status);

// While one lives, a fatal error on the thread that made it calls the hook with its sentence
// (empty when none was given) and its text once the text is logged: what the person should be
// told before the process ends, where no log is seen.
class FatalNotice {
 public:
  using Hook = void (*)(std::string_view sentence, std::string_view text);
  explicit FatalNotice(Hook hook);
  ~FatalNotice();
  FatalNotice(const FatalNotice&) = delete;
  FatalNotice& operator=(const FatalNotice&) = delete;

 private:
  Hook previous_;
};

// Double-quoted with backslash escapes; printable UTF-8 stays as it is.
std::string quoted(std::string_view text);

// The text as a log line writes it: control characters, the marks that reorder or break what is
// shown, and bytes that are not UTF-8 escaped; wherever else a text from the network is shown.
std::string escapedAsLogged(std::string_view text);

inline std::string printed(std::string_view text) { return std::string(text); }
inline std::string printed(const char* text) { return {text}; }
inline std::string printed(const std::string& text) { return text; }
inline std::string printed(bool flag) { return flag ? "true" : "false"; }

template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>)
std::string printed(T value) {
  return std::to_string(value);
}

template <typename T>
std::string printed(const std::vector<T>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ' ';
    out += printed(items[i]);
  }
  out += ']';
  return out;
}

// Texts are appended as they are, without a copy of their own: a log line may hold a whole page.
template <typename Value>
void appendPrinted(std::string& out, const Value& value) {
  if constexpr (std::is_convertible_v<const Value&, std::string_view>) out.append(std::string_view(value));
  else out += printed(value);
}

// One text made for the line is taken as it is, not copied.
inline std::string join(std::string&& text) { return std::move(text); }

// Values joined by single spaces.
template <typename... Values>
std::string join(const Values&... values) {
  std::string out;
  bool first = true;
  ((out += (first ? "" : " "), appendPrinted(out, values), first = false), ...);
  return out;
}

}  // namespace sunmere::log

#define SM_LOG(...) ::sunmere::log::writeLine(__FILE__, __LINE__, ::sunmere::log::join(__VA_ARGS__))
// SM_FATAL(text) or SM_FATAL(text, sentence).
#define SM_FATAL(...) ::sunmere::log::fatalAt(__FILE__, __LINE__, __VA_ARGS__)
