#pragma once

// Declarative validation of request bodies and query strings. A route declares its fields with
// types, defaults and limits; the router validates before the handler runs and answers 422 with a
// `detail` list of problems (`loc`, `msg`, `type`) when anything is wrong.
//
// Conversions are lax by default (a number sent as text, a boolean sent as 0 or 1, "true"/"false"
// in a query); `strict()` turns them off for fields that must arrive in their own JSON type.
// Unknown fields are ignored. Lengths count characters (code points), not bytes.
//
//   http::Schema body;
//   body.add(http::Field::string("name").required().max_length(200));
//   body.add(http::Field::integer("limit").default_int(50).min(1).max(500));
//   body.add(http::Field::list("ids", http::FieldType::integer).max_items(1000));
//   body.add(http::Field::string("stage").one_of({"Saved", "Applied"}).nullable());

#include "http/request.h"
#include "http/response.h"
#include "http/values.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace huntloom::http {

enum class FieldType
{
    integer,
    number,
    boolean,
    string,
    list,
    object,
    any
};

class Field
{
public:
    static Field integer(std::string name) { return Field(std::move(name), FieldType::integer); }
    static Field number(std::string name) { return Field(std::move(name), FieldType::number); }
    static Field boolean(std::string name) { return Field(std::move(name), FieldType::boolean); }
    static Field string(std::string name) { return Field(std::move(name), FieldType::string); }
    static Field object(std::string name) { return Field(std::move(name), FieldType::object); }
    static Field any(std::string name) { return Field(std::move(name), FieldType::any); }
    // A list whose items are all of `item` (integer, number, boolean, string, object or any).
    static Field list(std::string name, FieldType item);

    // Absent → 422 "missing". Without required() or a default, an absent field is null.
    Field& required();
    // Null is a valid value (it is anyway for a field whose default is null).
    Field& nullable();
    // No conversions: the value must already have the declared JSON type.
    Field& strict();

    Field& default_int(std::int64_t value);
    Field& default_number(double value);
    Field& default_bool(bool value);
    Field& default_string(std::string value);
    // Any default as JSON text, e.g. "[]" or "{}".
    Field& default_json(std::string json_text);

    Field& min(double value);         // numbers: value >= min
    Field& max(double value);         // numbers: value <= max
    Field& min_length(std::size_t n); // strings
    Field& max_length(std::size_t n);
    Field& min_items(std::size_t n); // lists
    Field& max_items(std::size_t n);
    Field& one_of(std::vector<std::string> choices); // strings

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] bool is_list() const { return type_ == FieldType::list; }

private:
    friend class Validator;
    Field(std::string name, FieldType type)
        : name_(std::move(name))
        , type_(type)
    {}

    std::string name_;
    FieldType type_;
    FieldType item_type_ = FieldType::any;
    bool required_ = false;
    bool nullable_ = false;
    bool strict_ = false;
    std::optional<std::string> default_json_; // null when absent and not required
    std::optional<double> min_;
    std::optional<double> max_;
    std::optional<std::size_t> min_length_;
    std::optional<std::size_t> max_length_;
    std::optional<std::size_t> min_items_;
    std::optional<std::size_t> max_items_;
    std::vector<std::string> choices_;
};

class Schema
{
public:
    Schema& add(Field field);
    [[nodiscard]] const std::vector<Field>& fields() const { return fields_; }
    [[nodiscard]] bool empty() const { return fields_.empty(); }

private:
    std::vector<Field> fields_;
};

// One element of a problem's location: a key or a list index.
using LocPart = std::variant<std::string, std::int64_t>;

struct Problem
{
    std::vector<LocPart> loc; // e.g. {"body", "ids", 2} or {"query", "page"}
    std::string msg;
    std::string type;
};

using Validated = tl::expected<Values, std::vector<Problem>>;

// Validates a JSON body (an empty body counts as `{}`).
[[nodiscard]] Validated validate_body(const Schema& schema, std::string_view body);
// Validates query parameters; a list field collects every repetition of its parameter.
[[nodiscard]] Validated validate_query(const Schema& schema, const QueryParams& query);

// Status 422 with `detail`: the list of problems, each `loc`, `msg`, `type`.
Response validation_error(const std::vector<Problem>& problems);

} // namespace huntloom::http
