// The toolkit's problem reports: up to three log lines (reason, cause, reporting place).
#pragma once

#include <string_view>

namespace sunmere::toolkit {

inline constexpr std::string_view kErrorPrefix = "Deskkit error:";

void reportProblemAt(const char* file, int line, std::string_view reason, std::string_view cause);

}  // namespace sunmere::toolkit

#define SM_REPORT_PROBLEM(reason, cause) ::sunmere::toolkit::reportProblemAt(__FILE__, __LINE__, (reason), (cause))
