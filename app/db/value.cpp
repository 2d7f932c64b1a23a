/*
 * Implements Value's reads: numeric reads that accept either stored number type, optional reads
 * that map null to nullopt and are built on them, and a text rendering of any alternative.
 */
#include "db/value.h"

#include <cstdio>

namespace huntloom::db {

std::int64_t Value::as_int() const
{
    // A real read as an integer is truncated toward zero, e.g. 3.7 gives 3. Text or null reaches
    // std::get and throws.
    if (const auto* real = std::get_if<double>(&v_)) {
        return static_cast<std::int64_t>(*real);
    }
    return std::get<std::int64_t>(v_);
}

double Value::as_real() const
{
    if (const auto* integer = std::get_if<std::int64_t>(&v_)) {
        return static_cast<double>(*integer);
    }
    return std::get<double>(v_);
}

std::optional<std::int64_t> Value::int_or_null() const
{
    return is_null() ? std::nullopt : std::optional(as_int());
}

std::optional<double> Value::real_or_null() const
{
    return is_null() ? std::nullopt : std::optional(as_real());
}

std::optional<std::string> Value::text_or_null() const
{
    return is_null() ? std::nullopt : std::optional(to_text());
}

std::string Value::to_text() const
{
    struct Visitor
    {
        std::string operator()(std::nullptr_t) const { return {}; }
        std::string operator()(std::int64_t n) const { return std::to_string(n); }
        std::string operator()(double d) const
        {
            char buffer[32];
            // %.15g prints up to 15 significant digits and drops trailing zeros, so 2.50 renders
            // "2.5" and 1e20 renders "1e+20". The output fits the 32-byte buffer.
            std::snprintf(buffer, sizeof buffer, "%.15g", d);
            return buffer;
        }
        std::string operator()(const std::string& s) const { return s; }
    };
    return std::visit(Visitor{}, v_);
}

} // namespace huntloom::db
