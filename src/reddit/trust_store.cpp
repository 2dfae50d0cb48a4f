#include "reddit/trust_store.h"

#include <sys/stat.h>

#include <cstdlib>

#include "reddit/curl_library.h"

namespace sunmere::reddit {
namespace {

bool isSet(const char* text) { return text && *text; }

}  // namespace

TrustStore chooseTrustStore(const TrustSources& sources, const std::function<bool(const std::string&)>& isFolder) {
  TrustStore store;
  if (isSet(sources.folderVariable)) store.folder = sources.folderVariable;
  else if (isSet(sources.builtInFolder) && isFolder(sources.builtInFolder)) store.folder = sources.builtInFolder;
  if (isSet(sources.fileVariable)) store.file = sources.fileVariable;
  else if (store.folder.empty() && isSet(sources.builtInFile)) store.file = sources.builtInFile;
  return store;
}

TrustStore systemTrustStore() {
  const curl_version_info_data* info = curlLibrary().versionInfo(CURLVERSION_NOW);
  TrustSources sources{std::getenv("SSL_CERT_FILE"), std::getenv("SSL_CERT_DIR"), info->cainfo, info->capath};
  return chooseTrustStore(sources, [](const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  });
}

}  // namespace sunmere::reddit
