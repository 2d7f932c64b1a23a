#pragma once

// The verdict discovery gives on a company's postings source, and the fixed notes and codes that
// go with each way of reaching it.

#include "engine/ats/posting.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::discovery {

// The change fingerprint of a custom careers page: its validators for the next conditional fetch
// and a digest of its body.
struct Fingerprint
{
    std::string etag;
    std::string last_modified;
    std::string content_hash;

    [[nodiscard]] bool empty() const { return etag.empty() && last_modified.empty() && content_hash.empty(); }
    friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

struct DiscoveryResult
{
    std::string url_status; // "confident", "needs_review", "blocked", "unreadable" or "not_found"
    std::string career_url;
    std::string ats_source; // connector name or "custom"
    std::vector<ats::Posting> postings;
    std::string note;
    std::string display_name;
    bool board_verified = false;
    std::string verification_code;
    std::optional<int> api_postings_found;
    std::optional<int> page_postings_found;
    std::string etag;
    std::string last_modified;
    std::string content_hash;
    // What the check itself found when that differs from `url_status`: set only on a
    // "user_confirmed" result, which keeps a pinned address confident over a failed check.
    std::string check_status;

    // The verdict of the check that was made: `check_status` when set, else `url_status`.
    [[nodiscard]] const std::string& checked_status() const { return check_status.empty() ? url_status : check_status; }
    // Temporary: the caller keeps its previous verdict and retries later.
    [[nodiscard]] bool is_transient() const { return verification_code.starts_with(TransientPrefix); }
    [[nodiscard]] bool confident() const { return url_status == "confident"; }

    static constexpr std::string_view TransientPrefix = "transient_";
};

namespace status {
inline constexpr std::string_view Confident = "confident";
inline constexpr std::string_view NeedsReview = "needs_review";
inline constexpr std::string_view Blocked = "blocked";
inline constexpr std::string_view Unreadable = "unreadable";
inline constexpr std::string_view NotFound = "not_found";
} // namespace status

namespace note {
inline constexpr std::string_view AtsUnreadable = "The ATS API response could not be read";
inline constexpr std::string_view AtsPageDisagreement = "ATS API returned 0 jobs, but the public page lists jobs";
inline constexpr std::string_view AtsEmptyConfirmed = "ATS API and public page confirm there are no current openings";
inline constexpr std::string_view AtsEmptyAmbiguous =
    "ATS API returned 0 jobs; the readable public page was inconclusive";
inline constexpr std::string_view AtsEmptyPageUnreadable =
    "ATS API returned 0 jobs; the public page could not confirm that the board is empty";
inline constexpr std::string_view CustomUnchanged =
    "Careers page unchanged since the last confident check; render skipped";
inline constexpr std::string_view CustomEmptyConfirmed = "The careers page explicitly reports no current openings";
inline constexpr std::string_view CustomEmptyConfirmedRendered =
    "The rendered careers page explicitly reports no current openings";
inline constexpr std::string_view CustomAmbiguousEmpty =
    "Rendered page found, but no clear jobs or no-openings message";
inline constexpr std::string_view NoBrowserSupport =
    "Rendered job content could not be checked because browser support is unavailable";
inline constexpr std::string_view NoBrowserRuntime =
    "Rendered job content could not be checked because the browser runtime is unavailable";
inline constexpr std::string_view NoUsableName = "No usable name";
inline constexpr std::string_view NoCareersPage = "No careers page found";
} // namespace note

// The note of a temporary failure of the given kind ("rate_limited", "server_error", "timeout",
// "not_available_yet" or anything else).
[[nodiscard]] std::string transient_note(std::string_view kind);

// The temporary result for an address and source: "unreadable", code "transient_" + kind.
[[nodiscard]] DiscoveryResult transient_result(std::string_view kind, std::string career_url, std::string ats_source);

} // namespace huntloom::discovery
