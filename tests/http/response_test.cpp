/*
 * Pins the exact JSON bodies and status codes of the Response builders, and how each Error kind
 * maps to a status. It also checks that an undecodable byte in data still yields a parseable body,
 * and that download names lose their quotes and line breaks, with a percent-encoded filename* for
 * non-ASCII names. Server-sent-event answers must frame each message and tell the producer when
 * the consumer stops taking more.
 */
#include "http/response.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace huntloom::http {
namespace {

TEST(Response, RefusalShapes)
{
    EXPECT_EQ(refusal("not_found").json().dump(), R"({"ok":false,"reason":"not_found"})");
    // A plain refusal still answers 200; the reason travels in the body.
    EXPECT_EQ(refusal("not_found").status, 200);
    EXPECT_EQ(
        refusal("scan_running", "A scan is running.").json().dump(),
        R"({"ok":false,"reason":"scan_running","message":"A scan is running."})");
    EXPECT_EQ(
        refusal_with("invalid_scope", nlohmann::ordered_json{{"allowed", {"all"}}}).json().dump(),
        R"({"ok":false,"reason":"invalid_scope","allowed":["all"]})");

    Response conflict = status_refusal(409, "invalid_stage");
    EXPECT_EQ(conflict.status, 409);
    EXPECT_EQ(conflict.json().dump(), R"({"ok":false,"reason":"invalid_stage"})");

    Response detail = detail_refusal(413, "too_many", "Too many rows.", false, "rows");
    EXPECT_EQ(detail.status, 413);
    EXPECT_EQ(
        detail.json().dump(),
        R"({"detail":{"code":"too_many","message":"Too many rows.","retryable":false,"field":"rows"}})");
    // Without a field argument the detail object holds only code, message and retryable.
    EXPECT_EQ(detail_refusal(503, "busy", "Try again.", true).json()["detail"].size(), 3u);

    EXPECT_EQ(not_started("scan_running").json().dump(), R"({"started":false,"reason":"scan_running"})");
    EXPECT_EQ(internal_error().status, 500);
}

TEST(Response, ErrorValuesAnswerByTheirKind)
{
    struct Case
    {
        Error error;
        int status;
        const char* body;
    };
    const Case cases[] = {
        {Error::make(ErrorKind::refused, "scan_running", "A scan is running."),
         200,
         R"({"ok":false,"reason":"scan_running","message":"A scan is running."})"},
        {Error::make(ErrorKind::not_found, ""), 404, R"({"ok":false,"reason":"not_found"})"},
        {Error::make(ErrorKind::bad_request, "empty_ids"), 400, R"({"ok":false,"reason":"empty_ids"})"},
        {Error::make(ErrorKind::invalid, "too_long", "Too long.").at("name"),
         422,
         R"({"ok":false,"reason":"too_long","message":"Too long.","field":"name"})"},
        {Error::make(ErrorKind::conflict, "invalid_stage"), 409, R"({"ok":false,"reason":"invalid_stage"})"},
        {Error::make(ErrorKind::unavailable, ""), 503, R"({"ok":false,"reason":"unavailable"})"},
    };
    // An empty reason for not_found and unavailable falls back to the kind's own name, as the
    // expected bodies show.
    for (const auto& c : cases) {
        Response response = error_response(c.error);
        EXPECT_EQ(response.status, c.status) << c.body;
        EXPECT_EQ(response.json().dump(), c.body);
    }
    // A failure on our side keeps its message out of the answer.
    Response failed = error_response(Error::make(ErrorKind::failed, "disk_full", "no space left on /home/x"));
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body.find("/home/x"), std::string::npos);
}

TEST(Response, InvalidUtf8InDataDoesNotBreakTheAnswer)
{
    // The single escaped byte is not valid UTF-8 on its own, so building the body must not throw,
    // and the body must still parse as an object.
    Response r = json_response({{"title", std::string("caf\xe9")}});
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.json().is_object());
}

TEST(Response, FileAnswersNameTheDownloadSafely)
{
    Response csv = file_response("a,b\n", "text/csv", "huntloom-matches.csv");
    EXPECT_EQ(csv.content_type, "text/csv");
    EXPECT_EQ(csv.body, "a,b\n");
    EXPECT_EQ(csv.header("content-disposition"), "attachment; filename=\"huntloom-matches.csv\"");
    // Quotes, CR and LF are removed so the name cannot end the quoted header value early or start
    // a new header.
    EXPECT_EQ(content_disposition("a\"b\r\nc.txt"), "attachment; filename=\"abc.txt\"");
    EXPECT_EQ(
        content_disposition("Résumé.docx"),
        "attachment; filename=\"R__sum__.docx\"; filename*=UTF-8''R%C3%A9sum%C3%A9.docx");
    EXPECT_FALSE(file_response("x", "image/png").header("Content-Disposition").has_value());
}

TEST(Response, ServerSentEventsUseTheirHeadersAndFraming)
{
    Response r = sse_response([](SseWriter& events) {
        events.send(nlohmann::ordered_json{{"type", "token"}, {"text", "line one\nline two"}});
        events.send(nlohmann::json{{"type", "done"}});
    });
    EXPECT_EQ(r.content_type, "text/event-stream");
    EXPECT_EQ(r.header("Cache-Control"), "no-cache");
    EXPECT_EQ(r.header("X-Accel-Buffering"), "no");
    EXPECT_EQ(
        collect_stream(r),
        "data: {\"type\":\"token\",\"text\":\"line one\\nline two\"}\n\n"
        "data: {\"type\":\"done\"}\n\n");

    int sent = 0;
    Response gone = sse_response([&sent](SseWriter& events) {
        while (events.send(nlohmann::json{{"n", sent}})) {
            ++sent;
        }
    });
    int accepted = 0;
    // The sink returns false on its third call. Sends for n = 0 and n = 1 succeed and raise sent
    // to 2, then the third send returns false and ends the loop.
    gone.stream([&accepted](std::string_view) { return ++accepted < 3; });
    EXPECT_EQ(sent, 2) << "the producer learns that the client went away";
}

} // namespace
} // namespace huntloom::http
