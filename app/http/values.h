#pragma once

// The fields of a request body or query after validation. Every declared field is there (absent
// ones hold their default); `present` tells whether the caller actually sent the field, which
// routes need when "not given" and "given as the default" mean different things.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::http {

class Values
{
public:
    Values();
    Values(nlohmann::json object, std::set<std::string, std::less<>> sent);
    Values(const Values& other);
    Values(Values&& other) noexcept;
    Values& operator=(const Values& other);
    Values& operator=(Values&& other) noexcept;
    ~Values();

    // The caller sent the field (for a query: the parameter appeared, even without a value).
    [[nodiscard]] bool present(std::string_view name) const;
    // The field exists in the validated object (declared, or sent while undeclared fields are kept).
    [[nodiscard]] bool has(std::string_view name) const;
    [[nodiscard]] bool is_null(std::string_view name) const;

    // Typed reads of declared fields. A null or missing field throws std::out_of_range: a handler
    // reading a field its schema does not declare is a programming error (answered 500).
    [[nodiscard]] std::int64_t get_int(std::string_view name) const;
    [[nodiscard]] double get_number(std::string_view name) const;
    [[nodiscard]] bool get_bool(std::string_view name) const;
    [[nodiscard]] std::string get_string(std::string_view name) const;
    [[nodiscard]] std::vector<std::int64_t> get_ints(std::string_view name) const;
    [[nodiscard]] std::vector<std::string> get_strings(std::string_view name) const;

    [[nodiscard]] const nlohmann::json& at(std::string_view name) const;
    // The whole validated object.
    [[nodiscard]] const nlohmann::json& json() const { return *data_; }

private:
    std::unique_ptr<nlohmann::json> data_;
    std::set<std::string, std::less<>> sent_;
};

} // namespace huntloom::http
