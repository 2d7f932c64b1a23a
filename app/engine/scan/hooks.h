#pragma once

// The scan's calls into subsystems that are not part of this build yet. Each is one function so
// that wiring a subsystem in is a change to hooks.cpp alone; until then each does nothing (or
// answers "nothing to do") and never pretends that work was done.

#include <cstdint>
#include <string>
#include <vector>

namespace huntloom::db {
class Connection;
}
namespace huntloom::discovery {
struct DiscoveryResult;
}

namespace huntloom::scan {

// Turns the run's new matches into its review batch, inside the caller's transaction.
void create_review_batch(db::Connection& conn, std::int64_t run_id);

// Completes an active review session left without live members, inside the caller's transaction.
void heal_review_sessions(db::Connection& conn);

// Records a company source's verdict in its health history, on the writer connection.
void record_source_health(db::Connection& conn, std::int64_t company_id, const discovery::DiscoveryResult& result);

// The pool of rendering browsers, started and stopped around a run.
void start_rendered_page_pool();
void stop_rendered_page_pool();
void reset_rendered_page_fallbacks();
[[nodiscard]] std::int64_t rendered_page_fallbacks();

// One posting seen by the scan, for the shared stale-posting signal.
struct PostingSignal
{
    std::string source;
    std::string url;
    std::string first_seen;
    std::string last_seen;
    std::int64_t seen_count = 0;
};

// Whether this run collects posting signals at all (the user opted in to sharing).
[[nodiscard]] bool posting_signals_wanted(db::Connection& conn);
// Hands the collected signals to the shared service; may throw, the caller logs and goes on.
void contribute_posting_signals(const std::vector<PostingSignal>& signals);

} // namespace huntloom::scan
