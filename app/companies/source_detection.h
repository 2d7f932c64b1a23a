#pragma once

// The address facts the catalog needs from the connector registry: which tracking system owns an
// address, its board slug, and its host.

#include <optional>
#include <string>
#include <string_view>

namespace huntloom::companies {

// The tracking system that owns the address, else "custom".
[[nodiscard]] std::string detect_source(std::string_view url);
// The board slug of an address some tracking system owns, else nullopt.
[[nodiscard]] std::optional<std::string> slug_for(std::string_view url);
// The lower-cased network location ("https://" assumed without a scheme); port may remain.
[[nodiscard]] std::string hostname(std::string_view url);

} // namespace huntloom::companies
