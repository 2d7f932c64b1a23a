#include "platform/platform.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace huntloom::platform {
namespace {

namespace fs = std::filesystem;

TEST(Platform, FactoryReturnsOneInstance)
{
    EXPECT_EQ(&get_platform(), &get_platform());
}

TEST(Platform, AppDataAndLogsAreCreatedInsideTheDataHome)
{
    test::AppDataSandbox sandbox;
    ASSERT_FALSE(fs::exists(sandbox.appdata()));

    auto logs = get_platform().logs_dir();
    ASSERT_TRUE(logs.has_value()) << logs.error();
    EXPECT_EQ(*logs, sandbox.appdata() / "logs");
    EXPECT_TRUE(fs::is_directory(*logs));

    auto appdata = get_platform().appdata_dir();
    ASSERT_TRUE(appdata.has_value());
    EXPECT_EQ(*appdata, sandbox.appdata());
    EXPECT_EQ(fs::status(*appdata).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(Platform, ResourcesFollowTheOverrideAndAreNeverCreated)
{
    test::TempDir tmp;
    test::ScopedEnv resources("HUNTLOOM_RESOURCES", tmp.path().string());
    EXPECT_EQ(get_platform().resource_root(), tmp.path());
    EXPECT_EQ(get_platform().resources_dir(), tmp.path() / "data");
    EXPECT_FALSE(fs::exists(tmp.path() / "data"));
}

TEST(Platform, OperationsNotBuiltYetReportFailureInsteadOfSuccess)
{
    Platform& platform = get_platform();
    const Status results[] = {
        platform.register_schedule("daily", "09:00", std::nullopt),
        platform.unregister_schedule(),
        platform.register_healthcheck(),
        platform.unregister_healthcheck(),
        platform.show_toast("Huntloom", "Test notification - you're all set."),
        platform.open_url("https://example.com/"),
    };
    for (const Status& result : results) {
        ASSERT_FALSE(result.has_value());
        EXPECT_NE(result.error().find("not available"), std::string::npos);
    }
}

} // namespace
} // namespace huntloom::platform
