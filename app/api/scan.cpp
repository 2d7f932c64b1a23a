/*
 * Starts, follows and stops scans from the HTTP routes, and reads run reports, previews and
 * scan-doctor advice. A start passes through start_scan, which checks the preview only when a body
 * was sent, and then through ScanRunner::start. That method holds the start mutex, starts one
 * jthread running work, and blocks until the worker reports whether run_scan took the database's
 * scan lock. The worker owns the progress record while it runs; routes read snapshots of it, and a
 * shared stop flag lets the stop route and the destructor end a run early.
 */
#include "api/scan.h"

#include "api/scan_doctor.h"
#include "api/scan_preview.h"
#include "api/scan_report.h"
#include "db/settings.h"
#include "engine/scan/workers.h"
#include "platform/system.h"
#include "util/log.h"

#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include <array>
#include <cstdlib>
#include <future>
#include <stdexcept>

namespace huntloom::api {

namespace {

using Json = nlohmann::ordered_json;

// The logger name used for every log line this file writes.
constexpr const char* Logger = "huntloom.scan";
// The message shown in the progress record for any failure; the specific kind goes in the error
// field.
constexpr const char* FailedMessage = "Something went wrong during the scan.";

using scan::error_kind;

// A body of only whitespace counts as not sent, so such a start skips the preview gate entirely.
bool body_sent(const http::Request& req)
{
    return req.body.find_first_not_of(" \t\r\n") != std::string::npos;
}

Json refused(std::string_view reason, Json preview = nullptr)
{
    Json answer{{"started", false}, {"reason", reason}};
    if (!preview.is_null()) {
        answer["preview"] = std::move(preview);
    }
    return answer;
}

// A start with a body must have its preview accepted, either now or remembered earlier, and the
// setup must not be blocked. Only after both checks pass is the remember choice saved. The
// refusals carry the preview so the client can show it. A start with no body goes straight to the
// runner.
http::Response start_scan(AppContext& app, ScanRunner& runner, const http::Request& req)
{
    if (body_sent(req)) {
        db::Connection conn = db::connect(app.db_path);
        const scan::ScanPreview preview = scan::read_scan_preview(conn, app.clock);
        const bool accepted = req.fields().get_bool("preview_accepted") || preview.remembered;
        if (!accepted) {
            return http::json_response(refused("preview_required", to_json(preview)));
        }
        if (!preview.can_start()) {
            return http::json_response(refused("setup_blocked", to_json(preview)));
        }
        if (req.fields().get_bool("remember")) {
            db::set_setting("scan_preview_remembered", true, conn);
        }
    }
    // The runner may still refuse because a scan runs here or in another process, or because a
    // recheck runs.
    const StartOutcome outcome = runner.start();
    if (!outcome.started) {
        return http::json_response(refused(outcome.reason));
    }
    return http::json_response(Json{{"started", true}});
}

} // namespace

bool source_recheck_running(AppContext&)
{
    // Source-health rechecks and auto-fix jobs do not exist yet, so none can be running.
    return false;
}

// Each random byte becomes two hex digits, high nibble first; a byte of 0xA7 adds "a7", so 16
// bytes give 32 characters.
std::string new_scan_token()
{
    std::array<unsigned char, 16> bytes{};
    // A start fails with an exception rather than use a token made from bytes the random source
    // did not fill.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("the system's random source failed");
    }
    static constexpr char Hex[] = "0123456789abcdef";
    std::string token;
    token.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        token += Hex[byte >> 4];
        token += Hex[byte & 0x0F];
    }
    return token;
}

ScanRunner::ScanRunner(AppContext& app, ScanRouteOptions options)
    : app_(app)
    , db_path_(app.db_path)
    , options_(std::move(options))
{}

// Sets the stop flag and joins the worker before the members it uses are destroyed.
ScanRunner::~ScanRunner()
{
    // The run stays resumable: it stops after its in-flight companies, keeping its checkpoint.
    stop_.store(true);
    wait();
}

// Everything runs under start_mutex_, so two concurrent starts cannot both pass the running_ test.
// The mutex stays held while answer.get() waits for the worker, so wait() and lock_starts() block
// until this start has settled.
StartOutcome ScanRunner::start(StartRequest request)
{
    std::lock_guard lock(start_mutex_);
    if (running_.load()) {
        return {false, "already_running", {}};
    }
    // A recheck_running hook from the options takes the place of the built-in check.
    const bool recheck = options_.recheck_running ? options_.recheck_running() : source_recheck_running(app_);
    if (recheck) {
        return {false, "recheck_running", {}};
    }
    if (worker_.joinable()) {
        worker_.join(); // the previous run has ended; only its thread is left
    }
    // Clears any stop requested earlier, so a stop sent while idle does not end the next run.
    stop_.store(false);
    std::string token = new_scan_token();
    // The run takes the scan lock on the worker; the answer waits until it holds it or was refused.
    std::promise<bool> went_ahead;
    std::future<bool> answer = went_ahead.get_future();
    // Set before the thread exists, so worker_alive already reads true while the start is still
    // waiting for the lock.
    running_.store(true);
    worker_ = std::jthread([this, token, went_ahead = std::move(went_ahead), request = std::move(request)]() mutable {
        work(token, went_ahead, request);
    });
    // False means run_scan came back without calling on_locked, which this code treats as another
    // holder of the scan lock. The worker has already cleared running_, so joining it ends
    // quickly.
    if (!answer.get()) {
        worker_.join();
        log::info(Logger, "scan start refused: another scan holds this database's scan lock");
        return {false, "already_running", {}};
    }
    return {true, {}, std::move(token)};
}

// Runs on the worker thread. It must fulfil went_ahead exactly once on each path: through begin
// when the lock is taken, through fail if an exception comes before that, or with false when
// run_scan returns empty.
void ScanRunner::work(const std::string& token, std::promise<bool>& went_ahead, const StartRequest& request)
{
    platform::name_this_thread("hl-scan");
    bool answered = false;
    // The record is replaced only when the run goes ahead, so a refused start leaves it as it was.
    auto begin = [&] {
        scan::ScanProgress fresh;
        fresh.status = scan::ScanStatus::running;
        fresh.message = "Starting\u2026";
        fresh.token = token;
        progress_.replace(std::move(fresh));
        answered = true;
        went_ahead.set_value(true);
    };
    // A run that failed before it held the lock still counts as started, and reads as failed.
    auto fail = [&](const std::string& kind) {
        if (!answered) {
            begin();
        }
        progress_.update([&kind](scan::ScanProgress& p) {
            p.status = scan::ScanStatus::failed;
            p.error = kind;
            p.message = FailedMessage;
        });
    };
    try {
        scan::ScanEnvironment env;
        env.db_path = db_path_;
        env.clock = &app_.clock;
        env.make_session = options_.make_session;
        env.workers = options_.workers;
        env.host_slots = &app_.host_slots;
        env.metros = &app_.resources.metros();
        scan::ScanOptions options;
        options.trigger = request.trigger;
        // Every run asks run_scan to resume, so a run stopped earlier picks up from its
        // checkpoint.
        options.resume = true;
        options.stop = &stop_;
        options.on_locked = begin;
        const auto result = scan::run_scan(env, progress_, options);
        if (!result) {
            running_.store(false);
            went_ahead.set_value(false);
            return;
        }
        if (request.after_run) {
            try {
                request.after_run(*result);
            } catch (const std::exception& error) {
                log::warning(Logger, "after the scan: {}", error_kind(error));
            }
        }
    } catch (const std::exception& error) {
        const std::string kind = error_kind(error);
        log::error(Logger, "scan failed: {}", kind);
        fail(kind);
    } catch (...) {
        log::error(Logger, "scan failed: unknown error");
        fail("unknown");
    }
    // Reached after a finished run or a handled failure; the refused path has already cleared this
    // flag and returned.
    running_.store(false);
}

void ScanRunner::request_stop()
{
    // Only sets the flag; a run notices it through options.stop.
    stop_.store(true);
}

// Optional run_id and token become null when absent, and percent is derived from the other
// counters by scan::percent.
Json to_json(const scan::ScanProgress& p)
{
    return Json{
        {"status", scan::status_name(p.status)},
        {"total", p.total},
        {"checked", p.checked},
        {"jobs_found", p.jobs_found},
        {"new_count", p.new_count},
        {"needs_review_count", p.needs_review_count},
        {"run_id", p.run_id ? Json(*p.run_id) : Json(nullptr)},
        {"token", p.token ? Json(*p.token) : Json(nullptr)},
        {"current_company", p.current_company},
        {"message", p.message},
        {"error", p.error},
        {"fixed", p.fixed},
        {"percent", scan::percent(p)},
        {"reading", p.reading},
        {"postings_read", p.postings_read},
        {"title_matches", p.title_matches},
        {"outside_places", p.outside_places},
        {"location_unclear", p.location_unclear},
        {"sources_unread", p.sources_unread}};
}

Json ScanRunner::status() const
{
    return to_json(progress_.snapshot());
}

// Takes the start mutex so that it never joins while a start is swapping in a new thread.
void ScanRunner::wait()
{
    std::lock_guard lock(start_mutex_);
    if (worker_.joinable()) {
        worker_.join();
    }
}

void add_scan_routes(http::Router& router, AppContext& app, ScanRouteOptions options)
{
    // The same runner backs these routes and is also kept in the app context for code outside this
    // router.
    auto runner = std::make_shared<ScanRunner>(app, std::move(options));
    app.scan_runner = runner;
    router.post("/api/scan", [&app, runner](const http::Request& req) { return start_scan(app, *runner, req); })
        .body(http::Schema()
                  .add(http::Field::boolean("preview_accepted").default_bool(false))
                  .add(http::Field::boolean("remember").default_bool(false)));
    router.get("/api/scan/status", [runner](const http::Request&) { return http::json_response(runner->status()); });
    router.get("/api/scan/preview", [&app](const http::Request&) {
        db::Connection conn = db::connect(app.db_path);
        return http::json_response(to_json(scan::read_scan_preview(conn, app.clock)));
    });
    router.get("/api/scan/report/{run_ref}", [&app](const http::Request& req) {
        db::Connection conn = db::connect(app.db_path);
        // A run_ref that does not parse and a run that does not exist both answer not_found.
        const auto ref = parse_run_ref(req.path_text("run_ref"));
        auto run = ref ? scan::read_run(conn, ref->id) : std::nullopt;
        if (!run) {
            return http::refusal("not_found");
        }
        return http::json_response(Json{{"ok", true}, {"run", to_json(*run)}});
    });
    router.post("/api/scan/stop", [runner](const http::Request&) {
        runner->request_stop();
        return http::json_response(Json{{"ok", true}});
    });
    router.get("/api/scan/doctor", [&app](const http::Request&) {
        db::Connection conn = db::connect(app.db_path);
        return http::json_response(to_json(scan::advise(scan::read_doctor_facts(conn))));
    });
}

} // namespace huntloom::api
