#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace huntloom::db {

// One SQLite value: null, integer, real or text. Parameters are bound from these and rows hold them.
class Value
{
public:
    using Storage = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool flag)
        : v_(std::int64_t{flag ? 1 : 0})
    {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) Value(T number)
        : v_(static_cast<std::int64_t>(number))
    {}
    Value(double number)
        : v_(number)
    {}
    Value(std::string text)
        : v_(std::move(text))
    {}
    Value(std::string_view text)
        : v_(std::string(text))
    {}
    Value(const char* text)
        : v_(std::string(text))
    {}
    template <class T> Value(const std::optional<T>& maybe)
    {
        if (maybe) {
            *this = Value(*maybe);
        }
    }

    [[nodiscard]] bool is_null() const { return std::holds_alternative<std::nullptr_t>(v_); }
    [[nodiscard]] bool is_int() const { return std::holds_alternative<std::int64_t>(v_); }
    [[nodiscard]] bool is_real() const { return std::holds_alternative<double>(v_); }
    [[nodiscard]] bool is_text() const { return std::holds_alternative<std::string>(v_); }

    // Typed reads. A number reads as either number type; anything else read as the wrong type is a
    // programming error and throws std::bad_variant_access.
    [[nodiscard]] std::int64_t as_int() const;
    [[nodiscard]] double as_real() const;
    [[nodiscard]] const std::string& as_text() const { return std::get<std::string>(v_); }

    // Reads that map null to nullopt.
    [[nodiscard]] std::optional<std::int64_t> int_or_null() const;
    [[nodiscard]] std::optional<double> real_or_null() const;
    [[nodiscard]] std::optional<std::string> text_or_null() const;

    // The value as text whatever its type ("" for null), as SQLite would convert it.
    [[nodiscard]] std::string to_text() const;

    [[nodiscard]] const Storage& storage() const { return v_; }
    friend bool operator==(const Value&, const Value&) = default;

private:
    Storage v_{nullptr};
};

using Params = std::vector<Value>;

} // namespace huntloom::db
