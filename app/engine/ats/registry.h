#pragma once

// The ordered registry of the 24 connectors and the functions that decide which one owns an
// address. Pure: no network, no state beyond the constant registry.

#include "engine/ats/connector.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::ats {

// ADAPTERS: the order decides which connector claims an address first and in which order
// discovery guesses.
[[nodiscard]] const std::vector<const Connector*>& adapters();
// BY_NAME.
[[nodiscard]] const std::map<std::string_view, const Connector*, std::less<>>& by_name();
// SUPPORTED: the 24 names in registry order.
[[nodiscard]] const std::vector<std::string_view>& supported();

// The first connector in registry order whose matches_url is true, or null.
[[nodiscard]] const Connector* adapter_for_url(std::string_view url);
// Exact, case-sensitive lookup by NAME, or null.
[[nodiscard]] const Connector* adapter_for_name(std::string_view name);

// One canonical supported board address for an address found in a page, or nullopt. The address
// must stay within the service's own registrable domain, so text harvested from a page can never
// point a connector at an arbitrary host.
[[nodiscard]] std::optional<std::string> canonical_candidate_url(std::string_view url);

// Up to `limit` distinct canonical board addresses found in HTML or other text, in document order
// (protocol-relative and JSON-escaped addresses included).
[[nodiscard]] std::vector<std::string> supported_candidate_urls(std::string_view text, int limit = 6);

} // namespace huntloom::ats
