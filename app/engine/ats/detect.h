#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace huntloom::ats {

// The NAME of the connector that owns `url`; failing that, of the first connector (registry
// order) that recognises a board embedded in the first 4,000 characters of `html`; else "custom".
[[nodiscard]] std::string detect_source(std::string_view url = {}, std::string_view html = {});

// The owning connector's slug for the address, or nullopt when no connector owns it.
[[nodiscard]] std::optional<std::string> slug_for(std::string_view url);

} // namespace huntloom::ats
