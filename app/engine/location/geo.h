#pragma once

// Location eligibility: whether a posting's free-text location fits the user's places and mode.
// Deterministic and offline. Build one GeoContext per settings value (it precomputes the user's
// place profile) and classify any number of postings against it from any thread.

#include "engine/location/metros.h"
#include "engine/location/settings.h"
#include "engine/location/vocabulary.h"

#include <concepts>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace huntloom::location {

inline constexpr std::string_view StatusEligible = "eligible";
inline constexpr std::string_view StatusIneligible = "ineligible";
inline constexpr std::string_view StatusUnresolved = "unresolved";

// The result of evaluate_detailed; every text is a constant with static storage.
struct Eligibility
{
    std::string_view status;
    bool passes = false;
    std::string_view strength; // "city", "state", "remote" or "unknown"
    std::string_view reason;

    friend bool operator==(const Eligibility&, const Eligibility&) = default;
};

// The user's places, resolved once per settings value.
struct GeoProfile
{
    std::vector<std::string> cities; // normalized
    std::vector<std::string> metros; // normalized metro names
    StateMask states = 0;
    CountryMask countries = 0;
    // Countries the user listed as places of their own (not implied by a state, city or area).
    CountryMask named_countries = 0;

    [[nodiscard]] bool configured() const
    {
        return !cities.empty() || !metros.empty() || states != 0 || countries != 0;
    }
};

[[nodiscard]] GeoProfile build_profile(const LocationSettings& settings, const MetroTable& metros);

// A remote posting's scope for one piece of its location text.
struct RemoteScope
{
    bool broad = false;
    bool explicit_scope = false;
    StateMask states = 0;
    CountryMask countries = 0;
    std::vector<std::string> cities; // normalized
    std::vector<std::string> metros; // normalized metro names
};

class GeoContext
{
public:
    // `metros` must outlive the context.
    GeoContext(LocationSettings settings, const MetroTable& metros);
    GeoContext(const GeoContext&) = delete;
    GeoContext& operator=(const GeoContext&) = delete;
    GeoContext(GeoContext&&) = default;

    [[nodiscard]] const LocationSettings& settings() const { return settings_; }
    [[nodiscard]] const GeoProfile& profile() const { return profile_; }
    [[nodiscard]] const MetroTable& metros() const { return *metros_; }

    [[nodiscard]] RemoteScope remote_scope(std::string_view piece) const;
    // (passes, strength) of the on-site and the remote rules alone.
    [[nodiscard]] std::pair<bool, std::string_view> onsite_match(std::string_view location) const;
    [[nodiscard]] bool remote_match(std::string_view location) const;

private:
    [[nodiscard]] bool city_known(const std::string& normalized) const;

    LocationSettings settings_;
    const MetroTable* metros_;
    GeoProfile profile_;
    std::vector<Words> city_words_; // views into profile_.cities
};

// A location with the source of its evidence ("conflict" makes it unresolved).
struct LocationEvidence
{
    std::string_view location;
    std::string_view location_source;
};

[[nodiscard]] Eligibility evaluate_detailed(const LocationEvidence& evidence, const GeoContext& context);
[[nodiscard]] inline Eligibility evaluate_detailed(std::string_view location, const GeoContext& context)
{
    return evaluate_detailed(LocationEvidence{location, {}}, context);
}
// Any posting-like record with `location` and `location_source`.
template <class P>
requires requires(const P& p)
{
    {
        p.location
        } -> std::convertible_to<std::string_view>;
    {
        p.location_source
        } -> std::convertible_to<std::string_view>;
}
[[nodiscard]] Eligibility evaluate_detailed(const P& posting, const GeoContext& context)
{
    return evaluate_detailed(LocationEvidence{posting.location, posting.location_source}, context);
}

// The older two-value form (passes, strength): lets a blank location pass even with places listed.
[[nodiscard]] std::pair<bool, std::string_view> evaluate(std::string_view location, const GeoContext& context);

} // namespace huntloom::location
