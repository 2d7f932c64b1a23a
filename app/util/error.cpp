/*
 * Maps each ErrorKind to its log name; a value outside the listed enumerators falls through the
 * switch to "failed", the same name as ErrorKind::failed.
 */
#include "util/error.h"

namespace huntloom {

std::string_view kind_name(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::refused:
        return "refused";
    case ErrorKind::bad_request:
        return "bad_request";
    case ErrorKind::forbidden:
        return "forbidden";
    case ErrorKind::not_found:
        return "not_found";
    case ErrorKind::conflict:
        return "conflict";
    case ErrorKind::too_large:
        return "too_large";
    case ErrorKind::invalid:
        return "invalid";
    case ErrorKind::unavailable:
        return "unavailable";
    case ErrorKind::failed:
        return "failed";
    }
    return "failed";
}

} // namespace huntloom
