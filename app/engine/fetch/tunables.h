#pragma once

// The fixed politeness limits of every outgoing request. They ship with the program; they are not
// user settings.

#include <array>
#include <cstddef>
#include <string_view>

namespace huntloom::fetch {

inline constexpr double TimeoutSeconds = 15.0;
inline constexpr int RetryCount = 2;
inline constexpr double BackoffSeconds = 1.5;
inline constexpr int Concurrency = 16;
inline constexpr int PerHostConcurrency = 2;
inline constexpr int PerHostInflight = 2;
inline constexpr double PerHostInterval = 0.5;
inline constexpr int AtsPerHostInflight = 1;
inline constexpr double AtsPerHostInterval = 1.0;
inline constexpr int Max429Attempts = 7;
inline constexpr double Max429WaitSeconds = 300.0;
inline constexpr std::array<int, 5> RetryStatuses = {429, 500, 502, 503, 504};
inline constexpr double PoliteDelayMin = 0.3;
inline constexpr double PoliteDelayMax = 0.8;
// The largest board or page answer read (decoded bytes); past it the fetch fails and nothing of
// the answer is used. Real boards answer a few megabytes at most.
inline constexpr std::size_t MaxAnswerBytes = std::size_t{32} * 1024 * 1024;

inline constexpr std::array<std::string_view, 4> UserAgents = {
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 Safari/537.36",
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/122.0.0.0 Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/123.0.0.0 "
    "Safari/537.36",
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:124.0) Gecko/20100101 Firefox/124.0",
};

inline constexpr std::string_view DefaultAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
inline constexpr std::string_view DefaultAcceptLanguage = "en-US,en;q=0.9";

// Public job-board API hosts that many companies share: they get the stricter ATS limits.
inline constexpr std::array<std::string_view, 5> SharedApiHosts = {
    "boards-api.greenhouse.io",
    "api.lever.co",
    "api.ashbyhq.com",
    "apply.workable.com",
    "api.smartrecruiters.com",
};

// Every host under these tenant domains is one shared service as well (Workday's jobs and site
// domains, Paycom).
inline constexpr std::array<std::string_view, 3> SharedTenantDomains = {
    "myworkdayjobs.com",
    "myworkdaysite.com",
    "paycomonline.net",
};

} // namespace huntloom::fetch
