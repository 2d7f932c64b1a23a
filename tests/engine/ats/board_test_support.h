#pragma once

// Shared pieces of the board connector tests: a session over the scripted transport, the real
// board answers and our own page fixtures, and a capture of warnings.

#include "engine/ats/connector.h"
#include "engine/fetch/fetch.h"
#include "engine/fetch/fetch_test_support.h"
#include "fake_boards.h"
#include "util/log.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace huntloom::ats {

// Readable failure messages for postings.
inline void PrintTo(const Posting& posting, std::ostream* out)
{
    *out << "{title: \"" << posting.title << "\", url: \"" << posting.url << "\", location: \"" << posting.location
         << "\", description: \"" << posting.description.substr(0, 80) << "\", source: \"" << posting.source << "\"}";
}

} // namespace huntloom::ats

namespace huntloom::test {

inline std::string read_text(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << "missing fixture " << path;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A real board answer from the shared fixtures folder.
inline std::string board_answer(const std::string& relative)
{
    return read_text(FakeBoards::fixtures() / relative);
}

// Our own fixtures under tests/fixtures/ (for systems and page shapes without a real capture).
inline std::filesystem::path own_fixture_path(const std::string& relative)
{
    return std::filesystem::path(__FILE__).parent_path() / "../../fixtures" / relative;
}

inline std::string own_fixture(const std::string& relative)
{
    return read_text(own_fixture_path(relative));
}

// Collects the lines logged while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        previous_ = log::set_sink([this](log::Level level, std::string_view, std::string_view message) {
            std::lock_guard lock(mutex_);
            if (level >= log::Level::warning) {
                warnings_.emplace_back(message);
            }
        });
    }
    ~LogCapture() { log::set_sink(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] std::vector<std::string> warnings() const
    {
        std::lock_guard lock(mutex_);
        return warnings_;
    }

private:
    log::Sink previous_;
    mutable std::mutex mutex_;
    std::vector<std::string> warnings_;
};

// Titles of a board result, for compact comparisons.
inline std::vector<std::string> titles(const ats::BoardResult& result)
{
    std::vector<std::string> out;
    if (result) {
        for (const ats::Posting& posting : *result) {
            out.push_back(posting.title);
        }
    }
    return out;
}

} // namespace huntloom::test
