// The report on the process's own environment, written before the application exists.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace sunmere::shell {

struct ProcessFacts {
  std::function<std::expected<std::string, std::string>()> workingDirectory;
  std::function<std::expected<std::string, std::string>()> executablePath;
};

ProcessFacts realProcessFacts();

// The path of the file that a link in /proc names (/proc/self/exe, /proc/self/fd/N).
std::expected<std::string, std::string> pathBehindLink(const std::string& procLink);

// Ends the process with status 1 when the working directory or the executable is unknown.
void writeStartupReport(const std::vector<std::string>& arguments, const ProcessFacts& facts);

// Slash-separated path helpers with the usual lexical cleaning.
std::string cleanPath(const std::string& path);
std::string directoryOf(const std::string& path);
std::string joinPaths(const std::string& first, const std::string& second);

}  // namespace sunmere::shell
