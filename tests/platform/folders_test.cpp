/*
 * Checks the folder resolvers for each desktop platform and the folder-creation helper. The
 * resolvers take the environment value and the home folder as plain arguments, so every case is
 * passed in directly and nothing is read from the process. ensure_dir runs against a temporary
 * directory to check creation, permissions and a file blocking the path.
 */
#include "platform/folders.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

namespace huntloom::platform {
namespace {

namespace fs = std::filesystem;

TEST(Folders, WindowsUsesAppDataOrRoamingInTheHomeFolder)
{
    // Each case pairs an APPDATA value with the folder expected. An unset value and an empty one
    // both fall back to AppData/Roaming under the home folder.
    struct Case
    {
        std::optional<std::string> appdata;
        fs::path expected;
    };
    const fs::path home = "C:/Users/ana";
    const std::array cases{
        Case{"D:/Profiles/ana/Roaming", fs::path("D:/Profiles/ana/Roaming") / "Huntloom"},
        Case{std::nullopt, home / "AppData" / "Roaming" / "Huntloom"},
        Case{"", home / "AppData" / "Roaming" / "Huntloom"},
    };
    // The logs folder is the data folder plus logs, so one expectation checks both resolvers.
    for (const auto& [appdata, expected] : cases) {
        EXPECT_EQ(windows_appdata_dir(appdata, home), expected);
        EXPECT_EQ(windows_logs_dir(appdata, home), expected / "logs");
    }
}

TEST(Folders, MacosKeepsDataAndLogsUnderLibrary)
{
    EXPECT_EQ(macos_appdata_dir("/Users/ana"), fs::path("/Users/ana/Library/Application Support/Huntloom"));
    EXPECT_EQ(macos_logs_dir("/Users/ana"), fs::path("/Users/ana/Library/Logs/Huntloom"));
}

TEST(Folders, XdgUsesDataHomeOnlyWhenAbsolute)
{
    struct Case
    {
        std::optional<std::string> data_home;
        fs::path expected;
    };
    const fs::path home = "/home/ana";
    // A relative data home is ignored just like an empty one, because only an absolute value
    // counts. For example, relative/dir still gives .local/share under the home folder.
    const std::array cases{
        Case{"/data/xdg", "/data/xdg/Huntloom"},
        Case{std::nullopt, "/home/ana/.local/share/Huntloom"},
        Case{"", "/home/ana/.local/share/Huntloom"},
        Case{"relative/dir", "/home/ana/.local/share/Huntloom"},
    };
    for (const auto& [data_home, expected] : cases) {
        EXPECT_EQ(xdg_appdata_dir(data_home, home), expected);
        EXPECT_EQ(xdg_logs_dir(data_home, home), expected / "logs");
    }
}

TEST(Folders, ResourceRootIsBesideTheExecutableUnlessOverridden)
{
    // With no override, or an empty one, resources sit in a resources folder beside the
    // executable: /opt/huntloom/huntloom gives /opt/huntloom/resources.
    EXPECT_EQ(resource_root_for(std::nullopt, "/opt/huntloom/huntloom"), fs::path("/opt/huntloom/resources"));
    EXPECT_EQ(resource_root_for("", "/opt/huntloom/huntloom"), fs::path("/opt/huntloom/resources"));
    EXPECT_EQ(resource_root_for("/tmp/res", "/opt/huntloom/huntloom"), fs::path("/tmp/res"));
}

TEST(Folders, EnsureDirCreatesParentsAndMakesTheFolderPrivate)
{
    test::TempDir tmp;
    auto made = ensure_dir(tmp.path() / "a" / "b" / "Huntloom", /*private_to_user=*/true);
    ASSERT_TRUE(made.has_value()) << made.error();
    EXPECT_TRUE(fs::is_directory(*made));
    // Masking with perms::all drops the special bits, so the check demands exactly rwx for the
    // owner and nothing for group or others.
    EXPECT_EQ(fs::status(*made).permissions() & fs::perms::all, fs::perms::owner_all);
    // A second call on an existing folder succeeds too.
    EXPECT_TRUE(ensure_dir(*made, true).has_value());
}

TEST(Folders, EnsureDirFailsWhenAFileIsInTheWay)
{
    test::TempDir tmp;
    // A regular file at the target path makes creation impossible. The error is matched only by
    // its leading phrase.
    std::ofstream(tmp.path() / "Huntloom") << "not a folder";
    auto made = ensure_dir(tmp.path() / "Huntloom", true);
    ASSERT_FALSE(made.has_value());
    EXPECT_NE(made.error().find("Could not create the folder"), std::string::npos);
}

} // namespace
} // namespace huntloom::platform
