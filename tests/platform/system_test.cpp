/*
 * Checks the platform helpers against the running process: thread naming on the main thread and on
 * a spawned one, creation of separate scratch files, and the description of the host system. Each
 * test asserts only results it can observe.
 */
#include "platform/system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

namespace huntloom::platform {
namespace {

TEST(System, ThreadNamesAreSetAndCutToTheSystemLimit)
{
    EXPECT_TRUE(on_main_thread());
    EXPECT_EQ(this_thread_name(), "main");
    std::string short_name;
    std::string long_name;
    // The lambda runs on a new thread that is joined at once, so the captured strings are written
    // before the checks below read them.
    std::jthread([&] {
        EXPECT_FALSE(on_main_thread());
        name_this_thread("hl-test");
        short_name = this_thread_name();
        // Linux refuses names over 15 characters; the cut keeps the thread named anyway.
        name_this_thread("hl-a-much-longer-thread-name");
        long_name = this_thread_name();
    }).join();
    EXPECT_EQ(short_name, "hl-test");
    // Only 15 characters are kept: the long name is cut after its fifteenth character, "e", which
    // gives "hl-a-much-longe".
    EXPECT_EQ(long_name, "hl-a-much-longe");
}

TEST(System, ScratchFilesAreNewEmptyAndPrivate)
{
    auto first = make_private_temp_file("hl-system-test-");
    auto second = make_private_temp_file("hl-system-test-");
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_NE(*first, *second);
    EXPECT_EQ(std::filesystem::file_size(*first), 0u);
    EXPECT_EQ(first->filename().string().rfind("hl-system-test-", 0), 0u);
#ifndef _WIN32
    using std::filesystem::perms;
    // Masking with perms::all drops the type and special bits, so the check is that only owner
    // read and owner write remain.
    EXPECT_EQ(std::filesystem::status(*first).permissions() & perms::all, perms::owner_read | perms::owner_write);
#endif
    std::filesystem::remove(*first);
    std::filesystem::remove(*second);
}

TEST(System, DescribesTheRunningSystem)
{
    auto system = describe_system();
#if defined(__linux__)
    EXPECT_EQ(system.system, "Linux");
#endif
    EXPECT_FALSE(system.release.empty());
    EXPECT_FALSE(system.machine.empty());
    EXPECT_GT(process_id(), 0);
}

} // namespace
} // namespace huntloom::platform
