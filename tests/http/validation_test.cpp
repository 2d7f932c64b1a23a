/*
 * Checks the schema validator for request bodies and queries. sample_schema declares one field of
 * each kind with limits, defaults and options. The tests cover lax conversion of body values,
 * default filling, ignored unknown keys, and the exact loc, msg and type of each problem. Problems
 * are gathered for every faulty field instead of stopping at the first, and the router runs both
 * query and body schemas before a handler is called. paging_schema and page_of turn page and
 * page_size into an offset and a paged answer.
 */
#include "http/paging.h"
#include "http/router.h"
#include "http/validation.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace huntloom::http {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

Schema sample_schema()
{
    Schema s;
    s.add(Field::string("name").required().min_length(1).max_length(5));
    s.add(Field::integer("limit").default_int(50).min(1).max(500));
    s.add(Field::boolean("force").default_bool(false));
    s.add(Field::number("weight"));
    // default_json supplies the value used when ids is absent, here an empty array.
    s.add(Field::list("ids", FieldType::integer).max_items(3).default_json("[]"));
    // one_of limits stage to the listed names.
    s.add(Field::string("stage").one_of({"Saved", "Applied"}).nullable());
    // strict turns off the lax conversions for body values, so a string or a boolean is refused
    // where an integer is due.
    s.add(Field::integer("exact").strict());
    return s;
}

TEST(Validation, FillsDefaultsConvertsLaxFormsAndIgnoresUnknownFields)
{
    auto result = validate_body(
        sample_schema(), R"({"name":"héllo","limit":"12","force":1,"weight":"2.5","ids":["4",5.0],"unknown":{"x":1}})");
    ASSERT_TRUE(result.has_value());
    const Values& v = *result;
    EXPECT_EQ(v.get_string("name"), "héllo") << "five characters, six bytes";
    EXPECT_EQ(v.get_int("limit"), 12);
    EXPECT_TRUE(v.get_bool("force"));
    EXPECT_DOUBLE_EQ(v.get_number("weight"), 2.5);
    EXPECT_EQ(v.get_ints("ids"), (std::vector<std::int64_t>{4, 5}));
    EXPECT_TRUE(v.is_null("stage"));
    // A field with no default that was not sent reads as null.
    EXPECT_TRUE(v.is_null("exact"));
    EXPECT_FALSE(v.has("unknown"));
    // present reports whether the key was sent; a filled default is not present, as the second
    // body shows.
    EXPECT_TRUE(v.present("limit"));
    EXPECT_FALSE(v.present("stage"));

    auto defaults = validate_body(sample_schema(), R"({"name":"a"})");
    ASSERT_TRUE(defaults.has_value());
    EXPECT_EQ(defaults->get_int("limit"), 50);
    EXPECT_FALSE(defaults->get_bool("force"));
    EXPECT_FALSE(defaults->present("limit"));
    EXPECT_EQ(defaults->get_ints("ids"), std::vector<std::int64_t>{});
}

TEST(Validation, ProblemsCarryLocationMessageAndType)
{
    struct Case
    {
        const char* body;
        const char* loc;
        const char* type;
    };
    // Each body has exactly one fault. A null for an integer gives int_type, not missing.
    // 9223372036854775808 is one past the largest signed 64-bit value, hence int_too_large. A
    // fault in a list item adds the item's index to loc. A non-object body or broken JSON is
    // reported at body level.
    const Case cases[] = {
        {R"({})", R"(["body","name"])", "missing"},
        {R"({"name":""})", R"(["body","name"])", "string_too_short"},
        {R"({"name":"toolong"})", R"(["body","name"])", "string_too_long"},
        {R"({"name":5})", R"(["body","name"])", "string_type"},
        {R"({"name":"a","limit":"abc"})", R"(["body","limit"])", "int_parsing"},
        {R"({"name":"a","limit":1.5})", R"(["body","limit"])", "int_from_float"},
        {R"({"name":"a","limit":0})", R"(["body","limit"])", "greater_than_equal"},
        {R"({"name":"a","limit":501})", R"(["body","limit"])", "less_than_equal"},
        {R"({"name":"a","limit":null})", R"(["body","limit"])", "int_type"},
        {R"({"name":"a","force":"maybe"})", R"(["body","force"])", "bool_parsing"},
        {R"({"name":"a","force":2})", R"(["body","force"])", "bool_type"},
        {R"({"name":"a","weight":"x"})", R"(["body","weight"])", "float_parsing"},
        {R"({"name":"a","ids":[1,2,3,4]})", R"(["body","ids"])", "too_long"},
        {R"({"name":"a","ids":[1,"x"]})", R"(["body","ids",1])", "int_parsing"},
        {R"({"name":"a","ids":7})", R"(["body","ids"])", "list_type"},
        {R"({"name":"a","stage":"Offer"})", R"(["body","stage"])", "literal_error"},
        {R"({"name":"a","exact":"3"})", R"(["body","exact"])", "int_type"},
        {R"({"name":"a","exact":true})", R"(["body","exact"])", "int_type"},
        {R"({"name":"a","exact":9223372036854775808})", R"(["body","exact"])", "int_too_large"},
        {R"([1,2])", R"(["body"])", "model_attributes_type"},
        {R"({"name":)", R"(["body"])", "json_invalid"},
    };
    for (const auto& [body, loc, type] : cases) {
        auto result = validate_body(sample_schema(), body);
        ASSERT_FALSE(result.has_value()) << body;
        ASSERT_EQ(result.error().size(), 1u) << body;
        Response response = validation_error(result.error());
        EXPECT_EQ(response.status, 422);
        auto item = response.json()["detail"][0];
        EXPECT_EQ(item["loc"], ordered_json::parse(loc)) << body;
        EXPECT_EQ(item["type"], type) << body;
        EXPECT_FALSE(item["msg"].get<std::string>().empty()) << body;
        EXPECT_EQ(item.size(), 3u) << "exactly loc, msg, type";
    }
}

TEST(Validation, ReportsEveryFaultyFieldAtOnce)
{
    // name missing, limit unparsable and stage not allowed: three problems, reported in schema
    // order.
    auto result = validate_body(sample_schema(), R"({"limit":"x","stage":"No"})");
    ASSERT_FALSE(result.has_value());
    std::vector<std::string> types;
    for (const auto& p : result.error()) {
        types.push_back(p.type);
    }
    EXPECT_EQ(types, (std::vector<std::string>{"missing", "int_parsing", "literal_error"}));
}

TEST(Validation, QueryTextConvertsAndListsCollectRepeats)
{
    Schema q;
    q.add(Field::integer("page").default_int(1).min(1));
    q.add(Field::boolean("new_only").default_bool(false).strict());
    q.add(Field::list("stage", FieldType::string));
    q.add(Field::string("q"));

    // Repeated stage parameters collect into the list in request order.
    auto ok = validate_query(q, make_request("GET", "/x?page=3&new_only=TRUE&stage=Saved&stage=Applied").query);
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->get_int("page"), 3);
    EXPECT_TRUE(ok->get_bool("new_only")) << "query text is always converted, even for strict fields";
    EXPECT_EQ(ok->get_strings("stage"), (std::vector<std::string>{"Saved", "Applied"}));
    EXPECT_TRUE(ok->is_null("q"));
    EXPECT_FALSE(ok->present("q"));

    // q= with nothing after it counts as present with an empty string, unlike an absent q.
    auto present_empty = validate_query(q, make_request("GET", "/x?q=").query);
    ASSERT_TRUE(present_empty.has_value());
    EXPECT_TRUE(present_empty->present("q"));
    EXPECT_EQ(present_empty->get_string("q"), "");

    auto bad = validate_query(q, make_request("GET", "/x?page=0&new_only=perhaps").query);
    ASSERT_FALSE(bad.has_value());
    ASSERT_EQ(bad.error().size(), 2u);
    EXPECT_EQ(bad.error()[0].type, "greater_than_equal");
    // Query problems are located under query rather than body.
    EXPECT_EQ(std::get<std::string>(bad.error()[0].loc[0]), "query");
    EXPECT_EQ(bad.error()[1].type, "bool_parsing");
}

TEST(Validation, RouterValidatesBeforeTheHandlerRuns)
{
    Router router;
    int calls = 0;
    router
        .post(
            "/api/keywords",
            [&calls](const Request& r) {
                ++calls;
                return json_response({{"ok", true}, {"keyword", r.fields().get_string("keyword")}});
            })
        .body(Schema().add(Field::string("keyword").required()))
        .query(paging_schema(50, 200));

    // page_size 201 is above the maximum of 200 given to paging_schema, and keyword 7 is not a
    // string.
    Response bad = router.dispatch(make_request("POST", "/api/keywords?page_size=201", R"({"keyword":7})"));
    EXPECT_EQ(bad.status, 422);
    EXPECT_EQ(bad.json()["detail"].size(), 2u) << "query and body problems are reported together";
    EXPECT_EQ(calls, 0);

    Response good = router.dispatch(make_request("POST", "/api/keywords", R"({"keyword":"rust","extra":1})"));
    EXPECT_EQ(good.status, 200);
    EXPECT_EQ(good.json()["keyword"], "rust");
    EXPECT_EQ(calls, 1);
}

TEST(Paging, PagesCountFromOneAndReportHasMore)
{
    auto values = validate_query(paging_schema(25, 100), make_request("GET", "/x?page=3&page_size=10").query);
    ASSERT_TRUE(values.has_value());
    Page page = page_of(*values);
    // Pages count from one, so page 3 of size 10 starts at offset (3 - 1) * 10 = 20.
    EXPECT_EQ(page.offset(), 20);
    auto body = paged("items", ordered_json::array({1, 2}), 31, page, true);
    // With the last argument true, the page fields and has_more are added. Rows up to 20 + 10 = 30
    // of 31 leave more.
    EXPECT_EQ(body.dump(), R"({"items":[1,2],"total":31,"page":3,"page_size":10,"has_more":true})");
    // Page 4 of size 10 ends at row 40, so a total of 40 leaves nothing more.
    EXPECT_FALSE((Page{4, 10}.has_more(40)));
    // With the last argument false, only the items and total are written.
    EXPECT_EQ(paged("jobs", ordered_json::array(), 0, page, false).dump(), R"({"jobs":[],"total":0})");
}

} // namespace
} // namespace huntloom::http
