/*
 * Holds a request's validated fields as one JSON object behind a pointer, together with the set of
 * names the caller actually sent. Copies duplicate the object, and moves hand over the pointer.
 * All the typed getters go through at, which throws std::out_of_range for any name the object does
 * not hold.
 */
#include "http/values.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace huntloom::http {

Values::Values()
    : data_(std::make_unique<nlohmann::json>(nlohmann::json::object()))
{}

Values::Values(nlohmann::json object, std::set<std::string, std::less<>> sent)
    : data_(std::make_unique<nlohmann::json>(std::move(object)))
    , sent_(std::move(sent))
{}

Values::Values(const Values& other)
    : data_(std::make_unique<nlohmann::json>(*other.data_))
    , sent_(other.sent_)
{}

Values::Values(Values&& other) noexcept = default;

Values& Values::operator=(const Values& other)
{
    if (this != &other) {
        data_ = std::make_unique<nlohmann::json>(*other.data_);
        sent_ = other.sent_;
    }
    return *this;
}

Values& Values::operator=(Values&& other) noexcept = default;
Values::~Values() = default;

bool Values::present(std::string_view name) const
{
    return sent_.find(name) != sent_.end();
}

bool Values::has(std::string_view name) const
{
    // data_ is null only in a moved-from object; checking it first makes has answer false there
    // instead of dereferencing.
    return data_ && data_->is_object() && data_->contains(std::string(name));
}

bool Values::is_null(std::string_view name) const
{
    // True both for a field the object lacks and for one stored as null, so is_null can be asked
    // before any typed read.
    return !has(name) || at(name).is_null();
}

const nlohmann::json& Values::at(std::string_view name) const
{
    // has is checked first so that an unknown name throws std::out_of_range carrying the field's
    // name.
    if (!has(name)) {
        throw std::out_of_range("undeclared field: " + std::string(name));
    }
    return data_->at(std::string(name));
}

std::int64_t Values::get_int(std::string_view name) const
{
    return at(name).get<std::int64_t>();
}

double Values::get_number(std::string_view name) const
{
    return at(name).get<double>();
}

bool Values::get_bool(std::string_view name) const
{
    return at(name).get<bool>();
}

std::string Values::get_string(std::string_view name) const
{
    return at(name).get<std::string>();
}

std::vector<std::int64_t> Values::get_ints(std::string_view name) const
{
    return at(name).get<std::vector<std::int64_t>>();
}

std::vector<std::string> Values::get_strings(std::string_view name) const
{
    return at(name).get<std::vector<std::string>>();
}

} // namespace huntloom::http
