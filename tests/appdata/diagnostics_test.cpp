#include "appdata/diagnostics.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace huntloom::appdata {
namespace {

TEST(Diagnostics, PrivateLinesAreRecognisedWithoutRegardToCase)
{
    for (const char* line :
         {"parsed RÉSUMÉ upload",
          "Saved Answer stored",
          "AI prompt: write",
          "api-key rotated",
          "API_KEY set",
          "bearer token refreshed",
          "job description cached"}) {
        EXPECT_TRUE(is_private_log_line(line)) << line;
    }
    for (const char* line : {"scan done: trigger=manual checked=3", "server listening on 127.0.0.1"}) {
        EXPECT_FALSE(is_private_log_line(line)) << line;
    }
}

TEST(Diagnostics, RecentLinesSkipPrivateOnesKeepFileOrderAndAreCut)
{
    test::TempDir dir;
    const auto log = dir.path() / "huntloom.log";
    {
        std::ofstream out(log);
        for (int i = 0; i < 60; ++i) {
            out << "line " << i << "\n";
            out << "secret " << i << "\n";
        }
        out << std::string(350, 'x') << "END\n";
    }
    const auto lines = recent_log_lines(log);
    ASSERT_EQ(lines.size(), 40U);
    EXPECT_EQ(lines.front(), "line 21");
    EXPECT_EQ(lines[38], "line 59");
    EXPECT_EQ(lines.back().size(), 300U);
    EXPECT_TRUE(lines.back().ends_with("END"));
    EXPECT_TRUE(recent_log_lines(dir.path() / "missing.log").empty());
}

} // namespace
} // namespace huntloom::appdata
