/*
 * Captures log lines through a temporary sink at level info, expecting debug to be dropped, and
 * restores the previous sink before the last call.
 */
#include "util/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace huntloom::log {
namespace {

TEST(Log, LinesReachTheSinkOnlyAtOrAboveTheLevel)
{
    std::vector<std::string> lines;
    Sink previous = set_sink([&](Level level, std::string_view logger, std::string_view message) {
        lines.push_back(std::string(level_name(level)) + " " + std::string(logger) + " " + std::string(message));
    });
    set_level(Level::info);
    int formatted = 0;
    auto counted = [&] { return ++formatted; };
    debug("huntloom.test", "hidden {}", 1);
    info("huntloom.test", "company {} checked", 42);
    warning("huntloom.test", "kind {}", "timeout");
    set_sink(previous);
    // counted() runs before info is entered, so formatted reaches 1 whatever the level; this line
    // goes to the restored sink, not to lines.
    info("huntloom.test", "after {}", counted());

    EXPECT_EQ(
        lines,
        (std::vector<std::string>{"INFO huntloom.test company 42 checked", "WARNING huntloom.test kind timeout"}));
    EXPECT_EQ(formatted, 1) << "arguments are evaluated by the caller, formatting only when enabled";
}

} // namespace
} // namespace huntloom::log
