/*
 * Turns two optional JSON files into a style and palette for the whole application. Reading and
 * applying are separate steps: readThemeSettings gathers the variant and the colour overrides into
 * a ThemeSettings, and applyTheme builds a palette from the variant, lays the overrides on top and
 * installs it. applyTheme remembers what it last applied, so calling it again with equal settings
 * costs nothing.
 */
#include "toolkit/details/theme.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <cerrno>
#include <optional>
#include <vector>

#include "system/bounded_file.h"
#include "toolkit/details/problem_report.h"

namespace sunmere::toolkit {
namespace {

// The one place the toolkit reads a settings file: bounded and never blocking, since it may
// be a FIFO or a device. Absent: nothing, silently.
std::optional<QJsonObject> readSettingsFile(const std::string& path) {
  auto text = system::readRegularFile(path, system::kMaxSettingsFileBytes);
  if (!text) {
    if (text.error().code != ENOENT) SM_REPORT_PROBLEM("Toolkit settings unreadable:", text.error().text);
    return std::nullopt;
  }
  QJsonParseError error{};
  // fromRawData does not copy the bytes, so text has to stay alive until parsing is done.
  QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromRawData(text->data(), static_cast<qsizetype>(text->size())), &error);
  if (error.error != QJsonParseError::NoError) {
    SM_REPORT_PROBLEM("Toolkit settings unreadable:",
                      path + ": " + error.errorString().toStdString() + " at offset " + std::to_string(error.offset));
    return std::nullopt;
  }
  if (!document.isObject()) {
    SM_REPORT_PROBLEM("Toolkit settings unreadable:", path + ": not a JSON object");
    return std::nullopt;
  }
  return document.object();
}

void applyColours(QPalette& palette, const std::map<std::string, std::string>& colours) {
  static const std::map<std::string, std::vector<QPalette::ColorRole>> kRoles = {
      {"window", {QPalette::Window, QPalette::AlternateBase}},
      {"text", {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText}},
      {"base", {QPalette::Base, QPalette::ToolTipBase}},
      {"button", {QPalette::Button}},
      {"link", {QPalette::Link}},
      {"highlight", {QPalette::Highlight}},
  };
  for (const auto& [role, name] : colours) {
    auto roles = kRoles.find(role);
    QColor colour = QColor::fromString(QString::fromStdString(name));
    // An unknown role or an unreadable colour drops that entry alone; the others still apply.
    if (roles == kRoles.end() || !colour.isValid()) continue;
    for (QPalette::ColorRole each : roles->second) {
      // The Disabled group keeps the variant's colours. With {"text": "#ff0000"} in the dark
      // theme, four roles turn red for active and inactive windows, while disabled text stays at
      // 0x808086.
      palette.setColor(QPalette::Active, each, colour);
      palette.setColor(QPalette::Inactive, each, colour);
    }
  }
}

}  // namespace

// Each file fails on its own: a malformed colours file loses the overrides but keeps the chosen
// variant. In a readable settings file, anything but exactly "light" means dark, including a
// missing or non-string "theme".
ThemeSettings readThemeSettings(const std::string& toolkitFolder) {
  ThemeSettings settings;
  if (auto object = readSettingsFile(toolkitFolder + "/" + kThemeSettingsFile))
    settings.variant = object->value("theme").toString() == "light" ? Theme::Light : Theme::Dark;
  if (auto object = readSettingsFile(toolkitFolder + "/" + kThemeColoursFile))
    for (auto it = object->begin(); it != object->end(); ++it)
      if (it->isString()) settings.colours[it.key().toStdString()] = it->toString().toStdString();
  return settings;
}

void applyTheme(const ThemeSettings& settings) {
  // Setting the same palette again would still repaint every window.
  static std::optional<ThemeSettings> applied;
  // On the first call applied is empty and equals no settings, so the theme is always set once.
  if (applied == settings) return;
  applied = settings;
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QPalette palette;
  if (settings.variant == Theme::Dark) {
    const QColor window(0x20, 0x21, 0x24);
    const QColor base(0x17, 0x18, 0x1a);
    const QColor text(0xe8, 0xe8, 0xea);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x2f, 0x31, 0x35));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0xa0));
    // Also the focus frame's colour: at least 3:1 against the window and the buttons.
    palette.setColor(QPalette::Highlight, QColor(0x64, 0xa4, 0xf4));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x7c, 0xb7, 0xff));
    // The calls without a group set all three groups, Disabled included, so these must come after
    // them or the grey would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x86));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x86));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x86));
  } else {
    // This asks the style installed above for its palette, so setStyle has to run first.
    palette = QApplication::style()->standardPalette();
    palette.setColor(QPalette::Link, QColor(0x1a, 0x5f, 0xb4));
    palette.setColor(QPalette::Highlight, QColor(0x1d, 0x5f, 0xb0));
  }
  // Overrides go in last so that they win over either variant's colours.
  applyColours(palette, settings.colours);
  QApplication::setPalette(palette);
}

}  // namespace sunmere::toolkit
