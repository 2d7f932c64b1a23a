// The three-way answer every JSON board connector gives: a list (possibly empty) for a board that
// was read, nullopt for one that could not be, and the transient failure passed on unchanged.
// Also: no field of an answer, whatever its type, can make a connector fail.

#include "board_test_support.h"
#include "engine/ats/connectors.h"
#include "engine/ats/registry.h"

#include <gmock/gmock.h>

namespace huntloom::ats {
namespace {

using ::testing::ElementsAre;

struct JsonBoard
{
    // A function returning the connector, such as greenhouse, called wherever the board's
    // connector is needed.
    const Connector& (*connector)();
    std::string request;     // the address asked for slug "acme"
    std::string empty_board; // a live board without openings
    std::string wrong_shape; // valid JSON of the wrong shape
    // Items of every wrong type around one good item titled "Ok".
    std::string garbage_items;
};

// Built once as a function-local static and shared by every test in this file.
const std::vector<JsonBoard>& boards()
{
    // In each garbage list only the item titled Ok has a usable title. Blank and non-text titles
    // must be skipped, and " Ok " is trimmed. Lever reads its title from text, and breezy and
    // rippling from name. smartrecruiters also drops an item without an id.
    static const std::vector<JsonBoard> all = {
        {greenhouse,
         "https://boards-api.greenhouse.io/v1/boards/acme/jobs?content=true",
         R"({"jobs":[]})",
         R"({"jobs":{"title":"x"}})",
         R"({"jobs":[1,"x",null,[],{"title":5},{"title":"  "},
             {"title":" Ok ","absolute_url":3,"location":"Paris","content":7}]})"},
        {lever,
         "https://api.lever.co/v0/postings/acme?mode=json",
         R"([])",
         R"({"jobs":[]})",
         R"([1,"x",null,{"text":5},{"text":""},
             {"text":"Ok","hostedUrl":[],"categories":"London","description":{},"lists":"x","additional":1}])"},
        {ashby,
         "https://api.ashbyhq.com/posting-api/job-board/acme",
         R"({"jobs":[]})",
         R"([])",
         R"({"jobs":[1,null,{"title":false},{"title":"Ok","jobUrl":1,"applyUrl":null,"location":{},
             "isRemote":"yes","descriptionPlain":2,"descriptionHtml":[]}]})"},
        {smartrecruiters,
         "https://api.smartrecruiters.com/v1/companies/acme/postings?limit=100&offset=0",
         R"({"offset":0,"limit":100,"totalFound":0,"content":[]})",
         R"({"offset":0,"content":"none"})",
         R"({"totalFound":"many","content":[1,null,{"name":"No id"},{"id":"1","name":7},
             {"id":"9","name":"Ok","location":"Paris"}]})"},
        {workable,
         "https://apply.workable.com/api/v1/widget/accounts/acme?details=true",
         R"({"name":"Acme","jobs":[]})",
         R"({"name":"Acme"})",
         R"({"jobs":[1,null,{"title":{}},{"title":"Ok","url":5,"location":"x","telecommuting":"true",
             "city":1,"description":[]}]})"},
        {breezy,
         "https://acme.breezy.hr/json",
         R"([])",
         R"({"jobs":[]})",
         R"([1,"x",null,{"name":3},{"name":"Ok","url":{},"location":{"state":"FL","country":[],"city":2}}])"},
        {rippling,
         "https://api.rippling.com/platform/api/ats/v1/board/acme/jobs",
         R"([])",
         R"({"items":[]})",
         R"([1,"x",null,{"name":3},{"name":"Ok","url":4,"workLocation":"Remote","description":5}])"},
    };
    return all;
}

// The connector's own name, used to label traces.
std::string label(const JsonBoard& board)
{
    return std::string(board.connector().name());
}

class BoardContractTest : public ::testing::Test
{
protected:
    test::FetchRig rig;
};

// An empty live board must give an empty list, not nullopt. Then 404, 410 even with a valid body,
// HTML, JSON null, a JSON string and each board's wrong shape must all give nullopt.
TEST_F(BoardContractTest, ReadBoardsGiveListsUnreadableOnesGiveNothing)
{
    for (const JsonBoard& board : boards()) {
        SCOPED_TRACE(label(board));
        // A fresh rig per answer, so each request meets only its own registered reply.
        test::FetchRig fresh;
        fresh.transport->add(board.request, 200, board.empty_board);
        auto result = board.connector().api_jobs(*fresh.session, "acme");
        ASSERT_TRUE(result.has_value()) << "a live board without openings is an empty list";
        EXPECT_TRUE(result->empty());
        EXPECT_TRUE(board.connector().reading_available());

        struct Unreadable
        {
            int status;
            std::string body;
        };
        for (const Unreadable& answer : std::vector<Unreadable>{
                 {404, ""},
                 {410, R"({"jobs":[]})"},
                 {200, "<html>gone</html>"},
                 {200, "null"},
                 {200, "\"text\""},
                 {200, board.wrong_shape},
             }) {
            SCOPED_TRACE(answer.body);
            test::FetchRig each;
            each.transport->add(board.request, answer.status, answer.body);
            EXPECT_EQ(board.connector().api_jobs(*each.session, "acme"), std::nullopt);
        }
    }
}

// 503 maps to server_error and 429 to rate_limited, each keeping its status; a transport timeout
// maps to timeout with no status. All are thrown as TransientFetchError rather than turned into
// nullopt.
TEST_F(BoardContractTest, TemporaryFailuresPassThroughUnchanged)
{
    struct Failure
    {
        std::string kind;
        std::optional<int> status;
    };
    for (const JsonBoard& board : boards()) {
        for (const Failure& failure :
             std::vector<Failure>{{"server_error", 503}, {"rate_limited", 429}, {"timeout", {}}}) {
            SCOPED_TRACE(label(board) + " " + failure.kind);
            test::FetchRig each;
            if (failure.status) {
                each.transport->add(board.request, *failure.status, "busy");
            } else {
                // add_error makes the fake transport fail the request itself instead of answering
                // it.
                each.transport->add_error(board.request, fetch::TransportFailure::timeout, "ReadTimeout", "timed out");
            }
            // Only a missing throw reaches ADD_FAILURE; any other exception type escapes and fails
            // the test.
            try {
                (void)board.connector().api_jobs(*each.session, "acme");
                ADD_FAILURE() << "expected a transient failure";
            } catch (const fetch::TransientFetchError& error) {
                EXPECT_EQ(error.kind(), failure.kind);
                EXPECT_EQ(error.status(), failure.status);
            }
        }
    }
}

// Every non-text field of the Ok item must come out empty. That includes plain strings such as
// "Paris" given where a connector reads its location from a different shape.
TEST_F(BoardContractTest, FieldsOfTheWrongTypeNeverFail)
{
    for (const JsonBoard& board : boards()) {
        SCOPED_TRACE(label(board));
        test::FetchRig each;
        each.transport->add(board.request, 200, board.garbage_items);
        BoardResult result;
        // Declared outside and assigned inside the macro, so the result can still be inspected
        // afterwards.
        EXPECT_NO_THROW(result = board.connector().api_jobs(*each.session, "acme"));
        ASSERT_TRUE(result.has_value());
        ASSERT_THAT(test::titles(result), ElementsAre("Ok"));
        const Posting& only = result->front();
        EXPECT_EQ(only.source, board.connector().name());
        EXPECT_EQ(only.description, "");
        EXPECT_EQ(only.location, "");
        EXPECT_TRUE(only.location_source.empty() && only.location_confidence.empty());
        // smartrecruiters is left out: its Ok item gives no address field at all.
        if (board.connector().name() != "smartrecruiters") {
            EXPECT_EQ(only.url, "") << "a non-text address is no address";
        }
    }
}

// All nine names resolve through adapter_for_name. Each can read, none reads jobs from a URL, and
// only greenhouse has a board name.
TEST_F(BoardContractTest, EveryBoardConnectorReads)
{
    for (std::string_view name :
         {"greenhouse", "lever", "ashby", "smartrecruiters", "workable", "breezy", "rippling", "jazzhr", "jobvite"}) {
        const Connector* connector = adapter_for_name(name);
        ASSERT_NE(connector, nullptr) << name;
        EXPECT_TRUE(connector->reading_available()) << name;
        EXPECT_FALSE(connector->has_api_jobs_from_url()) << name;
        EXPECT_EQ(connector->has_board_name(), name == "greenhouse") << name;
    }
}

} // namespace
} // namespace huntloom::ats
