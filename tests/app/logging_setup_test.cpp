/*
 * Checks the file sink that make_log_file_sink builds over a folder: the lines it writes to
 * huntloom.log there, how that file rolls over to numbered backups, the permissions it keeps, and
 * that a folder it cannot write to is passed over. Each test writes through the returned sink and
 * calls flush_logging before reading any file.
 */
#include "logging_setup.h"
#include "support/temp_dir.h"
#include "util/regex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace huntloom::app {
namespace {

// Reads the file line by line with the newlines dropped; a missing file gives no lines.
std::vector<std::string> read_lines(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(LoggingSetup, LinesFollowTheFileFormatAndOnlyTheHuntloomTree)
{
    test::TempDir dir;
    log::Sink sink = make_log_file_sink(dir.path());
    sink(log::Level::info, "huntloom.scan", "company 42 checked");
    sink(log::Level::warning, "huntloom.main", "pack growth sync failed");
    sink(log::Level::error, "huntloom", "root");
    // "huntloomish" starts with the same letters but is not below the tree, so the filter must
    // match whole dot-separated names. Only the first three lines reach the file.
    sink(log::Level::error, "huntloomish", "not in the tree");
    sink(log::Level::info, "other", "not in the tree either");
    flush_logging();

    auto lines = read_lines(dir.path() / "huntloom.log");
    ASSERT_EQ(lines.size(), 3u);
    // The stamp is date and time with milliseconds after a comma, then one space.
    util::Regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} )");
    for (const auto& line : lines) {
        EXPECT_TRUE(stamp.search(line)) << line;
    }
    // substr(24) skips the stamp: 10 date characters, a space, 8 time characters, a comma with 3
    // digits and a space make 24. Level names are spelled in full, and an em dash separates the
    // logger name from the message.
    EXPECT_EQ(lines[0].substr(24), "INFO huntloom.scan \u2014 company 42 checked");
    EXPECT_EQ(lines[1].substr(24), "WARNING huntloom.main \u2014 pack growth sync failed");
    EXPECT_EQ(lines[2].substr(24), "ERROR huntloom \u2014 root");
    // get_logger places a short name under the huntloom tree.
    EXPECT_EQ(get_logger("scan"), "huntloom.scan");
}

TEST(LoggingSetup, RollsOverAtAMillionBytesKeepingFiveBackups)
{
    test::TempDir dir;
    log::Sink sink = make_log_file_sink(dir.path());
    const std::string message(1000, 'x');
    // With its stamp and names each line is over 1000 bytes, so 7000 lines make seven files' worth
    // at the million-byte limit. That is more than the live file plus five backups can hold.
    for (int i = 0; i < 7000; ++i) { // about 7 MB
        sink(log::Level::info, "huntloom.scan", message);
    }
    flush_logging();
    for (int i = 1; i <= 5; ++i) {
        auto backup = dir.path() / ("huntloom.log." + std::to_string(i));
        ASSERT_TRUE(std::filesystem::exists(backup)) << backup;
        EXPECT_LE(std::filesystem::file_size(backup), LogFileMaxBytes);
    }
    // No sixth backup may exist: the oldest is dropped.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "huntloom.log.6"));
}

TEST(LoggingSetup, LogFilesArePrivateToTheUserWhateverTheUmask)
{
    namespace fs = std::filesystem;
    // Under umask 022 a file opened without an explicit mode comes out 0644, so 0600 shows the
    // sink sets the mode itself. The previous mask is put back after the writes.
    const mode_t previous = ::umask(022);
    test::TempDir dir;
    // A log an earlier version left readable by others is made private as well.
    std::ofstream(dir.path() / "huntloom.log") << "an older line\n";
    // The existing log is opened up to 0644 before the sink is made, and the sink must narrow it
    // to 0600 at once.
    fs::permissions(dir.path() / "huntloom.log", fs::perms(0644), fs::perm_options::replace);
    log::Sink sink = make_log_file_sink(dir.path());
    const auto mode_of = [](const fs::path& file) {
        return static_cast<unsigned>(fs::status(file).permissions() & fs::perms::mask);
    };
    EXPECT_EQ(mode_of(dir.path() / "huntloom.log"), 0600U);

    const std::string message(1000, 'x');
    // 1100 lines of more than 1000 bytes pass the million-byte limit once, so huntloom.log.1
    // exists and huntloom.log is a new file.
    for (int i = 0; i < 1100; ++i) { // past one rollover
        sink(log::Level::info, "huntloom.scan", message);
    }
    flush_logging();
    ::umask(previous);
    ASSERT_TRUE(fs::exists(dir.path() / "huntloom.log.1"));
    EXPECT_EQ(mode_of(dir.path() / "huntloom.log"), 0600U) << "the file started after the rollover";
    EXPECT_EQ(mode_of(dir.path() / "huntloom.log.1"), 0600U);
}

TEST(LoggingSetup, AnUnwritableFolderSkipsFileLoggingSilently)
{
    test::TempDir dir;
    std::ofstream(dir.path() / "not-a-folder") << "x";
    // The given folder is a regular file, so nothing can be created beneath it; the sink must
    // still take a line without throwing.
    log::Sink sink = make_log_file_sink(dir.path() / "not-a-folder");
    EXPECT_NO_THROW(sink(log::Level::info, "huntloom.main", "goes nowhere"));
}

} // namespace
} // namespace huntloom::app
