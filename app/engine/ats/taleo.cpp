// Taleo Business Edition: career sections at {pod}.tbe.taleo.net/{pod…}/ats/careers/… with the
// org and cws query values, read from the server-rendered search results. Enterprise Taleo hosts
// ({company}.taleo.net) are not recognised; they are read as custom pages.

#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"

namespace huntloom::ats {

namespace {

constexpr std::string_view PodSuffix = ".tbe.taleo.net";

// Splits a path on "/" and drops empty pieces, so "/ch04/ats/careers/" and "ch04//ats/careers"
// both give ch04, ats, careers; an empty path gives no segments. The views point into the caller's
// text and live only as long as it does.
std::vector<std::string_view> segments(std::string_view path)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // Using "<=" lets a piece that starts at the very end be read once. The loop always stops at
    // the break once no further "/" is found.
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        std::string_view piece =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!piece.empty()) {
            out.push_back(piece);
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return out;
}

std::optional<std::string> org(std::string_view url)
{
    auto address = recognize::web_address(url);
    if (!address || address->host.size() <= PodSuffix.size() || !address->host.ends_with(PodSuffix)) {
        return std::nullopt;
    }
    std::string pod_label = address->host.substr(0, address->host.size() - PodSuffix.size());
    // A dotted label such as "a.b" in front of the domain is refused, so only one level below the
    // pod domain counts.
    if (pod_label.find('.') != std::string::npos) {
        return std::nullopt;
    }
    auto parts = segments(address->path);
    if (parts.size() < 3 || recognize::lower(parts[1]) != "ats" || recognize::lower(parts[2]) != "careers" ||
        !recognize::lower(parts[0]).starts_with(pod_label)) {
        return std::nullopt;
    }
    auto org_value = recognize::query_param(address->query, "org", "ORG");
    auto cws_value = recognize::query_param(address->query, "cws", "CWS");
    if (!org_value || !cws_value) {
        return std::nullopt;
    }
    return org_value;
}

class Taleo final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "taleo"; }

    // Recognition and slug both go through org(), so an address that is recognised always yields a
    // slug.
    [[nodiscard]] bool matches_url(std::string_view text) const override { return org(text).has_value(); }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override { return org(url); }

    // No address is built from a slug alone, so the name-only guessing in discovery skips this
    // connector.
    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view /*slug*/) const override { return {}; }

    [[nodiscard]] bool has_api_jobs_from_url() const override { return true; }

    [[nodiscard]] BoardResult api_jobs_from_url(fetch::Session& /*session*/, std::string_view /*url*/) const override
    {
        return not_available_yet("api_jobs_from_url");
    }
};

} // namespace

// A function-local static is built once, on the first call, and every call returns that same
// instance.
const Connector& taleo()
{
    static const Taleo connector;
    return connector;
}

} // namespace huntloom::ats
