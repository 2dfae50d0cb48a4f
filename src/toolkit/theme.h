// Light or dark, as the toolkit's per-user settings choose; dark by default.
#pragma once

#include <string>

namespace sunmere::toolkit {

enum class Theme { Dark, Light };

// Reads "settings.json" in the toolkit folder: {"theme": "light"} or {"theme": "dark"}.
Theme readThemeChoice(const std::string& toolkitFolder);
// GUI thread, after the application exists.
void applyTheme(Theme theme);

}  // namespace sunmere::toolkit
