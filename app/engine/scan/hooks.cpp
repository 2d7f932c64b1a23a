#include "engine/scan/hooks.h"

#include "engine/review/review_sessions.h"

namespace huntloom::scan {

void create_review_batch(db::Connection& conn, std::int64_t run_id)
{
    review::ensure_batch_for_run(run_id, conn);
}

void heal_review_sessions(db::Connection& conn)
{
    review::heal_emptied_active_session(conn);
}

// Source health is not built yet: nothing is recorded, and the scan goes on.
void record_source_health(
    db::Connection& /*conn*/, std::int64_t /*company_id*/, const discovery::DiscoveryResult& /*result*/)
{}

// No rendering pool in this build: careers pages are read without a browser and nothing falls
// back to one.
void start_rendered_page_pool() {}
void stop_rendered_page_pool() {}
void reset_rendered_page_fallbacks() {}
std::int64_t rendered_page_fallbacks()
{
    return 0;
}

// Sharing is not built yet, so no run collects signals and nothing is sent.
bool posting_signals_wanted(db::Connection& /*conn*/)
{
    return false;
}
void contribute_posting_signals(const std::vector<PostingSignal>& /*signals*/) {}

} // namespace huntloom::scan
