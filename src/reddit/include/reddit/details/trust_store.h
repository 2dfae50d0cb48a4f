// Where server certificates are checked against: the places the system's libcurl was built to
// look in, unless the variables that OpenSSL honours name others.
#pragma once

#include <expected>
#include <functional>
#include <string>

namespace sunmere::reddit {

struct TrustStore {
  std::string file;    // a bundle of certificates that libcurl reads by name; empty: none
  std::string folder;  // hashed certificate folders, ":" between them; empty: none
  std::string bundle;  // the certificates of a bundle read here, handed over as they are
  bool operator==(const TrustStore&) const = default;
};

struct TrustSources {
  const char* fileVariable = nullptr;    // SSL_CERT_FILE
  const char* folderVariable = nullptr;  // SSL_CERT_DIR
  const char* builtInFile = nullptr;     // libcurl's own
  const char* builtInFolder = nullptr;
};

// A named file or folder is used as named; a built-in folder only when it is one. With a
// folder, no built-in bundle is added: a handshake then reads the one or two certificates it
// needs, where a bundle is parsed whole (about 20 ms) for every new connection.
TrustStore chooseTrustStore(const TrustSources& sources, const std::function<bool(const std::string&)>& isFolder);

// The environment's and the loaded libcurl's. What the variables name is anyone's: the file
// is read here (without blocking, a regular file only) and every certificate entry of the
// folders must be a regular file, so a FIFO or a device there fails at once instead of holding
// a handshake beyond every limit. A folder found so is read again only once it has changed.
std::expected<TrustStore, std::string> systemTrustStore();

// Checks the folders SSL_CERT_DIR names now, so that a request finds them checked; what is
// wrong there is left for the request to report.
void checkNamedFoldersAhead();

}  // namespace sunmere::reddit
