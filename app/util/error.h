#pragma once

// The one error model: every fallible engine, companies, appdata and documents function returns
// `Result<T>`, a `tl::expected<T, Error>`. The kind says what went wrong in terms a caller can act
// on; `http::error_response` turns it into a status and body through one table, so features never
// pick statuses themselves. Exceptions remain for broken invariants only.

#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace huntloom {

enum class ErrorKind
{
    refused,     // a request the user can correct or retry later; answered 200 with `ok` false
    bad_request, // a request that makes no sense as sent (400)
    forbidden,   // not allowed from where it came (403)
    not_found,   // the thing named does not exist (404)
    conflict,    // the state does not allow it now (409)
    too_large,   // over a size limit (413)
    invalid,     // a field fails its rule (422)
    unavailable, // a dependency is missing or down (503)
    failed,      // something broke on our side (500); the message goes to the log only
};

struct Error
{
    ErrorKind kind = ErrorKind::failed;
    // The machine reason on the wire ("not_found", "scan_running"); empty means the kind's own.
    std::string reason;
    // For the user; never a secret or the content of a request.
    std::string message;
    // The input field at fault, when one is.
    std::optional<std::string> field;

    [[nodiscard]] static Error make(ErrorKind kind, std::string reason, std::string message = {})
    {
        return Error{kind, std::move(reason), std::move(message), std::nullopt};
    }
    [[nodiscard]] Error& at(std::string field_name) &
    {
        field = std::move(field_name);
        return *this;
    }
    [[nodiscard]] Error&& at(std::string field_name) &&
    {
        field = std::move(field_name);
        return std::move(*this);
    }
};

// Result<void> for an operation that returns nothing when it succeeds.
template <class T> using Result = tl::expected<T, Error>;

[[nodiscard]] inline tl::unexpected<Error> fail(ErrorKind kind, std::string reason, std::string message = {})
{
    return tl::unexpected<Error>(Error::make(kind, std::move(reason), std::move(message)));
}

// The kind's name for logs ("not_found").
[[nodiscard]] std::string_view kind_name(ErrorKind kind);

} // namespace huntloom
