/*
 * Checks a request body or query string against a Schema of Fields built with chained setters, and
 * produces either a Values object or a list of Problems that validation_error renders as a 422.
 * validate_body and validate_query each wrap their input in a lookup function and hand it to
 * Validator::run. run walks the schema in order, fills defaults or nulls for absent fields and
 * passes present ones to check. check coerces the value with convert, then applies check_limits
 * or, for lists, check_items, which validates each item against a copy of the field's limits.
 * Problems pile up in the Validator, so a single answer reports every wrong field at once.
 */
#include "http/validation.h"

#include "util/json.h"
#include "util/number.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <set>

namespace huntloom::http {

using nlohmann::json;

// The item type matters only in check_items; the list's own length and value limits are applied to
// each item there.
Field Field::list(std::string name, FieldType item)
{
    Field field(std::move(name), FieldType::list);
    field.item_type_ = item;
    return field;
}

Field& Field::required()
{
    required_ = true;
    return *this;
}
Field& Field::nullable()
{
    nullable_ = true;
    return *this;
}
Field& Field::strict()
{
    strict_ = true;
    return *this;
}
// Every kind of default is stored as JSON text in one member and parsed again by default_value
// whenever the field is absent.
Field& Field::default_int(std::int64_t value)
{
    default_json_ = std::to_string(value);
    return *this;
}
Field& Field::default_number(double value)
{
    default_json_ = json(value).dump();
    return *this;
}
Field& Field::default_bool(bool value)
{
    default_json_ = value ? "true" : "false";
    return *this;
}
Field& Field::default_string(std::string value)
{
    default_json_ = json(std::move(value)).dump();
    return *this;
}
Field& Field::default_json(std::string json_text)
{
    default_json_ = std::move(json_text);
    return *this;
}
Field& Field::min(double value)
{
    min_ = value;
    return *this;
}
Field& Field::max(double value)
{
    max_ = value;
    return *this;
}
Field& Field::min_length(std::size_t n)
{
    min_length_ = n;
    return *this;
}
Field& Field::max_length(std::size_t n)
{
    max_length_ = n;
    return *this;
}
Field& Field::min_items(std::size_t n)
{
    min_items_ = n;
    return *this;
}
Field& Field::max_items(std::size_t n)
{
    max_items_ = n;
    return *this;
}
Field& Field::one_of(std::vector<std::string> choices)
{
    choices_ = std::move(choices);
    return *this;
}

Schema& Schema::add(Field field)
{
    fields_.push_back(std::move(field));
    return *this;
}

namespace {

std::string trim(std::string_view text)
{
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) {
        return {};
    }
    auto end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

std::optional<std::int64_t> parse_int_text(std::string_view raw)
{
    std::string text = trim(raw);
    // A leading '+' is dropped after trimming, so " +42 " reaches util::parse_int as "42".
    if (!text.empty() && text.front() == '+') {
        text.erase(0, 1);
    }
    return util::parse_int(text);
}

std::optional<double> parse_number_text(std::string_view raw)
{
    std::string text = trim(raw);
    // std::from_chars does not take a leading '+', so it is stripped here; " +2.5 " parses as 2.5.
    if (!text.empty() && text.front() == '+') {
        text.erase(0, 1);
    }
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars must consume the whole text and give a finite value: "1.5x" fails the end check,
    // "inf" or "nan" fail isfinite, and an empty string is refused as well.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<bool> parse_bool_text(std::string_view raw)
{
    std::string text = trim(raw);
    for (char& c : text) {
        c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    }
    // The words are compared after lower-casing, so " Yes " and "ON" read as true; anything else,
    // the empty string included, gives nullopt.
    for (const char* yes : {"1", "true", "t", "yes", "y", "on"}) {
        if (text == yes) {
            return true;
        }
    }
    for (const char* no : {"0", "false", "f", "no", "n", "off"}) {
        if (text == no) {
            return false;
        }
    }
    return std::nullopt;
}

std::size_t code_points(std::string_view text)
{
    std::size_t count = 0;
    for (unsigned char c : text) {
        // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é" stored in two
        // bytes counts as one character.
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

std::string number_text(double value)
{
    return fmt::format("{}", value);
}

// Result of convert: value is set on success; otherwise type and msg hold the problem's code and
// text.
struct Outcome
{
    std::optional<json> value;
    std::string type;
    std::string msg;
};

Outcome fail(std::string type, std::string msg)
{
    return {std::nullopt, std::move(type), std::move(msg)};
}

// One scalar or structured value against a type, before limits. `from_query` means the input is
// query text, where every type arrives as a string.
Outcome convert(const json& input, FieldType type, bool strict, bool from_query)
{
    switch (type) {
    case FieldType::integer:
        // Integers end up in SQLite's signed 64-bit columns; a larger one would wrap round.
        if (input.is_number_unsigned() && input.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) {
            return fail("int_too_large", "Input should be an integer of at most 19 digits");
        }
        if (input.is_number_integer()) {
            return {input, {}, {}};
        }
        if (!strict && input.is_number_float()) {
            double d = input.get<double>();
            // A whole float becomes an integer only below 9.0e18 in magnitude, well inside int64:
            // 3.0 gives 3, while 3.5 and 1e19 both give int_from_float.
            if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e18) {
                return {json(static_cast<std::int64_t>(d)), {}, {}};
            }
            return fail("int_from_float", "Input should be a valid integer, got a number with a fractional part");
        }
        if (!strict && input.is_boolean()) {
            return {json(input.get<bool>() ? 1 : 0), {}, {}};
        }
        // strict cannot forbid text for a query field, since no query field could then ever be
        // valid.
        if ((!strict || from_query) && input.is_string()) {
            if (auto parsed = parse_int_text(input.get_ref<const std::string&>())) {
                return {json(*parsed), {}, {}};
            }
            return fail("int_parsing", "Input should be a valid integer, unable to parse string as an integer");
        }
        return fail("int_type", "Input should be a valid integer");
    case FieldType::number:
        // Any JSON number, integer or float, is stored as a double, so 5 comes back as 5.0.
        if (input.is_number() && !input.is_boolean()) {
            return {json(input.get<double>()), {}, {}};
        }
        if ((!strict || from_query) && input.is_string()) {
            if (auto parsed = parse_number_text(input.get_ref<const std::string&>())) {
                return {json(*parsed), {}, {}};
            }
            return fail("float_parsing", "Input should be a valid number, unable to parse string as a number");
        }
        return fail("float_type", "Input should be a valid number");
    case FieldType::boolean:
        if (input.is_boolean()) {
            return {input, {}, {}};
        }
        // Lax mode accepts only numbers equal to 0 or 1, so 1 and 1.0 give true while 2 falls
        // through to bool_type.
        if (!strict && input.is_number() && (input == 0 || input == 1)) {
            return {json(input == 1), {}, {}};
        }
        if ((!strict || from_query) && input.is_string()) {
            if (auto parsed = parse_bool_text(input.get_ref<const std::string&>())) {
                return {json(*parsed), {}, {}};
            }
            return fail("bool_parsing", "Input should be a valid boolean, unable to interpret input");
        }
        return fail("bool_type", "Input should be a valid boolean");
    case FieldType::string:
        if (input.is_string()) {
            return {input, {}, {}};
        }
        return fail("string_type", "Input should be a valid string");
    case FieldType::object:
        if (input.is_object()) {
            return {input, {}, {}};
        }
        return fail("dict_type", "Input should be a valid dictionary");
    case FieldType::list:
        if (input.is_array()) {
            return {input, {}, {}};
        }
        return fail("list_type", "Input should be a valid list");
    case FieldType::any:
        return {input, {}, {}};
    }
    // Reached only for a FieldType value outside the listed enumerators.
    return fail("value_error", "Invalid value");
}

std::string choices_text(const std::vector<std::string>& choices)
{
    std::string out;
    // Joins with commas and a final "or": {"Saved", "Applied", "Rejected"} gives 'Saved',
    // 'Applied' or 'Rejected'.
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i > 0) {
            out += i + 1 == choices.size() ? " or " : ", ";
        }
        out += "'" + choices[i] + "'";
    }
    return out;
}

} // namespace

// Checks one field's value (already present and not null) and its limits.
class Validator
{
public:
    Validator(std::string_view where, bool from_query)
        : where_(where)
        , from_query_(from_query)
    {}

    // Returns the converted value only if neither conversion nor the limits added a problem for
    // it; comparing the problem count before and after tells this, because problems from earlier
    // fields are already in problems_.
    std::optional<json> check(const Field& field, const json& input, std::vector<LocPart> loc)
    {
        Outcome outcome = convert(input, field.type_, field.strict_, from_query_);
        if (!outcome.value) {
            problems_.push_back({std::move(loc), outcome.msg, outcome.type});
            return std::nullopt;
        }
        json& value = *outcome.value;
        std::size_t before = problems_.size();
        // A list's limits apply to its items through check_items; check_limits looks only at
        // numbers and strings and would find nothing to compare on an array.
        if (field.type_ == FieldType::list) {
            check_items(field, value, loc);
        } else {
            check_limits(field, value, loc);
        }
        return problems_.size() == before ? std::optional<json>(std::move(value)) : std::nullopt;
    }

    Validated run(const Schema& schema, const std::function<std::optional<json>(const Field&)>& lookup);

private:
    void missing(const Field& field)
    {
        problems_.push_back({{std::string(where_), field.name_}, "Field required", "missing"});
    }
    void add(Problem problem) { problems_.push_back(std::move(problem)); }

    void check_items(const Field& field, json& value, const std::vector<LocPart>& loc)
    {
        std::size_t n = value.size();
        if (field.min_items_ && n < *field.min_items_) {
            add(
                {loc,
                 fmt::format("List should have at least {} items after validation, not {}", *field.min_items_, n),
                 "too_short"});
        }
        if (field.max_items_ && n > *field.max_items_) {
            add(
                {loc,
                 fmt::format("List should have at most {} items after validation, not {}", *field.max_items_, n),
                 "too_long"});
            return; // do not report every item of an oversized list
        }
        // Each item is checked as a field of the item type that inherits strictness, range,
        // lengths and choices, so max(500) on an integer list caps every item.
        Field item(field.name_, field.item_type_);
        item.strict_ = field.strict_;
        item.min_ = field.min_;
        item.max_ = field.max_;
        item.min_length_ = field.min_length_;
        item.max_length_ = field.max_length_;
        item.choices_ = field.choices_;
        for (std::size_t i = 0; i < n; ++i) {
            auto item_loc = loc;
            item_loc.emplace_back(static_cast<std::int64_t>(i));
            // Converted items replace the originals in place, so "7" in a lax integer list is
            // stored as 7; a failing item stays as it was, but its problem makes check refuse the
            // whole list.
            if (auto converted = check(item, value[i], std::move(item_loc))) {
                value[i] = std::move(*converted);
            }
        }
    }

    void check_limits(const Field& field, const json& value, const std::vector<LocPart>& loc)
    {
        if (value.is_number()) {
            double d = value.get<double>();
            // Both bounds are inclusive: with min(1).max(500), 1 and 500 pass, 0 gives
            // greater_than_equal and 501 gives less_than_equal.
            if (field.min_ && d < *field.min_) {
                add(
                    {loc,
                     "Input should be greater than or equal to " + number_text(*field.min_),
                     "greater_than_equal"});
            }
            if (field.max_ && d > *field.max_) {
                add({loc, "Input should be less than or equal to " + number_text(*field.max_), "less_than_equal"});
            }
        }
        if (value.is_string()) {
            const auto& text = value.get_ref<const std::string&>();
            std::size_t n = code_points(text);
            if (field.min_length_ && n < *field.min_length_) {
                add(
                    {loc,
                     fmt::format("String should have at least {} characters", *field.min_length_),
                     "string_too_short"});
            }
            if (field.max_length_ && n > *field.max_length_) {
                add(
                    {loc,
                     fmt::format("String should have at most {} characters", *field.max_length_),
                     "string_too_long"});
            }
            // Choices are compared byte for byte, so "saved" against one_of({"Saved"}) is a
            // literal_error.
            if (!field.choices_.empty() &&
                std::find(field.choices_.begin(), field.choices_.end(), text) == field.choices_.end()) {
                add({loc, "Input should be " + choices_text(field.choices_), "literal_error"});
            }
        }
    }

    std::string_view where_;
    bool from_query_;
    std::vector<Problem> problems_;
};

namespace {

json default_value(const std::optional<std::string>& default_text)
{
    // No default yields null, and so does a default whose text fails to parse.
    if (!default_text) {
        return nullptr;
    }
    auto parsed = util::parse_json(*default_text);
    return parsed ? *parsed : json(nullptr);
}

} // namespace

// `lookup` gives the raw input of a field, or nullopt when it is absent.
Validated Validator::run(const Schema& schema, const std::function<std::optional<json>(const Field&)>& lookup)
{
    json out = json::object();
    // Holds the names that lookup found, null ones included, and becomes Values::present; fields
    // filled with a default are left out.
    std::set<std::string, std::less<>> sent;
    for (const Field& field : schema.fields()) {
        std::optional<json> input = lookup(field);
        if (!input) {
            // A required field that has a default gets the default instead of a "missing" problem.
            if (field.required_ && !field.default_json_) {
                missing(field);
            } else {
                out[field.name_] = default_value(field.default_json_);
            }
            continue;
        }
        sent.insert(field.name_);
        // Null passes when nullable() was set or when the field would have defaulted to null
        // anyway; otherwise null goes through check like any other value, so a required string
        // answers string_type.
        bool null_allowed = field.nullable_ || (!field.required_ && !field.default_json_);
        if (input->is_null() && null_allowed) {
            out[field.name_] = nullptr;
            continue;
        }
        if (auto value = check(field, *input, {std::string(where_), field.name_})) {
            out[field.name_] = std::move(*value);
        }
    }
    if (!problems_.empty()) {
        return tl::unexpected(std::move(problems_));
    }
    return Values(std::move(out), std::move(sent));
}

Validated validate_body(const Schema& schema, std::string_view body)
{
    json parsed = json::object();
    // A body of nothing but whitespace counts as {}, so a route whose fields all have defaults
    // accepts an empty request.
    if (body.find_first_not_of(" \t\r\n") != std::string_view::npos) {
        auto document = util::parse_json(body);
        if (!document) {
            return tl::unexpected(std::vector<Problem>{{{std::string("body")}, "JSON decode error", "json_invalid"}});
        }
        parsed = std::move(*document);
    }
    // An array or scalar body is refused as a whole before any field is looked up.
    if (!parsed.is_object()) {
        return tl::unexpected(std::vector<Problem>{
            {{std::string("body")},
             "Input should be a valid dictionary or object to extract fields from",
             "model_attributes_type"}});
    }
    Validator validator("body", false);
    return validator.run(schema, [&parsed](const Field& field) -> std::optional<json> {
        auto it = parsed.find(field.name());
        if (it == parsed.end()) {
            return std::nullopt;
        }
        return *it;
    });
}

Validated validate_query(const Schema& schema, const QueryParams& query)
{
    Validator validator("query", true);
    return validator.run(schema, [&query](const Field& field) -> std::optional<json> {
        if (!query.present(field.name())) {
            return std::nullopt;
        }
        // A list field takes every repetition as strings, so ?ids=1&ids=2 gives ["1","2"], which
        // check_items then converts item by item; any other field takes only the first value.
        if (field.is_list()) {
            return json(query.all(field.name()));
        }
        return json(*query.first(field.name()));
    });
}

Response validation_error(const std::vector<Problem>& problems)
{
    // ordered_json keeps each entry's keys in the order loc, msg, type, and each loc part is
    // written as its own string or integer.
    nlohmann::ordered_json detail = nlohmann::ordered_json::array();
    for (const Problem& problem : problems) {
        nlohmann::ordered_json loc = nlohmann::ordered_json::array();
        for (const LocPart& part : problem.loc) {
            std::visit([&loc](const auto& v) { loc.push_back(v); }, part);
        }
        detail.push_back({{"loc", loc}, {"msg", problem.msg}, {"type", problem.type}});
    }
    return json_response({{"detail", detail}}, 422);
}

} // namespace huntloom::http
