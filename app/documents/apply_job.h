#pragma once

// The job an apply-kit tool works on: its row, its keywords, and its stored description (the job
// context) with the two ways a description gets there besides the scan: pasted by the user, or
// read once from the posting page.

#include "engine/discovery/url_policy.h"
#include "engine/priorities/job_context.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::db {
class Connection;
}
namespace huntloom::fetch {
class Session;
}

namespace huntloom::documents {

struct ApplyJob
{
    std::int64_t id = 0;
    std::string job_title;
    std::string location;
    std::string url;
    std::string matched_keywords; // the stored JSON text
    std::optional<std::string> track_status;
    std::string company;
};

[[nodiscard]] std::optional<ApplyJob> find_job(std::int64_t job_id, db::Connection& conn);

// The job's matched keywords; without a job, or when it has none readable, the user's keywords
// (must-have first, then in the order they were added).
[[nodiscard]] std::vector<std::string> job_keywords(const std::optional<ApplyJob>& job, db::Connection& conn);

// Where a stored description came from ("scan" is the scan's own).
inline constexpr std::string_view SourcePaste = "paste";
inline constexpr std::string_view SourceFetch = "on_demand_fetch";
inline constexpr std::string_view SourceUnknown = "unknown";

struct JobContextRecord
{
    std::int64_t job_id = 0;
    std::string context_status;
    std::string description_source;
    bool has_description = false;
    std::string description_text;
    priorities::DecodedContext decoded;
    std::optional<std::string> updated_at; // none when nothing is stored for the job
};

// The stored context, or for a job without one (an unknown job too) the context of an empty
// description.
[[nodiscard]] JobContextRecord read_job_context(std::int64_t job_id, db::Connection& conn);

// Stores pasted text (markup stripped) as the job's description; an unknown job stores nothing.
JobContextRecord paste_job_context(std::int64_t job_id, std::string_view text, db::Connection& conn);

// Reads the description from the job's posting page, fetched once under the public-address
// policy, and stores it. A refused or failed fetch changes nothing; a page without any text
// stores an empty description only when the job has none stored yet.
JobContextRecord refresh_job_context(
    std::int64_t job_id,
    fetch::Session& session,
    db::Connection& conn,
    const discovery::Resolver& resolver = discovery::system_resolver());

} // namespace huntloom::documents
