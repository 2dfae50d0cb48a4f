#include "toolkit/theme.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <cerrno>

#include "log/log.h"
#include "toolkit/bounded_file.h"

namespace sunmere::toolkit {

Theme readThemeChoice(const std::string& toolkitFolder) {
  std::string path = toolkitFolder + "/settings.json";
  auto text = readRegularFile(path, kMaxSettingsFileBytes);
  if (!text) {
    if (text.error().code != ENOENT)
      SM_LOG("Toolkit settings unreadable, using the dark theme:", text.error().text);
    return Theme::Dark;
  }
  QJsonParseError error{};
  QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromRawData(text->data(), static_cast<qsizetype>(text->size())), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    SM_LOG("Toolkit settings unreadable, using the dark theme:", path);
    return Theme::Dark;
  }
  return document.object().value("theme").toString() == "light" ? Theme::Light : Theme::Dark;
}

void applyTheme(Theme theme) {
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QPalette palette;
  if (theme == Theme::Dark) {
    const QColor window(0x20, 0x21, 0x24), base(0x17, 0x18, 0x1a), text(0xe8, 0xe8, 0xea);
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
    palette.setColor(QPalette::Highlight, QColor(0x3d, 0x7e, 0xd8));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x7c, 0xb7, 0xff));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x86));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x86));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x86));
  } else {
    palette = QApplication::style()->standardPalette();
    palette.setColor(QPalette::Link, QColor(0x1a, 0x5f, 0xb4));
  }
  QApplication::setPalette(palette);
}

}  // namespace sunmere::toolkit
