#pragma once

#include <string>
#include <string_view>

namespace huntloom::ats {

// The connector value of a company whose postings come from its own careers page.
inline constexpr std::string_view CUSTOM = "custom";

// One normalized job posting, whatever source produced it. Fields in their documented order.
struct Posting
{
    std::string title;               // trimmed; never empty
    std::string url;                 // detail or apply page, absolute where the source allows
    std::string location;            // free text as the source states it
    std::string description;         // plain text, HTML stripped, white space collapsed
    std::string source;              // connector NAME, "custom" or a search source's name
    std::string location_source;     // "jsonld", "row", "title_url", "conflict" or empty
    std::string location_confidence; // "high", "medium", "low" or empty

    friend bool operator==(const Posting&, const Posting&) = default;
};

} // namespace huntloom::ats
