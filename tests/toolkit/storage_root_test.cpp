#include "toolkit/storage_root.h"

#include <gtest/gtest.h>

namespace sunmere::toolkit {
namespace {

TEST(StorageRoot, FollowsTheUserConfigurationDirectory) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"/x/cfg", "/home/ann", "/x/cfg/deskkit/org.sunmere.headline"},
      {"rel/cfg", "/home/ann", "rel/cfg/deskkit/org.sunmere.headline"},
      {"", "/home/ann", "/home/ann/.config/deskkit/org.sunmere.headline"},
      {nullptr, "/home/ann", "/home/ann/.config/deskkit/org.sunmere.headline"},
      {nullptr, "", "deskkit/org.sunmere.headline"},
      {"", nullptr, "deskkit/org.sunmere.headline"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(storageRootFor(userConfigDirectory(c.xdg, c.home), "org.sunmere.headline"), c.expected)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

}  // namespace
}  // namespace sunmere::toolkit
