#pragma once

// A router with one feature's routes over a migrated database file in a temporary folder, and
// helpers that dispatch JSON requests in-process.

#include "api/app_context.h"
#include "db/database.h"
#include "db/migrations.h"
#include "http/request.h"
#include "http/router.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace huntloom::test {

class RouteFixture : public ::testing::Test
{
protected:
    RouteFixture()
        : app(clock, dir.path() / "app.db")
    {
        db::Connection conn = db::connect(app.db_path);
        db::migrate(conn, test::schema_script());
    }

    db::Connection connect() { return db::connect(app.db_path); }

    http::Response call(const std::string& method, const std::string& target, const nlohmann::json& body = nullptr)
    {
        return router.dispatch(http::make_request(method, target, body.is_null() ? std::string() : body.dump()));
    }

    // The JSON answer of a request that must succeed with status 200.
    nlohmann::ordered_json
    ok(const std::string& method, const std::string& target, const nlohmann::json& body = nullptr)
    {
        auto response = call(method, target, body);
        EXPECT_EQ(response.status, 200) << method << " " << target << ": " << response.body;
        return nlohmann::json::parse(response.body, nullptr, false);
    }

    TempDir dir;
    FakeClock clock;
    api::AppContext app;
    http::Router router;
};

} // namespace huntloom::test
