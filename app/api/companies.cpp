/*
 * Registers the company routes on one router: listing and catalog search, per-company detail and
 * similar suggestions, search-scope overrides and bulk actions, collections, and adding,
 * importing, renaming and deleting companies. All handlers share one CompaniesRouter held by
 * shared_ptr, which carries the app context and the optional health-job probe; each request opens
 * its own connection through it. The scope-changing routes ask the probe first and refuse while a
 * job runs, then report the scope summary together with the change in its effective count.
 * Per-entry failures of adds and imports become a single 422 that lists each refused line or row.
 */
#include "api/companies.h"

#include "api/wire/companies.h"
#include "companies/careers_address.h"
#include "companies/company_store.h"
#include "companies/packs.h"
#include "companies/records.h"
#include "companies/search_scope.h"
#include "companies/similar.h"
#include "db/database.h"

#include <nlohmann/json.hpp>

namespace huntloom::api {

namespace {

using Json = nlohmann::ordered_json;
// The shared wire forms, beside this router's own.
using api::to_json;

using companies::MaxCareersAddressLength;
using companies::MaxCompanyNameLength;

// Declared limits of the texts typed into the company screens, in characters.
constexpr std::size_t MaxNamesLength = 100'000;     // a pasted list of names, one per line
// Large enough for a whole CSV file or address list to arrive in a single request body.
constexpr std::size_t MaxImportLength = 5'000'000;  // a CSV file or a pasted list of addresses
constexpr std::size_t MaxDescriptionLength = 2'000; // as a personal pack's description
// Caps for the catalog search text and for a pack key sent with a similar-company add.
constexpr std::size_t MaxSearchLength = 200;
constexpr std::size_t MaxKeyLength = 100;

// State shared by every handler of this router. Each lambda holds a copy of the shared_ptr, so the
// object stays alive as long as any registered handler does, even though add_companies_routes
// returns at once.
struct CompaniesRouter
{
    AppContext& app;
    HealthJobRunning health_job_running;

    db::Connection connect() const { return db::connect(app.db_path); }
    // An empty probe counts as no job running, so without one the recheck_running refusal is never
    // given.
    bool job_running() const { return health_job_running && health_job_running(); }
};

// The scope summary after `change` and its change of `effective`.
template <class Change> Json with_coverage(db::Connection& conn, Json answer, Change&& change)
{
    // Only effective is kept from before the change. After it, the whole summary goes under
    // coverage and the difference under coverage_delta; for example, effective 40 before and 43
    // after gives 3. Both summaries use the same connection as change, so the second one sees its
    // writes.
    auto before = companies::summary(conn).effective;
    change();
    auto after = companies::summary(conn);
    answer["coverage"] = to_json(after);
    answer["coverage_delta"] = after.effective - before;
    return answer;
}

// is_custom_pack goes out as 1 or 0 rather than a JSON boolean, and a missing description as null.
Json to_json(const companies::Collection& collection)
{
    return Json{
        {"id", collection.id},
        {"name", collection.name},
        {"description", collection.description ? Json(*collection.description) : Json(nullptr)},
        {"is_custom_pack", collection.is_custom_pack ? 1 : 0},
        {"created_at", collection.created_at},
        {"updated_at", collection.updated_at},
        {"company_count", collection.company_count}};
}

// 422 with one problem per refused entry: the body field, and the line or row in the message.
http::Response entry_problems(const companies::EntryProblems& problems)
{
    // The problem location is always the pair body and field; an error that names no field is
    // placed on body itself.
    std::vector<http::Problem> out;
    for (const auto& problem : problems) {
        const std::string field = problem.error.field.value_or("body");
        std::string msg = problem.error.message;
        if (problem.line > 0) {
            std::string where = field == "csv" ? "Row " : "Line ";
            where += std::to_string(problem.line);
            where += ": ";
            msg.insert(0, where);
        }
        out.push_back({{std::string("body"), field}, std::move(msg), problem.error.reason});
    }
    return http::validation_error(out);
}

std::optional<std::string> optional_text(const http::Values& fields, std::string_view name)
{
    // A null field gives nullopt, so an absent filter stays unset instead of becoming a string.
    return fields.is_null(name) ? std::nullopt : std::optional<std::string>(fields.get_string(name));
}

// Builds a CatalogQuery from the validated query. q, state, limit and offset always have values
// from the schema defaults ("", "all", 120 and 0), and the optional filters are set only when
// sent.
http::Response catalog_search(const CompaniesRouter& r, const http::Values& q)
{
    companies::CatalogQuery query;
    query.q = q.get_string("q");
    query.state = q.get_string("state");
    query.pack = optional_text(q, "pack");
    query.sector = optional_text(q, "sector");
    query.health = optional_text(q, "health");
    // favorite and collection_id have no defaults, so each is read only after an is_null check.
    if (!q.is_null("favorite")) {
        query.favorite = q.get_bool("favorite");
    }
    if (!q.is_null("collection_id")) {
        query.collection_id = q.get_int("collection_id");
    }
    query.limit = q.get_int("limit");
    query.offset = q.get_int("offset");
    auto conn = r.connect();
    return http::json_response(to_json(companies::catalog_search(query, conn)));
}

http::Response search_state(const CompaniesRouter& r, std::int64_t company_id, const std::string& state)
{
    // The state is checked before the job probe, so a bad state gets invalid_state even while a
    // job runs.
    if (state != "include" && state != "exclude" && state != "inherit") {
        return http::refusal("invalid_state");
    }
    if (r.job_running()) {
        return http::refusal("recheck_running");
    }
    auto conn = r.connect();
    // Only the coverage fields of this answer are used. The response is rebuilt around the
    // company's effective state, which is read after the write.
    Json answer =
        with_coverage(conn, Json{{"ok", true}}, [&] { companies::write_search_state(company_id, state, conn); });
    // Read after the write, so searched, the reason name and packs describe the company as it now
    // stands.
    auto reason = companies::effective_reason(company_id, conn);
    return http::json_response(Json{
        {"ok", true},
        {"state",
         Json{
             {"searched", reason.searched}, {"reason", companies::state_name(reason.reason)}, {"packs", reason.packs}}},
        {"coverage", answer["coverage"]},
        {"coverage_delta", answer["coverage_delta"]}});
}

// Refused outright while a health job runs. collection_id is passed only when sent, and
// bulk_action receives the ids and action text exactly as given.
http::Response bulk(const CompaniesRouter& r, const http::Values& body)
{
    if (r.job_running()) {
        return http::refusal("recheck_running");
    }
    std::optional<std::int64_t> collection;
    if (!body.is_null("collection_id")) {
        collection = body.get_int("collection_id");
    }
    auto conn = r.connect();
    // Set inside the lambda and read only after with_coverage has returned.
    std::int64_t changed = 0;
    Json answer = with_coverage(conn, Json{{"ok", true}}, [&] {
        changed = companies::bulk_action(body.get_ints("company_ids"), body.get_string("action"), collection, conn);
    });
    return http::json_response(Json{
        {"ok", true},
        {"changed", changed},
        {"coverage", answer["coverage"]},
        {"coverage_delta", answer["coverage_delta"]}});
}

// Read-only routes; none of them consults the job probe.
void add_read_routes(http::Router& router, const std::shared_ptr<CompaniesRouter>& r)
{
    router.get("/api/companies", [r](const http::Request&) {
        auto conn = r->connect();
        return http::json_response(to_json(companies::list_companies(conn)));
    });
    router.get("/api/companies/summary", [r](const http::Request&) {
        auto conn = r->connect();
        Json answer = to_json(companies::summary(conn));
        // The first call to packs() reads the pack files, so the first summary request pays for
        // that read and later ones reuse it.
        answer["pending_pack_updates"] = companies::pending_pack_updates(conn, r->app.resources.packs());
        return http::json_response(answer);
    });
    router
        .get(
            "/api/companies/catalog/search",
            [r](const http::Request& req) { return catalog_search(*r, req.query_fields()); })
        .query(http::Schema()
                   .add(http::Field::string("q").default_string("").max_length(MaxSearchLength))
                   .add(http::Field::string("state").default_string("all"))
                   .add(http::Field::string("pack"))
                   .add(http::Field::string("sector"))
                   .add(http::Field::string("health"))
                   .add(http::Field::boolean("favorite"))
                   .add(http::Field::integer("collection_id"))
                   .add(http::Field::integer("limit").default_int(120))
                   .add(http::Field::integer("offset").default_int(0)));
    // An unknown id answers with ok false and company null rather than a refusal.
    router.get("/api/companies/{company_id:int}/detail", [r](const http::Request& req) {
        auto conn = r->connect();
        auto company = companies::company_detail(req.path_int("company_id"), conn);
        return http::json_response(Json{
            {"ok", company.has_value()}, {"company", company ? to_json(*company, CompanyForm::full) : Json(nullptr)}});
    });
    router.get("/api/companies/{company_id:int}/similar", [r](const http::Request& req) {
        auto conn = r->connect();
        // Suggestions are drawn against the shipped packs, loaded once through the resource files.
        auto similar = companies::similar_companies(req.path_int("company_id"), conn, r->app.resources.packs());
        Json suggestions = Json::array();
        for (const auto& entry : similar.suggestions) {
            suggestions.push_back(
                {{"name", entry.name},
                 {"career_url", entry.career_url},
                 {"ats_source", entry.ats_source},
                 {"pack_key", entry.pack_key}});
        }
        return http::json_response(Json{{"suggestions", std::move(suggestions)}, {"pack_name", similar.pack_name}});
    });
    router.get("/api/companies/collections", [r](const http::Request&) {
        auto conn = r->connect();
        Json collections = Json::array();
        for (const auto& collection : companies::list_collections(conn)) {
            collections.push_back(to_json(collection));
        }
        return http::json_response(Json{{"collections", std::move(collections)}});
    });
}

void add_scope_routes(http::Router& router, const std::shared_ptr<CompaniesRouter>& r)
{
    router
        .post(
            "/api/companies/{company_id:int}/search-state",
            [r](const http::Request& req) {
                return search_state(*r, req.path_int("company_id"), req.fields().get_string("state"));
            })
        .body(http::Schema().add(http::Field::string("state").required()));
    // company_ids must be a list of integers, and action is required text that is checked only by
    // bulk_action.
    router.post("/api/companies/bulk", [r](const http::Request& req) { return bulk(*r, req.fields()); })
        .body(http::Schema()
                  .add(http::Field::list("company_ids", http::FieldType::integer).required())
                  .add(http::Field::string("action").required())
                  .add(http::Field::integer("collection_id")));
    router
        .post(
            "/api/companies/{company_id:int}/favorite",
            [r](const http::Request& req) {
                auto conn = r->connect();
                bool favorite = req.fields().get_bool("favorite");
                // A false result from set_favorite is reported as not_found.
                if (!companies::set_favorite(req.path_int("company_id"), favorite, conn)) {
                    return http::refusal("not_found");
                }
                return http::json_response(Json{{"ok", true}, {"favorite", favorite}});
            })
        .body(http::Schema().add(http::Field::boolean("favorite").required()));
}

void add_collection_routes(http::Router& router, const std::shared_ptr<CompaniesRouter>& r)
{
    // description defaults to the empty string; a failure from create_collection is turned into a
    // response by error_response.
    router
        .post(
            "/api/companies/collections",
            [r](const http::Request& req) {
                auto conn = r->connect();
                const auto& body = req.fields();
                auto created =
                    companies::create_collection(body.get_string("name"), body.get_string("description"), conn);
                if (!created) {
                    return http::error_response(created.error());
                }
                return http::json_response(Json{{"ok", true}, {"id", created->id}, {"name", created->name}});
            })
        .body(http::Schema()
                  .add(http::Field::string("name").required().max_length(MaxCompanyNameLength))
                  .add(http::Field::string("description").default_string("").max_length(MaxDescriptionLength)));
    router
        .post(
            "/api/companies/collections/{collection_id:int}/companies",
            [r](const http::Request& req) {
                auto conn = r->connect();
                // The handler answers ok true whenever add_to_collection returns, without reading
                // a result from it.
                companies::add_to_collection(req.path_int("collection_id"), req.fields().get_ints("company_ids"), conn);
                return http::json_response(Json{{"ok", true}});
            })
        .body(http::Schema().add(http::Field::list("company_ids", http::FieldType::integer).required()));
}

void add_write_routes(http::Router& router, const std::shared_ptr<CompaniesRouter>& r)
{
    // Captures nothing and opens no connection; the preview is built from the address alone.
    router
        .post(
            "/api/companies/url-preview",
            [](const http::Request& req) {
                auto preview = companies::url_preview(req.fields().get_string("url"));
                if (!preview) {
                    return http::error_response(preview.error());
                }
                return http::json_response(Json{
                    {"ok", true},
                    {"url", preview->url},
                    {"detected_source", preview->detected_source},
                    {"state", preview->state},
                    {"message", preview->message}});
            })
        .body(http::Schema().add(http::Field::string("url").required().max_length(MaxCareersAddressLength)));
    router
        .post(
            "/api/companies",
            [r](const http::Request& req) {
                auto conn = r->connect();
                const auto& body = req.fields();
                // All three fields default to empty, so a body may carry a list of names, or one
                // name with a careers address, or both. Refused entries come back through
                // entry_problems.
                auto added = companies::add_companies(
                    body.get_string("names"), body.get_string("name"), body.get_string("career_url"), conn);
                if (!added) {
                    return entry_problems(added.error());
                }
                return http::json_response(Json{{"added", *added}});
            })
        .body(http::Schema()
                  .add(http::Field::string("names").default_string("").max_length(MaxNamesLength))
                  .add(http::Field::string("name").default_string("").max_length(MaxCompanyNameLength))
                  .add(http::Field::string("career_url").default_string("").max_length(MaxCareersAddressLength)));
    router
        .post(
            "/api/companies/import",
            [r](const http::Request& req) {
                auto conn = r->connect();
                // urls and csv both default to empty. The answer counts added rows, skipped
                // duplicates and rows that had warnings.
                auto counts =
                    companies::import_companies(req.fields().get_string("urls"), req.fields().get_string("csv"), conn);
                if (!counts) {
                    return entry_problems(counts.error());
                }
                return http::json_response(Json{
                    {"added", counts->added},
                    {"skipped_duplicates", counts->skipped_duplicates},
                    {"rows_with_warnings", counts->rows_with_warnings}});
            })
        .body(http::Schema()
                  .add(http::Field::string("urls").default_string("").max_length(MaxImportLength))
                  .add(http::Field::string("csv").default_string("").max_length(MaxImportLength)));
    router
        .patch(
            "/api/companies/{company_id:int}",
            [r](const http::Request& req) {
                auto conn = r->connect();
                auto name =
                    companies::rename_company(req.path_int("company_id"), req.fields().get_string("name"), conn);
                // Any empty result from rename_company is reported as empty_name.
                if (!name) {
                    return http::refusal("empty_name");
                }
                return http::json_response(Json{{"ok", true}, {"name", *name}});
            })
        .body(http::Schema().add(http::Field::string("name").required().max_length(MaxCompanyNameLength)));
    router.del("/api/companies/{company_id:int}", [r](const http::Request& req) {
        auto conn = r->connect();
        // Answers ok true without checking whether the company existed.
        companies::delete_company(req.path_int("company_id"), conn);
        return http::json_response(Json{{"ok", true}});
    });
    router
        .post(
            "/api/companies/similar/add",
            [r](const http::Request& req) {
                auto conn = r->connect();
                // Both pack_key and name are required by the schema, and the shipped packs are
                // passed in so the key can be resolved.
                auto added = companies::add_similar(
                    req.fields().get_string("name"),
                    req.fields().get_string("pack_key"),
                    conn,
                    r->app.resources.packs());
                if (!added) {
                    return http::error_response(added.error());
                }
                return http::json_response(Json{{"ok", true}, {"added", *added}});
            })
        .body(http::Schema()
                  .add(http::Field::string("name").required().max_length(MaxCompanyNameLength))
                  .add(http::Field::string("career_url").default_string("").max_length(MaxCareersAddressLength))
                  .add(http::Field::string("ats_source").default_string("").max_length(companies::MaxAtsSourceLength))
                  .add(http::Field::string("pack_key").required().max_length(MaxKeyLength)));
}

} // namespace

void add_companies_routes(http::Router& router, AppContext& app, HealthJobRunning health_job_running)
{
    // One shared router object serves all four route groups, so they share the same context and
    // job probe.
    auto r = std::make_shared<CompaniesRouter>(CompaniesRouter{app, std::move(health_job_running)});
    add_read_routes(router, r);
    add_scope_routes(router, r);
    add_collection_routes(router, r);
    add_write_routes(router, r);
}

} // namespace huntloom::api
