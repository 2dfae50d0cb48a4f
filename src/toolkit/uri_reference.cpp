#include "toolkit/uri_reference.h"

#include <QUrl>
#include <algorithm>
#include <cctype>

namespace sunmere::toolkit {
namespace {

bool hasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// A "%" that starts no escape stands for itself. Given one such, the parser would take every
// "%" for itself and so double-encode the escapes that were there.
QString withStrayPercentsEncoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    bool escape = i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                  std::isxdigit(static_cast<unsigned char>(text[i + 2]));
    out += text[i] == '%' && !escape ? "%25" : std::string(1, text[i]);
  }
  return QString::fromStdString(out);
}

// The parser's texts end with a dump of what it saw ("; source was ..."), which the caller
// quotes anyway.
std::string reasonOf(const QUrl& url) {
  QString text = url.errorString();
  qsizetype dump = text.indexOf(QStringLiteral("; source was"));
  return (dump < 0 ? text : text.left(dump)).toStdString();
}

// The parser keeps "[" and "]" literal outside the host, where a URI may not hold them.
QString withBracketsEncoded(QString component) {
  return component.replace(u'[', QStringLiteral("%5B")).replace(u']', QStringLiteral("%5D"));
}

void encodeBrackets(QUrl& url) {
  auto needs = [](const QString& component) { return component.contains(u'[') || component.contains(u']'); };
  if (QString path = url.path(QUrl::FullyEncoded); needs(path))
    url.setPath(withBracketsEncoded(path), QUrl::StrictMode);
  if (QString query = url.query(QUrl::FullyEncoded); needs(query))
    url.setQuery(withBracketsEncoded(query), QUrl::StrictMode);
  if (QString fragment = url.fragment(QUrl::FullyEncoded); needs(fragment))
    url.setFragment(withBracketsEncoded(fragment), QUrl::StrictMode);
}

}  // namespace

std::expected<UriReference, std::string> parseUriReference(const std::string& text) {
  if (hasControlCharacter(text)) return std::unexpected("invalid control character in URL");
  // The empty reference is a valid one (this very document), which the parser calls invalid.
  if (text.empty()) return UriReference{};
  QUrl url(withStrayPercentsEncoded(text), QUrl::TolerantMode);
  if (!url.isValid()) return std::unexpected(reasonOf(url));
  encodeBrackets(url);
  return UriReference{url.scheme().toStdString(), url.host(QUrl::FullyEncoded).toStdString(),
                      url.toEncoded(QUrl::FullyEncoded).toStdString()};
}

}  // namespace sunmere::toolkit
