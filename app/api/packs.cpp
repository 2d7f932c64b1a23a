#include "api/packs.h"

#include "companies/packs.h"
#include "companies/search_scope.h"

#include <nlohmann/json.hpp>

namespace huntloom::api {

namespace {

using companies::Json;

template <class Fn> http::Response with_connection(AppContext& app, Fn&& fn)
{
    db::Connection conn = db::connect(app.db_path);
    return http::json_response(fn(conn));
}

Json list(db::Connection& conn)
{
    Json packs = companies::list_packs(conn);
    return {{"packs", std::move(packs)}, {"summary", companies::summary_json(companies::summary(conn))}};
}

Json preset_list()
{
    Json out = Json::array();
    for (const companies::Preset& preset : companies::presets()) {
        Json keys = Json::array();
        for (const std::string& key : preset.pack_keys) {
            if (companies::find_pack(companies::loaded_packs(), key) != nullptr) {
                keys.push_back(key);
            }
        }
        out.push_back({{"key", preset.key}, {"name", preset.name}, {"pack_keys", std::move(keys)}});
    }
    return {{"presets", std::move(out)}};
}

Json create_personal(const http::Values& fields, db::Connection& conn)
{
    companies::PersonalPack pack;
    pack.name = fields.get_string("name");
    pack.company_ids = fields.get_ints("company_ids");
    if (!fields.is_null("collection_id")) {
        pack.collection_id = fields.get_int("collection_id");
    }
    pack.active = fields.get_bool("active");
    return companies::create_personal_pack(pack, conn);
}

void add_activation_routes(http::Router& router, AppContext& app)
{
    auto activate = [&app](const http::Request& req) {
        return with_connection(
            app, [&](db::Connection& conn) { return companies::set_active(req.path_text("key"), true, conn); });
    };
    auto pause = [&app](const http::Request& req) {
        return with_connection(
            app, [&](db::Connection& conn) { return companies::set_active(req.path_text("key"), false, conn); });
    };
    router.post("/api/packs/{key}/activate", activate);
    router.post("/api/packs/{key}", activate);
    router.post("/api/packs/{key}/pause", pause);
    router.del("/api/packs/{key}", pause);
}

} // namespace

void add_packs_routes(http::Router& router, AppContext& app)
{
    router.get("/api/packs", [&app](const http::Request&) { return with_connection(app, list); });
    router.get("/api/packs/active", [&app](const http::Request&) {
        return with_connection(app, [](db::Connection& conn) {
            return Json{{"packs", companies::active_packs(conn)}};
        });
    });
    router.get("/api/packs/presets", [](const http::Request&) { return http::json_response(preset_list()); });
    router
        .post(
            "/api/packs/presets/activate",
            [&app](const http::Request& req) {
                return with_connection(app, [&](db::Connection& conn) {
                    return companies::activate_preset(req.fields().get_string("preset"), conn);
                });
            })
        .body(http::Schema().add(http::Field::string("preset").required().max_length(100)));
    router.get("/api/packs/recommendations", [&app](const http::Request&) {
        return with_connection(app, [](db::Connection& conn) {
            return Json{{"recommendations", companies::recommendations(conn)}};
        });
    });
    router.get("/api/packs/suggest", [&app](const http::Request&) {
        return with_connection(app, [](db::Connection& conn) {
            return Json{{"suggested", companies::suggestions(conn)}};
        });
    });
    router.get("/api/packs/extras", [&app](const http::Request&) {
        return with_connection(app, [](db::Connection& conn) { return companies::extras(conn); });
    });
    router.get("/api/packs/{key}/preview", [&app](const http::Request& req) {
        return with_connection(
            app, [&](db::Connection& conn) { return companies::preview(req.path_text("key"), conn); });
    });
    router.get("/api/packs/{key}/update-preview", [&app](const http::Request& req) {
        return with_connection(
            app, [&](db::Connection& conn) { return companies::update_preview(req.path_text("key"), conn); });
    });
    router.post("/api/packs/{key}/update", [&app](const http::Request& req) {
        return with_connection(
            app, [&](db::Connection& conn) { return companies::apply_update(req.path_text("key"), conn); });
    });
    router.post("/api/packs/update-all", [&app](const http::Request&) {
        return with_connection(app, [](db::Connection& conn) {
            return Json{{"ok", true}, {"updated", companies::update_all(conn)}};
        });
    });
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
        return with_connection(app, [&](db::Connection& conn) -> Json {
            if (!companies::delete_personal_pack(req.path_text("key"), conn)) {
                return {{"ok", false}, {"reason", "not_found"}};
            }
            return {{"ok", true}, {"message", "The personal Pack was removed. Its companies and history were kept."}};
        });
    });
    add_activation_routes(router, app);
}

} // namespace huntloom::api
