/*
 * Checks where the toolkit keeps its files, in two steps: userConfigDirectory picks the
 * configuration directory and storageRootFor appends the toolkit's folder and the application's
 * identifier. The table passes the environment's values in as arguments, so it needs no change to
 * the process. The second test calls the overload without arguments, which reads the real
 * environment and account, and therefore saves and restores the variables around the call.
 */
#include "toolkit/details/storage_root.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace sunmere::toolkit {
namespace {

TEST(StorageRoot, FollowsTheUserConfigurationDirectory) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string account;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"/x/cfg", "/home/ann", "/acct", "/x/cfg/deskkit/org.sunmere.headline"},
      {"/x/config/", "/home/ann", "", "/x/config/deskkit/org.sunmere.headline"},
      {"/x/config//", nullptr, "", "/x/config/deskkit/org.sunmere.headline"},
      {"/", nullptr, "", "/deskkit/org.sunmere.headline"},
      {"rel/cfg", "/home/ann", "", "rel/cfg/deskkit/org.sunmere.headline"},
      {"", "/home/ann", "/acct", "/home/ann/.config/deskkit/org.sunmere.headline"},
      {nullptr, "/home/ann/", "", "/home/ann/.config/deskkit/org.sunmere.headline"},
      {nullptr, "", "/acct", "/acct/.config/deskkit/org.sunmere.headline"},
      {"", nullptr, "/acct", "/acct/.config/deskkit/org.sunmere.headline"},
      {nullptr, nullptr, "", "deskkit/org.sunmere.headline"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)") + " " + c.account);
    EXPECT_EQ(storageRootFor(userConfigDirectory(c.xdg, c.home, c.account), "org.sunmere.headline"), c.expected);
  }
}

TEST(StorageRoot, WithoutHomeFallsBackToTheAccountsHome) {
  std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  std::string savedXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  unsetenv("HOME");
  unsetenv("XDG_CONFIG_HOME");
  std::string directory = userConfigDirectory();
  setenv("HOME", savedHome.c_str(), 1);
  if (!savedXdg.empty()) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  passwd* account = getpwuid(getuid());
  ASSERT_NE(account, nullptr);
  // A home of "/" already ends in the separator, so it gives "/.config" and not "//.config".
  EXPECT_EQ(directory, std::string(account->pw_dir) + (std::string(account->pw_dir) == "/" ? "" : "/") + ".config");
}

}  // namespace
}  // namespace sunmere::toolkit
