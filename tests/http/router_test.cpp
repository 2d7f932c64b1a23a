/*
 * Drives Router through dispatch and try_dispatch with requests built by make_request. It checks
 * which handler wins, how typed path parameters parse, which patterns registration refuses, and
 * how exceptions escaping a handler become answers and log lines. route_of reduces each answer to
 * one string, either the echoed route text or the status code, so table cases compare directly. A
 * final test covers how make_request splits a target into a decoded path and a query that tells an
 * absent parameter from an empty one.
 */
#include "http/router.h"
#include "util/log.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace huntloom::http {
namespace {

Response echo(std::string what)
{
    return json_response({{"route", what}});
}

std::string route_of(const Router& router, const std::string& method, const std::string& target)
{
    Response response = router.dispatch(make_request(method, target));
    auto body = response.json();
    // A body without route means the router answered by itself, for example with 404 or 405, so
    // the status code is returned as text.
    return body.contains("route") ? body["route"].get<std::string>() : std::to_string(response.status);
}

TEST(Router, FixedSegmentWinsOverParameterWhateverTheOrder)
{
    Router router;
    // The parameter routes are added first on purpose: precedence must not depend on order.
    router.get("/api/companies/{company_id:int}", [](const Request& r) {
        return echo("company " + std::to_string(r.path_int("company_id")));
    });
    router.get("/api/companies/{slug}", [](const Request& r) { return echo("slug " + r.path_text("slug")); });
    router.get("/api/companies/collections", [](const Request&) { return echo("collections"); });
    router.post("/api/companies/{company_id:int}/verify", [](const Request&) { return echo("verify"); });
    // A path parameter takes all remaining segments, slashes included.
    router.get("/api/files/{rest:path}", [](const Request& r) { return echo("rest " + r.path_text("rest")); });

    struct Case
    {
        const char* method;
        const char* target;
        const char* expected;
    };
    // The fixed collections segment beats both parameter routes. Digits go to the int route and
    // other text to the plain slug. HEAD is served by the GET route, and a known path with the
    // wrong method gives 405 rather than 404. An empty last segment matches no parameter.
    const Case cases[] = {
        {"GET", "/api/companies/collections", "collections"},
        {"GET", "/api/companies/42", "company 42"},
        {"GET", "/api/companies/acme", "slug acme"},
        {"HEAD", "/api/companies/7", "company 7"},
        {"POST", "/api/companies/5/verify", "verify"},
        {"GET", "/api/companies/5/verify", "405"},
        {"DELETE", "/api/companies/collections", "405"},
        {"GET", "/api/companies", "404"},
        {"GET", "/api/companies/", "404"},
        {"GET", "/api/files/a/b.txt", "rest a/b.txt"},
        {"GET", "/api/unknown", "404"},
    };
    for (const auto& [method, target, expected] : cases) {
        EXPECT_EQ(route_of(router, method, target), expected) << method << " " << target;
    }
    // An unmatched path gives an empty optional here instead of a 404 response.
    EXPECT_FALSE(router.try_dispatch(make_request("GET", "/index.html")).has_value());
}

TEST(Router, NonIntegerPathIdAnswers422WithItsLocation)
{
    Router router;
    router.del("/api/tracker/{match_id:int}", [](const Request&) { return echo("deleted"); });
    // Letters, a trailing suffix, a decimal, and a number too large for a 64-bit integer all fail
    // int parsing.
    for (const char* id : {"abc", "12x", "1.5", "99999999999999999999"}) {
        Response response = router.dispatch(make_request("DELETE", std::string("/api/tracker/") + id));
        ASSERT_EQ(response.status, 422) << id;
        auto detail = response.json()["detail"];
        ASSERT_EQ(detail.size(), 1u);
        // loc names the part of the request first, then the parameter.
        EXPECT_EQ(detail[0]["loc"], nlohmann::ordered_json::parse(R"(["path","match_id"])"));
        EXPECT_EQ(detail[0]["type"], "int_parsing");
        EXPECT_FALSE(detail[0]["msg"].get<std::string>().empty());
    }
    EXPECT_EQ(router.dispatch(make_request("DELETE", "/api/tracker/-3")).status, 200) << "negative ids are integers";
}

TEST(Router, RejectsMalformedAndDuplicatePatterns)
{
    Router router;
    router.get("/api/a/{id:int}", [](const Request&) { return echo("a"); });
    // The same method and pattern twice is refused, while the same pattern under POST below is
    // accepted.
    EXPECT_THROW(router.get("/api/a/{id:int}", [](const Request&) { return echo("b"); }), std::invalid_argument);
    // A pattern must start with a slash, and unknown parameter types such as uuid are refused.
    EXPECT_THROW(router.get("api/b", [](const Request&) { return echo("b"); }), std::invalid_argument);
    EXPECT_THROW(router.get("/api/b/{id:uuid}", [](const Request&) { return echo("b"); }), std::invalid_argument);
    EXPECT_NO_THROW(router.post("/api/a/{id:int}", [](const Request&) { return echo("b"); }));
}

TEST(Router, EscapingErrorAnswers500AndLogsKindWithoutRequestContent)
{
    std::vector<std::string> lines;
    // set_sink returns the sink it replaced. The new sink captures lines by reference, so the old
    // sink must be restored before lines goes out of scope.
    auto previous = log::set_sink([&](log::Level level, std::string_view logger, std::string_view message) {
        lines.push_back(std::string(log::level_name(level)) + " " + std::string(logger) + " " + std::string(message));
    });
    Router router;
    router.post("/api/boom", [](const Request& r) -> Response {
        (void)r.fields().get_string("undeclared");
        return echo("unreachable");
    });
    router.post("/api/raw", [](const Request& r) { return echo(r.json_body().dump()); });
    // A library error whose message quotes the request: nlohmann's parse error shows the text it read.
    router
        .post(
            "/api/quote",
            [](const Request& r) -> Response {
                return echo(nlohmann::json::parse(r.fields().get_string("note")).dump());
            })
        .body(Schema().add(Field::string("note")));
    Response response = router.dispatch(make_request("POST", "/api/boom", R"({"secret_note":"private text"})"));
    Response bad_json = router.dispatch(make_request("POST", "/api/raw", "{not json"));
    Response quoted = router.dispatch(make_request("POST", "/api/quote", R"({"note":"private words"})"));
    log::set_sink(previous);

    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.json()["ok"], false);
    EXPECT_EQ(quoted.status, 500);
    // The malformed body on /api/raw answers 422 and adds no log line, so only the boom and quote
    // routes log.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("nlohmann"), std::string::npos);
    // The log names the library's exception but leaves out its message, which would quote the
    // note.
    EXPECT_EQ(lines[1].find("private words"), std::string::npos);
    EXPECT_NE(lines[0].find("ERROR huntloom.server"), std::string::npos);
    EXPECT_NE(lines[0].find("POST /api/boom"), std::string::npos);
    EXPECT_NE(lines[0].find("std::out_of_range"), std::string::npos);
    // Method, path and exception type reach the log; the body's text does not.
    EXPECT_EQ(lines[0].find("private text"), std::string::npos);
    EXPECT_EQ(bad_json.status, 422);
    EXPECT_EQ(bad_json.json()["detail"][0]["type"], "json_invalid");
}

TEST(Request, TargetsSplitIntoDecodedPathAndQueryThatReportsPresence)
{
    // + decodes to a space and %C3%A9 to one two-byte UTF-8 character. id repeats, and bad carries
    // an invalid escape.
    Request r = make_request("GET", "/api/results?q=data+eng%C3%A9neer&flag&empty=&id=1&id=2&bad=%zz");
    EXPECT_EQ(r.path, "/api/results");
    EXPECT_EQ(r.query.first("q"), "data engéneer");
    EXPECT_TRUE(r.query.present("flag"));
    EXPECT_EQ(r.query.first("flag"), "");
    EXPECT_TRUE(r.query.present("empty"));
    EXPECT_FALSE(r.query.present("missing"));
    EXPECT_EQ(r.query.first("missing"), std::nullopt);
    EXPECT_EQ(r.query.all("id"), (std::vector<std::string>{"1", "2"}));
    EXPECT_FALSE(r.query.present("bad")) << "a malformed escape drops the parameter";

    // Header names are looked up without regard to case.
    Request h = make_request("GET", "/", "", {{"content-TYPE", "text/plain"}});
    EXPECT_EQ(h.header("Content-Type"), "text/plain");
}

} // namespace
} // namespace huntloom::http
