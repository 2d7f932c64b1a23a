/*
 * Writes a user priority and a match reason as ordered JSON, naming their kinds through the
 * priorities module and writing absent optional members as null.
 */
#include "api/wire/priorities.h"

#include <nlohmann/json.hpp>

namespace huntloom::api {

using Json = nlohmann::ordered_json;

Json to_json(const priorities::Priority& priority)
{
    Json out;
    out["id"] = priority.id;
    out["kind"] = priorities::kind_name(priority.kind);
    out["value"] = priority.value;
    // An absent company id or minimum pay is written as null rather than omitted, so every key is
    // always present.
    out["company_id"] = priority.company_id ? Json(*priority.company_id) : Json();
    out["pay_min"] = priority.pay_min ? Json(*priority.pay_min) : Json();
    out["position"] = priority.position;
    return out;
}

Json to_json(const priorities::Reason& reason)
{
    Json out;
    out["kind"] = priorities::reason_kind_name(reason.kind);
    out["text"] = reason.text;
    out["token"] = reason.token ? Json(*reason.token) : Json();
    return out;
}

} // namespace huntloom::api
