#pragma once

// Job context: a compact, deterministic digest of a posting's description (responsibilities,
// skills, tools, certifications, seniority, key phrases, deal breakers) and a status that says how
// much description there is.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::priorities {

// "full", "partial", "title_keywords_only" or "needs_paste".
struct DecodedContext
{
    std::vector<std::string> responsibilities;
    std::vector<std::string> required_skills;
    std::vector<std::string> preferred_skills;
    std::vector<std::string> tools;
    std::vector<std::string> certs;
    std::vector<std::string> seniority;
    std::vector<std::string> key_phrases;
    std::vector<std::string> deal_breakers;
    std::string status;

    friend bool operator==(const DecodedContext&, const DecodedContext&) = default;
};

// HTML stripped and white space normalized.
[[nodiscard]] std::string normalize_description(std::string_view text);
[[nodiscard]] std::string
context_status(std::string_view description, const std::vector<std::string>& matched_keywords);

[[nodiscard]] DecodedContext empty_decode(std::string_view status);
[[nodiscard]] DecodedContext
decode_description(std::string_view description, const std::vector<std::string>& matched_keywords);

// The same two readings of a description that normalize_description has already produced (the scan
// normalizes each posting's description once and stores that text).
[[nodiscard]] std::string
status_of_normalized(std::string_view normalized, const std::vector<std::string>& matched_keywords);
[[nodiscard]] DecodedContext
decode_normalized(std::string_view normalized, const std::vector<std::string>& matched_keywords);
// A decode as the JSON text stored in job_contexts.decoded_json (the fields in declaration order).
[[nodiscard]] std::string stored_json(const DecodedContext& decoded);
// A description's decode as stored.
[[nodiscard]] std::string decode_json(std::string_view description, const std::vector<std::string>& matched_keywords);
// A stored decode read back without ever failing.
[[nodiscard]] DecodedContext safe_decode(std::string_view raw, std::string_view status);

struct ContextSummary
{
    std::vector<std::string> top_skills; // at most 5
    std::optional<std::string> seniority;

    friend bool operator==(const ContextSummary&, const ContextSummary&) = default;
};
[[nodiscard]] ContextSummary summary(const DecodedContext& decoded);

} // namespace huntloom::priorities
