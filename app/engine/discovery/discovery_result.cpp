/*
 * Builds the temporary verdicts discovery returns when a check fails for a passing reason.
 * transient_note picks the text for each kind, and transient_result puts that text into an
 * "unreadable" result whose code starts with the transient prefix, so is_transient() is true for
 * it.
 */
#include "engine/discovery/discovery_result.h"

namespace huntloom::discovery {

std::string transient_note(std::string_view kind)
{
    if (kind == "rate_limited") {
        return "The source rate-limited the check and will be retried";
    }
    if (kind == "server_error") {
        return "The source returned a server error and will be retried";
    }
    if (kind == "timeout") {
        return "The source did not respond in time and will be retried";
    }
    if (kind == "not_available_yet") {
        // A connector whose board reading is not built yet: no verdict on the board either way.
        return "Reading this ATS is not available yet; the check will be retried";
    }
    // Any kind not listed above, including empty text, gets this generic note.
    return "The source is temporarily unreachable and will be retried";
}

DiscoveryResult transient_result(std::string_view kind, std::string career_url, std::string ats_source)
{
    DiscoveryResult result;
    result.url_status = status::Unreadable;
    result.career_url = std::move(career_url);
    result.ats_source = ats_source.empty() ? std::string(ats::CUSTOM) : std::move(ats_source);
    // For example, the kind "timeout" gives the code "transient_timeout"; is_transient() looks
    // only at this prefix.
    result.verification_code = std::string(DiscoveryResult::TransientPrefix) + std::string(kind);
    result.note = transient_note(kind);
    return result;
}

} // namespace huntloom::discovery
