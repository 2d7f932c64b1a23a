/*
 * Registers the HTTP routes for company packs and turns records from the companies layer into JSON
 * answers. Most handlers open a database connection through with_connection and call one companies
 * function with the loaded pack files from app.resources. A failed Result becomes an error
 * response, and a success becomes a JSON body. Pack records use the shared wire forms from
 * api/wire, while members, update events, previews and extras use the local to_json overloads
 * below. Activation and pausing both run through set_active, which adds the pack's unlock text
 * when a keyed pack is refused. add_packs_routes registers the update and activation routes
 * through two helpers.
 */
#include "api/packs.h"

#include "api/wire/companies.h"
#include "companies/packs.h"
#include "companies/search_scope.h"

#include <nlohmann/json.hpp>

namespace huntloom::api {

namespace {

using Json = nlohmann::ordered_json;
// The shared wire forms, beside this router's own.
using api::to_json;

// Opens a new connection for each call and passes it to fn by reference. The connection is a
// local, so fn must not keep a reference to it after it returns its response.
template <class Fn> http::Response with_connection(AppContext& app, Fn&& fn)
{
    db::Connection conn = db::connect(app.db_path);
    return fn(conn);
}

// Keeps the order of packs and uses the shared wire form of each PackRecord. An empty vector gives
// an empty JSON array, never null.
Json pack_list(const std::vector<companies::PackRecord>& packs)
{
    Json out = Json::array();
    for (const auto& pack : packs) {
        out.push_back(to_json(pack));
    }
    return out;
}

// The member form used by both the preview and the update preview, with only the id, the name and
// the favorite flag.
Json to_json(const companies::PackMember& member)
{
    return Json{{"id", member.id}, {"name", member.name}, {"favorite", member.favorite}};
}

Json member_list(const std::vector<companies::PackMember>& members)
{
    Json out = Json::array();
    for (const auto& member : members) {
        out.push_back(to_json(member));
    }
    return out;
}

// The optional columns pack_id, from_version and details_json become JSON null when empty rather
// than being left out. Every event therefore carries the same nine keys.
Json to_json(const companies::PackUpdateEvent& event)
{
    // Generic over the optional's type, so one lambda serves the string and the integer columns
    // alike.
    auto or_null = [](const auto& value) { return value ? Json(*value) : Json(nullptr); };
    return Json{
        {"id", event.id},
        {"pack_id", or_null(event.pack_id)},
        {"from_version", or_null(event.from_version)},
        {"to_version", event.to_version},
        {"added_count", event.added_count},
        {"removed_count", event.removed_count},
        {"changed_count", event.changed_count},
        {"details_json", or_null(event.details_json)},
        {"applied_at", event.applied_at}};
}

// The pack itself goes out in the shared wire form, and its companies use the local member form.
// Recent change events keep the order that the preview supplies.
Json to_json(const companies::PackPreview& shown)
{
    Json changes = Json::array();
    for (const auto& event : shown.recent_changes) {
        changes.push_back(to_json(event));
    }
    return Json{
        {"ok", true},
        {"pack", api::to_json(shown.pack)},
        {"companies", member_list(shown.companies)},
        {"unique_company_count", shown.unique_company_count},
        {"overlap_count", shown.overlap_count},
        {"coverage_delta", shown.coverage_delta},
        {"recent_changes", std::move(changes)}};
}

// Nests each pack's extras under that pack's key and name. The top-level count is copied from the
// list as given and is not recomputed from the arrays.
Json to_json(const companies::ExtrasList& list)
{
    Json packs = Json::array();
    for (const auto& pack : list.packs) {
        Json extras = Json::array();
        for (const auto& extra : pack.extras) {
            extras.push_back({{"name", extra.name}, {"career_url", extra.career_url}, {"added", extra.added}});
        }
        packs.push_back({{"key", pack.key}, {"name", pack.name}, {"extras", std::move(extras)}});
    }
    return Json{{"packs", std::move(packs)}, {"count", list.count}};
}

// Reads only the loaded pack files and never the database. That is why the presets route has no
// connection.
Json preset_list(const std::vector<companies::PackFile>& files)
{
    Json out = Json::array();
    for (const companies::Preset& preset : companies::available_presets(files)) {
        out.push_back({{"key", preset.key}, {"name", preset.name}, {"pack_keys", preset.pack_keys}});
    }
    return {{"presets", std::move(out)}};
}

// Reads the body that the /api/packs/custom schema has validated. collection_id is left unset when
// the body holds null, and active falls back to the schema default of true. When
// create_personal_pack fails, its error goes out unchanged. On success the answer carries the new
// pack's key and its company count.
http::Response create_personal(const http::Values& fields, db::Connection& conn)
{
    companies::PersonalPack pack;
    pack.name = fields.get_string("name");
    pack.company_ids = fields.get_ints("company_ids");
    if (!fields.is_null("collection_id")) {
        pack.collection_id = fields.get_int("collection_id");
    }
    pack.active = fields.get_bool("active");
    auto created = companies::create_personal_pack(pack, conn);
    if (!created) {
        return http::error_response(created.error());
    }
    return http::json_response(Json{{"ok", true}, {"key", created->key}, {"company_count", created->company_count}});
}

// Shared by activate (active true) and pause (active false). A refusal whose reason is
// "keyed_pack" gets a special answer that holds the pack file's unlock text next to the message.
// The unlock text is an empty string when the key matches no loaded file. Every other failure goes
// through error_response as it is. On success the answer reports the coverage after the change and
// its delta.
http::Response set_active(AppContext& app, const std::string& key, bool active)
{
    const auto& files = app.resources.packs();
    db::Connection conn = db::connect(app.db_path);
    auto changed = companies::set_active(key, active, conn, files);
    if (!changed) {
        if (changed.error().reason == "keyed_pack") {
            // The screen offers the way to unlock it beside the refusal.
            const companies::PackFile* file = companies::find_pack(files, key);
            return http::refusal_with(
                "keyed_pack",
                Json{{"unlock", file != nullptr ? file->unlock : std::string()}, {"message", changed.error().message}});
        }
        return http::error_response(changed.error());
    }
    return http::json_response(Json{
        {"ok", true},
        {"active", changed->active},
        {"coverage", to_json(changed->change.coverage)},
        {"coverage_delta", changed->change.coverage_delta},
        {"message", changed->message}});
}

// Each action has two routes that run the same lambda. POST to /activate or to the bare key
// activates the pack. POST to /pause or DELETE on the bare key pauses it.
void add_activation_routes(http::Router& router, AppContext& app)
{
    auto activate = [&app](const http::Request& req) { return set_active(app, req.path_text("key"), true); };
    auto pause = [&app](const http::Request& req) { return set_active(app, req.path_text("key"), false); };
    router.post("/api/packs/{key}/activate", activate);
    router.post("/api/packs/{key}", activate);
    router.post("/api/packs/{key}/pause", pause);
    router.del("/api/packs/{key}", pause);
}

void add_update_routes(http::Router& router, AppContext& app)
{
    // Shows what an update would change before anything is applied: the two versions, the added,
    // removed and changed figures, and the resulting member list.
    router.get("/api/packs/{key}/update-preview", [&app](const http::Request& req) {
        return with_connection(app, [&](db::Connection& conn) {
            auto shown = companies::update_preview(req.path_text("key"), conn, app.resources.packs());
            if (!shown) {
                return http::error_response(shown.error());
            }
            return http::json_response(Json{
                {"ok", true},
                {"from_version", shown->from_version},
                {"to_version", shown->to_version},
                {"added", shown->added},
                {"removed", shown->removed},
                {"changed", shown->changed},
                {"companies", member_list(shown->companies)}});
        });
    });
    // Applies one pack's update and answers only with the versions it moved between. Failures such
    // as an unknown key come back as apply_update's error.
    router.post("/api/packs/{key}/update", [&app](const http::Request& req) {
        return with_connection(app, [&](db::Connection& conn) {
            auto applied = companies::apply_update(req.path_text("key"), conn, app.resources.packs());
            if (!applied) {
                return http::error_response(applied.error());
            }
            return http::json_response(
                Json{{"ok", true}, {"from_version", applied->from_version}, {"to_version", applied->to_version}});
        });
    });
    // Takes no input and reports under "updated" whatever update_all returns for all loaded pack
    // files.
    router.post("/api/packs/update-all", [&app](const http::Request&) {
        return with_connection(app, [&](db::Connection& conn) {
            return http::json_response(
                Json{{"ok", true}, {"updated", companies::update_all(conn, app.resources.packs())}});
        });
    });
}

} // namespace

void add_packs_routes(http::Router& router, AppContext& app)
{
    // Lists every pack next to the overall summary, and both are read through the same connection.
    router.get("/api/packs", [&app](const http::Request&) {
        return with_connection(app, [&](db::Connection& conn) {
            Json packs = pack_list(companies::list_packs(conn, app.resources.packs()));
            return http::json_response(
                Json{{"packs", std::move(packs)}, {"summary", to_json(companies::summary(conn))}});
        });
    });
    router.get("/api/packs/active", [&app](const http::Request&) {
        return with_connection(app, [&](db::Connection& conn) {
            return http::json_response(
                Json{{"packs", pack_list(companies::active_packs(conn, app.resources.packs()))}});
        });
    });
    router.get("/api/packs/presets", [&app](const http::Request&) {
        return http::json_response(preset_list(app.resources.packs()));
    });
    // The body must carry a preset string of at most 100 characters. Any failure of
    // activate_preset is returned unchanged. On success the answer reports the new coverage and
    // its delta.
    router
        .post(
            "/api/packs/presets/activate",
            [&app](const http::Request& req) {
                return with_connection(app, [&](db::Connection& conn) {
                    auto changed =
                        companies::activate_preset(req.fields().get_string("preset"), conn, app.resources.packs());
                    if (!changed) {
                        return http::error_response(changed.error());
                    }
                    return http::json_response(Json{
                        {"ok", true},
                        {"coverage", to_json(changed->coverage)},
                        {"coverage_delta", changed->coverage_delta}});
                });
            })
        .body(http::Schema().add(http::Field::string("preset").required().max_length(100)));
    // Each recommendation is the shared pack form with two keys added, recommendation_reason and
    // recommendation_score. The order is the one that recommendations returns.
    router.get("/api/packs/recommendations", [&app](const http::Request&) {
        return with_connection(app, [&](db::Connection& conn) {
            Json out = Json::array();
            for (const auto& recommendation : companies::recommendations(conn, app.resources.packs())) {
                Json record = api::to_json(recommendation.pack);
                record["recommendation_reason"] = recommendation.reason;
                record["recommendation_score"] = recommendation.score;
                out.push_back(std::move(record));
            }
            return http::json_response(Json{{"recommendations", std::move(out)}});
        });
    });
    router.get("/api/packs/suggest", [&app](const http::Request&) {
        return with_connection(app, [&](db::Connection& conn) {
            return http::json_response(Json{{"suggested", companies::suggestions(conn, app.resources.packs())}});
        });
    });
    router.get("/api/packs/extras", [&app](const http::Request&) {
        return with_connection(app, [&](db::Connection& conn) {
            return http::json_response(to_json(companies::extras(conn, app.resources.packs())));
        });
    });
    router.get("/api/packs/{key}/preview", [&app](const http::Request& req) {
        return with_connection(app, [&](db::Connection& conn) {
            auto shown = companies::preview(req.path_text("key"), conn, app.resources.packs());
            // Both branches return an http::Response, so the conditional expression has a single
            // type for the lambda to return.
            return shown ? http::json_response(to_json(*shown)) : http::error_response(shown.error());
        });
    });
    add_update_routes(router, app);
    // Personal pack schema: name is required, up to 200 characters. company_ids defaults to an
    // empty list and holds at most 5000 integers. collection_id may be null, and active defaults
    // to true.
    router
        .post(
            "/api/packs/custom",
            [&app](const http::Request& req) {
                return with_connection(app, [&](db::Connection& conn) { return create_personal(req.fields(), conn); });
            })
        .body(http::Schema()
                  .add(http::Field::string("name").required().max_length(200))
                  .add(http::Field::string("description").default_string("").max_length(2000))
                  .add(http::Field::list("company_ids", http::FieldType::integer).default_json("[]").max_items(5000))
                  .add(http::Field::integer("collection_id").nullable())
                  .add(http::Field::boolean("active").default_bool(true)));
    router.del("/api/packs/custom/{key}", [&app](const http::Request& req) {
        return with_connection(app, [&](db::Connection& conn) {
            // A false result from delete_personal_pack is answered with the not_found refusal
            // instead of an error built from a Result.
            if (!companies::delete_personal_pack(req.path_text("key"), conn)) {
                return http::refusal("not_found");
            }
            return http::json_response(
                Json{{"ok", true}, {"message", "The personal Pack was removed. Its companies and history were kept."}});
        });
    });
    // Activation routes are registered last, after the custom, preset and update routes.
    add_activation_routes(router, app);
}

} // namespace huntloom::api
