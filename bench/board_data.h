#pragma once

// Generated job boards for the benchmarks at scale: companies spread over the supported public
// boards (under their real API host names) and custom careers sites, each with its own postings,
// built from the shapes of real board answers. Every answer is written to a file and routed on the
// fake boards, so the server holds no bodies in memory.

#include <filesystem>
#include <string>
#include <vector>

namespace huntloom::test {
class FakeBoards;
}

namespace huntloom::bench {

struct BoardSetShape
{
    int companies = 600;
    int min_postings = 20;
    int max_postings = 200;
    unsigned seed = 12;
    std::string prefix = "bench"; // board names start with it, so several sets can be served at once
};

struct GeneratedCompany
{
    std::string name;
    std::string career_url;
    std::string ats; // the connector name, or "custom"
    int postings = 0;
};

struct GeneratedRoute
{
    std::string host;
    std::string target; // path, with the query when the board pages by it
    std::filesystem::path file;
};

struct BoardSet
{
    std::vector<GeneratedCompany> companies; // in the order they are added to the database
    std::vector<GeneratedRoute> routes;
    std::vector<std::string> hosts; // every host name served, each once
    long long postings = 0;
};

// Writes the answers of a set under `dir`. Companies take the board kinds in a fixed shuffled order,
// so neighbours in the list are rarely on the same host, as in a list a user builds by hand.
[[nodiscard]] BoardSet make_board_set(const BoardSetShape& shape, const std::filesystem::path& dir);

// Routes every answer of the set on the fake boards (made for `set.hosts`).
void serve_board_set(const BoardSet& set, test::FakeBoards& boards);

// The title keywords the generated titles are matched against (about half of the titles match).
[[nodiscard]] std::vector<std::string> board_set_keywords();

} // namespace huntloom::bench
