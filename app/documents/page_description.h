#pragma once

// The description a fetched posting page carries: the first JobPosting of its structured data,
// else the text of the whole page body.

#include <cstddef>
#include <string>
#include <string_view>

namespace huntloom::documents {

// The longest page-body text kept, in characters.
inline constexpr std::size_t MaxPageTextLength = 50'000;

// Plain text, markup stripped and white space normalised; empty when the page has none.
[[nodiscard]] std::string description_from_page(std::string_view html);

} // namespace huntloom::documents
