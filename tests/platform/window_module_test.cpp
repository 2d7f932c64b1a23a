#include "platform/window_module.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace huntloom::platform {
namespace {

#ifdef HUNTLOOM_WINDOW_MODULE
TEST(WindowModule, OpensWithEveryLibraryAndEntryPointResolved)
{
    // RTLD_NOW: a symbol the module needs and no library provides fails here, not in a user's window.
    auto module = open_window_module(HUNTLOOM_WINDOW_MODULE);
    ASSERT_TRUE(module.has_value()) << module.error();
    EXPECT_NE(module->init, nullptr);
    EXPECT_NE(module->run, nullptr);
}
#endif

TEST(WindowModule, AFileThatIsNoModuleIsRefusedWithAReason)
{
    auto missing = open_window_module("/nonexistent/huntloom-window.so");
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().find("/nonexistent/huntloom-window.so"), std::string::npos) << missing.error();
}

TEST(WindowModule, WithoutADisplayNoWindowIsOffered)
{
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(window_available());
    EXPECT_EQ(run_window({}), WindowOutcome::unavailable);
}

} // namespace
} // namespace huntloom::platform
