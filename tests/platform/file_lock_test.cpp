#include "platform/file_lock.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

namespace huntloom::platform {
namespace {

using test::TempDir;

TEST(FileLock, OneHolderAtATimeWithinAProcessAndFreeAgainAfterRelease)
{
    TempDir dir;
    const auto file = dir.path() / "app.db.scan-lock";

    auto first = FileLock::try_acquire(file);
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(first->has_value());

    // A second open of the same file is a second holder, even in the same process.
    auto second = FileLock::try_acquire(file);
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_FALSE(second->has_value());

    // Moving the lock keeps it held; only the destruction of its last owner frees it.
    std::optional<FileLock> moved = std::move(*first);
    first->reset();
    EXPECT_FALSE(FileLock::try_acquire(file)->has_value());
    moved.reset();

    auto third = FileLock::try_acquire(file);
    ASSERT_TRUE(third.has_value());
    EXPECT_TRUE(third->has_value());
}

TEST(FileLock, AFolderThatDoesNotExistIsAnErrorNotAHeldLock)
{
    TempDir dir;
    auto lock = FileLock::try_acquire(dir.path() / "missing" / "app.db.scan-lock");
    ASSERT_FALSE(lock.has_value());
    EXPECT_NE(lock.error().find("missing"), std::string::npos);
}

// Another process holds the lock until it is killed; the kernel then frees it without any clean-up.
TEST(FileLock, AnotherProcessHoldsItUntilKilled)
{
    TempDir dir;
    const auto file = dir.path() / "app.db.scan-lock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        auto held = FileLock::try_acquire(file);
        const char answer = held && held->has_value() ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        for (int i = 0; i < 300; ++i) { // bounded: ends by itself after 30 s if never killed
            ::usleep(100'000);
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(answer, 'y');

    auto while_held = FileLock::try_acquire(file);
    ASSERT_TRUE(while_held.has_value()) << while_held.error();
    EXPECT_FALSE(while_held->has_value());

    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    auto after_kill = FileLock::try_acquire(file);
    ASSERT_TRUE(after_kill.has_value());
    EXPECT_TRUE(after_kill->has_value());
}

} // namespace
} // namespace huntloom::platform
