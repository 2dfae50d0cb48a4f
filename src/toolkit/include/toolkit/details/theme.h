// Light or dark, as the toolkit's per-user settings choose; dark by default.
#pragma once

#include <map>
#include <string>

namespace sunmere::toolkit {

enum class Theme { Dark, Light };

// The toolkit folder's files that choose the theme: the variant, and colours over it.
inline constexpr const char* kThemeSettingsFile = "settings.json";
inline constexpr const char* kThemeColoursFile = "theme.json";

struct ThemeSettings {
  Theme variant = Theme::Dark;
  std::map<std::string, std::string> colours;  // role -> colour name, over the variant's own
  bool operator==(const ThemeSettings&) const = default;
};

// Reads the toolkit folder's "settings.json" ({"theme": "light"} or {"theme": "dark"}) and, when
// present, "theme.json" (colours by role: "window", "text", "base", "button", "link",
// "highlight", e.g. {"link": "#ffaa00"}). A file that cannot be read is reported and counts as
// absent.
ThemeSettings readThemeSettings(const std::string& toolkitFolder);
// GUI thread, after the application exists; open windows follow. The settings applied last
// are not applied again.
void applyTheme(const ThemeSettings& settings);

}  // namespace sunmere::toolkit
