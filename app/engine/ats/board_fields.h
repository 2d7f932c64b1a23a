#pragma once

// Reading helpers for the JSON board connectors. Any field of a board answer may be missing or of
// the wrong type; these give empty text or false instead of failing. Included only by connector
// sources, which decode the answers anyway, so the full JSON header is fine here.

#include "engine/ats/posting.h"
#include "engine/html/strip.h"
#include "engine/text/normalize.h"
#include "util/unicode.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace huntloom::ats::board {

// The member of an object, or null when `value` is not an object or lacks it.
[[nodiscard]] inline const nlohmann::json* member(const nlohmann::json& value, std::string_view key)
{
    if (!value.is_object()) {
        return nullptr;
    }
    auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

// The member when it is an object itself, else null.
[[nodiscard]] inline const nlohmann::json* object(const nlohmann::json& value, std::string_view key)
{
    const nlohmann::json* found = member(value, key);
    return found != nullptr && found->is_object() ? found : nullptr;
}

// A text member as given, or empty text.
[[nodiscard]] inline std::string text(const nlohmann::json& value, std::string_view key)
{
    const nlohmann::json* found = member(value, key);
    return found != nullptr && found->is_string() ? found->get<std::string>() : std::string();
}

[[nodiscard]] inline std::string text(const nlohmann::json* value, std::string_view key)
{
    return value == nullptr ? std::string() : text(*value, key);
}

// A trimmed text member, or empty text.
[[nodiscard]] inline std::string trimmed(const nlohmann::json& value, std::string_view key)
{
    return std::string(util::trim(text(value, key)));
}

[[nodiscard]] inline std::string trimmed(const nlohmann::json* value, std::string_view key)
{
    return value == nullptr ? std::string() : trimmed(*value, key);
}

// True only for a boolean true.
[[nodiscard]] inline bool flag(const nlohmann::json* value, std::string_view key)
{
    const nlohmann::json* found = value == nullptr ? nullptr : member(*value, key);
    return found != nullptr && found->is_boolean() && found->get<bool>();
}

// An identifier given as text or as an integer, as text; empty otherwise.
[[nodiscard]] inline std::string id_text(const nlohmann::json& value, std::string_view key)
{
    const nlohmann::json* found = member(value, key);
    if (found == nullptr) {
        return {};
    }
    if (found->is_string()) {
        return std::string(util::trim(found->get_ref<const std::string&>()));
    }
    if (found->is_number_integer()) {
        return found->dump();
    }
    return {};
}

// The non-empty (after trimming) parts joined by `separator`.
[[nodiscard]] inline std::string join_present(std::initializer_list<std::string> parts, std::string_view separator)
{
    std::string out;
    for (const std::string& part : parts) {
        std::string_view piece = util::trim(part);
        if (piece.empty()) {
            continue;
        }
        if (!out.empty()) {
            out += separator;
        }
        out += piece;
    }
    return out;
}

// Plain text of a description fragment; markup the parser cannot take gives empty text.
[[nodiscard]] inline std::string plain_text(std::string_view html)
{
    try {
        return html::strip_html(html);
    } catch (const std::exception&) {
        return {};
    }
}

[[nodiscard]] inline Posting
posting(std::string_view source, std::string title, std::string url, std::string location, std::string description)
{
    Posting out;
    out.title = std::move(title);
    out.url = std::move(url);
    out.location = std::move(location);
    out.description = std::move(description);
    out.source = std::string(source);
    return out;
}

} // namespace huntloom::ats::board
