#pragma once

// The wire form of an optional value: the value, or null when there is none.

#include <nlohmann/json.hpp>

#include <optional>

namespace huntloom::api {

template <class T> [[nodiscard]] nlohmann::ordered_json or_null(const std::optional<T>& value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
}

} // namespace huntloom::api
