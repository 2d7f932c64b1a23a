/*
 * Registers three routes over a job's stored description: reading it, replacing it with pasted
 * text, and fetching it again from the posting page. Each handler opens its own database
 * connection, calls the matching documents function and returns the resulting record as JSON. The
 * refresh route also builds a fresh fetch session for each request from the configured factory.
 */
#include "api/apply_kit.h"

#include "db/database.h"
#include "documents/apply_job.h"
#include "engine/fetch/session.h"
#include "http/validation.h"

#include <nlohmann/json.hpp>

namespace huntloom::api {

namespace {

using Json = nlohmann::ordered_json;

// The longest description a user may paste, in characters (a fetched page keeps at most 50,000).
constexpr std::size_t MaxPastedDescriptionLength = 100'000;

// Copies each decoded field to a key of the same name; ordered_json keeps insertion order, so the
// keys appear in exactly this order.
Json to_json(const priorities::DecodedContext& d)
{
    Json out;
    out["responsibilities"] = d.responsibilities;
    out["required_skills"] = d.required_skills;
    out["preferred_skills"] = d.preferred_skills;
    out["tools"] = d.tools;
    out["certs"] = d.certs;
    out["seniority"] = d.seniority;
    out["key_phrases"] = d.key_phrases;
    out["deal_breakers"] = d.deal_breakers;
    out["status"] = d.status;
    return out;
}

Json to_json(const documents::JobContextRecord& record)
{
    Json out;
    out["job_id"] = record.job_id;
    out["context_status"] = record.context_status;
    out["description_source"] = record.description_source;
    out["has_description"] = record.has_description;
    out["description_text"] = record.description_text;
    out["decoded"] = to_json(record.decoded);
    // A missing update time is written as JSON null rather than left out, so the key is always
    // present in the record.
    out["updated_at"] = record.updated_at ? Json(*record.updated_at) : Json();
    return out;
}

} // namespace

void add_apply_kit_routes(http::Router& router, AppContext& app, ApplyKitRouteOptions options)
{
    // The factory is moved out of the by-value options and captured by value in the refresh
    // handler, because the handler runs long after this function returns.
    std::function<std::unique_ptr<fetch::Session>()> make_session = std::move(options.make_session);
    if (!make_session) {
        make_session = [] { return fetch::create_session(); };
    }
    router
        .get(
            "/api/apply-kit/job-context",
            [&app](const http::Request& req) {
                // The query schema below makes job_id required, so get_int is read here without a
                // presence check.
                db::Connection conn = db::connect(app.db_path);
                return http::json_response(
                    to_json(documents::read_job_context(req.query_fields().get_int("job_id"), conn)));
            })
        .query(http::Schema().add(http::Field::integer("job_id").required()));

    // Pasting: description_text may be absent, in which case it is the empty string, and is capped
    // at MaxPastedDescriptionLength characters by the body schema.
    router
        .post(
            "/api/apply-kit/job-context",
            [&app](const http::Request& req) {
                const http::Values& body = req.fields();
                db::Connection conn = db::connect(app.db_path);
                return http::json_response(to_json(
                    documents::paste_job_context(body.get_int("job_id"), body.get_string("description_text"), conn)));
            })
        .body(
            http::Schema()
                .add(http::Field::integer("job_id").required())
                .add(
                    http::Field::string("description_text").default_string("").max_length(MaxPastedDescriptionLength)));

    router
        .post(
            "/api/apply-kit/job-context/refresh",
            [&app, make_session](const http::Request& req) {
                db::Connection conn = db::connect(app.db_path);
                // Each refresh gets its own session object; the factory must return a non-null
                // session, because it is dereferenced below without a check.
                std::unique_ptr<fetch::Session> session = make_session();
                return http::json_response(
                    to_json(documents::refresh_job_context(req.fields().get_int("job_id"), *session, conn)));
            })
        .body(http::Schema().add(http::Field::integer("job_id").required()));
}

} // namespace huntloom::api
