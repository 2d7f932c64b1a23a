/*
 * Chooses the run mode from the command line and drives start-up. The tool server and the two
 * headless modes hand off at once. The interactive path runs a runtime preflight, takes the
 * single-instance guard, migrates the database, syncs company packs, binds the HTTP port and
 * starts ServerThread. It then either opens the window or serves until a stop signal; in both
 * cases a GUI-ready step waits for /api/live, publishes instance.url, may start scan-on-open and
 * launches a health check, with Startup carrying the state these steps share.
 */
#include "main.h"

#include "api/app_context.h"
#include "boot_trace.h"
#include "companies/pack_sync.h"
#include "db/database.h"
#include "db/migrations.h"
#include "db/settings.h"
#include "headless.h"
#include "instance.h"
#include "logging_setup.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "platform/window.h"
#include "runtime.h"
#include "server.h"
#include "server_wait.h"
#include "settings_store.h"
#include "util/json.h"
#include "util/log.h"
#include "util/number.h"
#include "version.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace huntloom::app {

namespace {

constexpr const char* Logger = "huntloom.main";

bool has(const std::vector<std::string>& args, std::string_view flag)
{
    return std::find(args.begin(), args.end(), flag) != args.end();
}

BootEventOptions main_events(BootState& state, bool progress = true)
{
    return BootEventOptions{&state, Logger, progress, std::nullopt};
}

void print_line(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string py_bool(bool value)
{
    return value ? "True" : "False";
}

// The terminate handler in force before install_thread_error_logger ran, normally the launcher's
// startup-log hook; log_background_thread_error chains to it.
std::terminate_handler previous_terminate = nullptr;

// Logs an error that escapes a background thread on huntloom.main, then hands over to the
// launcher's hook, which writes the startup log.
[[noreturn]] void log_background_thread_error()
{
    // Errors on the main thread skip this log and go straight to the previous handler. Each
    // logging step sits in its own try block, so a throw while logging cannot stop the hand-over.
    if (!platform::on_main_thread()) {
        const std::string name = platform::this_thread_name();
        std::string what = "unknown error";
        try {
            if (auto current = std::current_exception()) {
                std::rethrow_exception(current);
            }
        } catch (const std::exception& error) {
            what = error.what();
        } catch (...) {
        }
        try {
            log::error(Logger, "unhandled background thread exception: thread={}: {}", name, what);
            flush_logging();
        } catch (...) {
        }
    }
    if (previous_terminate != nullptr) {
        previous_terminate();
    }
    std::abort();
}

void install_thread_error_logger()
{
    previous_terminate = std::set_terminate(log_background_thread_error);
}

} // namespace

Invocation parse_command_line(const std::vector<std::string>& args)
{
    Invocation inv;
    // Flags are checked in a fixed order: --mcp-server wins over --scan, which wins over
    // --verify-sources and --serve. With none of them, the mode keeps the Invocation default.
    if (has(args, "--mcp-server")) {
        inv.mode = RunMode::mcp_server;
        auto it = std::find(args.begin(), args.end(), "--workspace");
        // The flag must be followed by a value: "--mcp-server --workspace" alone fails with exit
        // code 2.
        if (it == args.end() || std::next(it) == args.end()) {
            inv.error = "--mcp-server requires --workspace <path>";
            inv.error_code = 2;
            return inv;
        }
        inv.workspace = *std::next(it);
        inv.read_only = has(args, "--read-only");
        return inv;
    }
    if (has(args, "--scan")) {
        inv.mode = RunMode::scan;
        return inv;
    }
    if (has(args, "--verify-sources")) {
        inv.mode = RunMode::verify_sources;
        return inv;
    }
    if (has(args, "--serve")) {
        inv.mode = RunMode::serve;
        inv.no_open = has(args, "--no-open");
        // --port is read only together with --serve and is ignored elsewhere. A missing or
        // unparsable value, as in "--serve --port abc", ends with exit code 2.
        auto it = std::find(args.begin(), args.end(), "--port");
        if (it != args.end()) {
            auto port = std::next(it) != args.end() ? util::parse_port(*std::next(it)) : std::nullopt;
            if (!port) {
                inv.error = "--port needs a port number from 1 to 65535";
                inv.error_code = 2;
                return inv;
            }
            inv.port = *port;
        }
    }
    return inv;
}

namespace {

// The server thread: builds the application, runs the start-up maintenance and serves until the
// server is stopped. Its failure is kept for the GUI-ready action's report.
class ServerThread
{
public:
    ServerThread(api::AppContext& context, HttpServer& server, BootState& state)
        : context_(context)
        , server_(server)
        , state_(state)
    {}
    // Joining here, before the members are destroyed, keeps app_ alive until run() has returned.
    ~ServerThread() { join(); }

    void start()
    {
        // Set before the thread exists, so a liveness check made right after start() cannot see
        // false before run() begins.
        alive_.store(true);
        thread_ = std::jthread([this] { run(); });
    }
    void join()
    {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    [[nodiscard]] bool alive() const { return alive_.load(); }
    [[nodiscard]] std::string error() const
    {
        std::lock_guard lock(mutex_);
        return error_;
    }

private:
    void run()
    {
        platform::name_this_thread("hl-server");
        try {
            boot_event("server_create_app_start", main_events(state_));
            app_ = create_app(context_);
            run_startup_maintenance(context_);
            boot_event("server_create_app_end", main_events(state_));
            boot_event("server_run_start", main_events(state_));
            // A serve call that returns false is turned into an error, so it is recorded and
            // reported like any other failure.
            if (!server_.serve(*app_)) {
                throw std::runtime_error("the local server stopped serving");
            }
        } catch (const std::exception& error) {
            {
                std::lock_guard lock(mutex_);
                error_ = error.what();
            }
            BootEventOptions options = main_events(state_);
            options.error = error.what();
            boot_event("startup_failure", options);
            log::error(Logger, "local server failed during startup or runtime: {}", error.what());
        }
        alive_.store(false);
    }

    api::AppContext& context_;
    HttpServer& server_;
    BootState& state_;
    std::unique_ptr<App> app_;
    std::jthread thread_;
    std::atomic<bool> alive_{false};
    mutable std::mutex mutex_; // guards error_
    std::string error_;
};

// After the user interface is up: one GET /api/health, logging a degraded answer.
void post_start_health(BootState& state, int port)
{
    state.set_health_attempted();
    // A failed request is logged at info only; the check never affects start-up.
    auto answer = local_request("GET", port, "/api/health", std::chrono::seconds(5));
    if (!answer) {
        log::info(Logger, "post-start health check skipped/failed: {}", answer.error());
        return;
    }
    std::vector<std::string> raised;
    // Only entries equal to true count, and they are quoted for the log: status 200 with flags
    // {"db": true, "disk": false} logs "flags=['db']". A body that is not an object, or has no
    // flags, raises nothing.
    if (auto body = util::parse_ordered_json(answer->body); body && body->is_object() && body->contains("flags")) {
        for (const auto& [key, value] : (*body)["flags"].items()) {
            if (value == true) {
                raised.push_back("'" + key + "'");
            }
        }
    }
    if (answer->status >= 400 || !raised.empty()) {
        std::string list;
        for (std::size_t i = 0; i < raised.size(); ++i) {
            list += (i > 0 ? ", " : "") + raised[i];
        }
        log::info(Logger, "post-start health degraded: status={} flags=[{}]", answer->status, list);
    }
}

// Brings the built-in company packs up to date; a failure is logged and start-up goes on.
void sync_packs(BootState& state, const std::filesystem::path& db_file)
{
    try {
        // Uses a connection of its own rather than the server's; the pack files come from
        // PacksFolder under the resources folder.
        db::Connection conn = db::connect(db_file);
        const companies::PackGrowth growth = companies::sync_active_packs(
            conn, companies::read_pack_files(platform::get_platform().resources_dir() / companies::PacksFolder));
        boot_event("pack_sync_end", main_events(state), {{"added", growth.added}});
    } catch (const std::exception& error) {
        log::warning(Logger, "pack growth sync failed; continuing startup: {}", error.what());
        BootEventOptions pack_failure = main_events(state);
        pack_failure.error = error.what();
        boot_event("pack_sync_failure", pack_failure);
    }
}

// Holds the state shared by the interactive start-up steps. inv and state are references, so a
// Startup must not outlive the invocation and boot state it was built from.
struct Startup
{
    const Invocation& inv;
    BootState& state;
    std::optional<SingleInstanceGuard> guard;
    std::filesystem::path url_file;
    int port = 0;
    // Scan-on-open, owned by run_interactive: stopped and joined when serving ends; abandoned with
    // the process when the window closes (the run resumes from its checkpoint).
    ScanOnOpen* scan_on_open = nullptr;
    // The database file, once start-up has migrated it.
    std::filesystem::path db_file{};
    // The post-start health check, at most a few seconds long; joined when serving ends.
    std::jthread health_check{};
};

// The GUI-ready action's wait, report and success steps. Returns true when the interface is up.
bool await_server(Startup& s, ServerThread& server_thread)
{
    boot_event("gui_ready_callback", main_events(s.state));
    auto probe = [port = s.port](std::chrono::milliseconds timeout) -> tl::expected<int, std::string> {
        auto answer = local_request("GET", port, "/api/live", timeout);
        if (!answer) {
            return tl::unexpected(answer.error());
        }
        return answer->status;
    };
    ServerWaitResult result = wait_for_server(s.state, probe, [&server_thread] { return server_thread.alive(); });
    if (result.ok) {
        return true;
    }
    BootSnapshot snap = s.state.snapshot();
    std::string error = server_thread.error();
    std::string error_text = error.empty() ? "None" : error;
    bool alive = snap.server_thread_alive.value_or(false);
    log::error(
        Logger,
        "server failed to start: port={} thread_alive={} last_phase={} probe_attempts={} live_accepted={} "
        "health_attempted={} last_exception={}",
        s.port,
        py_bool(alive),
        snap.last_phase,
        snap.probe_attempts,
        py_bool(snap.live_accepted),
        py_bool(snap.health_attempted),
        error_text);
    // The same facts go to standard error as one key=value line, followed by a short message for
    // the person at the console.
    std::fprintf(
        stderr,
        "server_startup_timeout=port=%d thread_alive=%s last_phase=%s probe_attempts=%d live_accepted=%s "
        "health_attempted=%s elapsed_ms=%lld last_exception=%s\n",
        s.port,
        py_bool(alive).c_str(),
        snap.last_phase.c_str(),
        snap.probe_attempts,
        py_bool(snap.live_accepted).c_str(),
        py_bool(snap.health_attempted).c_str(),
        static_cast<long long>(snap.elapsed_ms),
        error_text.c_str());
    boot_event(
        "startup_failure",
        main_events(s.state, false),
        {{"failed_phase", snap.last_phase},
         {"port", std::int64_t{s.port}},
         {"thread_alive", alive},
         {"probe_attempts", std::int64_t{snap.probe_attempts}}});
    std::fprintf(
        stderr,
        "Huntloom could not finish starting its local server.\n\nLast startup phase: %s\n",
        snap.last_phase.c_str());
    return false;
}

void interface_is_up(Startup& s, bool with_scan_on_open)
{
    // Written only once the server has answered /api/live, so a second launch never reads an
    // address that does not answer yet; a write failure is ignored.
    write_instance_url(s.url_file, s.port);
    // with_scan_on_open is false under --serve, so a scheduled scan on open starts only in window
    // mode, including its serve fallback.
    if (with_scan_on_open && s.scan_on_open != nullptr) {
        s.scan_on_open->start_if_scheduled(s.db_file);
    }
    // The jthread is stored in Startup, whose destruction joins it; its captures refer to
    // run_interactive's boot state and the bound port.
    s.health_check = std::jthread([&state = s.state, port = s.port] { post_start_health(state, port); });
}

// Serving without a window: --serve, and window mode when no window can be made.
int serve_until_stopped(Startup& s, ServerThread& server_thread, bool open_browser, bool window_fallback)
{
    // The wait runs on its own thread because this thread must block in wait_for_stop. up records
    // whether the interface came up and decides the exit code.
    std::atomic<bool> up{false};
    std::jthread ready([&] {
        if (await_server(s, server_thread)) {
            up.store(true);
            boot_event("window_load_url", main_events(s.state));
            interface_is_up(s, window_fallback);
            const std::string base = "http://127.0.0.1:" + std::to_string(s.port);
            print_line("Huntloom is running at " + base);
            if (open_browser) {
                if (auto opened = platform::open_in_default_browser(base); !opened) {
                    log::warning(Logger, "could not open the browser: {}", opened.error());
                }
            }
        } else {
            // A failed start requests the stop this thread is waiting on, so the process ends with
            // code 1 instead of waiting for a signal.
            platform::request_stop();
        }
    });
    platform::wait_for_stop();
    // Joined before returning because the lambda captures s, server_thread and up by reference.
    ready.join();
    return up.load() ? 0 : 1;
}

int run_window_mode(Startup& s, ServerThread& server_thread, api::AppContext& context)
{
    // Saved settings only supply the first geometry; later moves and resizes are written back one
    // by one through on_geometry.
    nlohmann::json settings = settings_store::load(settings_store::default_path());
    platform::WindowOptions options;
    options.geometry = platform::initial_window_geometry(settings);
    options.splash_html = platform::splash_html();
    options.on_geometry = [](int width, int height, int x, int y) {
        try {
            if (auto window = platform::geometry_to_save(width, height, x, y)) {
                settings_store::update(settings_store::default_path(), {{"window", *window}});
            }
        } catch (const std::exception&) {
            // Geometry is a convenience: never let it disturb the window.
        }
    };
    std::atomic<bool> loaded{false};
    // Runs once the window is ready. On success the address is published before the page loads,
    // then scan-on-open and the health check start. On failure the window is destroyed, so
    // run_window returns and the exit code is 1.
    options.on_ready = [&](platform::WindowControl& window) {
        if (await_server(s, server_thread)) {
            loaded.store(true);
            const std::string base = "http://127.0.0.1:" + std::to_string(s.port);
            write_instance_url(s.url_file, s.port);
            window.load_url(base);
            boot_event("window_load_url", main_events(s.state));
            if (s.scan_on_open != nullptr) {
                s.scan_on_open->start_if_scheduled(s.db_file);
            }
            s.health_check = std::jthread([&state = s.state, port = s.port] { post_start_health(state, port); });
        } else {
            window.destroy();
        }
    };
    options.base_url = "http://127.0.0.1:" + std::to_string(s.port);
    options.register_focus = [&context](std::function<void()> focus) { context.focus.set(std::move(focus)); };
    options.bridge = platform::BridgeServices{
        platform::open_in_default_browser,
        [port = s.port](std::string_view path) -> tl::expected<std::string, std::string> {
            auto answer = local_request("GET", port, path, std::chrono::seconds(30));
            if (!answer) {
                return tl::unexpected(answer.error());
            }
            if (answer->status >= 400) {
                return tl::unexpected("status " + std::to_string(answer->status));
            }
            return std::move(answer->body);
        },
        {},
        {},
        "support@huntloom.app"};
    boot_event("window_create_start", main_events(s.state));
    boot_event("window_create_end", main_events(s.state));
    boot_event("webview_start_enter", main_events(s.state));
    platform::WindowOutcome outcome = platform::run_window(std::move(options));
    // unavailable ends with code 1 right here; any other outcome returns 0 only if the interface
    // loaded.
    if (outcome == platform::WindowOutcome::unavailable) {
        // window_available() said yes a moment ago; the stop signals are not blocked here.
        log::warning(Logger, "the window could not be created");
        return 1;
    }
    return loaded.load() ? 0 : 1;
}

int run_interactive(const Invocation& inv, BootState& state)
{
    // Without a window (asked for, or none can be made) the process serves until a stop signal.
    const bool serve_only = inv.mode == RunMode::serve || !platform::window_available();
    if (serve_only) {
        platform::block_stop_signals(); // before any thread starts, so every thread inherits the mask
    }
    if (inv.mode == RunMode::window && serve_only) {
        log::info(Logger, "no window can be made here; serving the interface to the browser instead");
    }
    boot_event("runtime_preflight_start", main_events(state));
    RuntimePreflight preflight = preflight_gui_runtime();
    // A failed preflight prints its message to standard error and stops before the guard, the
    // database or the server are touched.
    if (!preflight.can_launch) {
        log::error(Logger, "blocking startup: {}", preflight.user_message());
        std::fprintf(stderr, "%s\n", preflight.user_message().c_str());
        boot_event("startup_failure", main_events(state), {{"reason", std::string("runtime_preflight")}});
        return 1;
    }
    boot_event("runtime_preflight_end", main_events(state));

    ScanOnOpen scan_on_open;
    Startup s{inv, state, std::nullopt, instance_url_path(), 0, &scan_on_open};
    boot_event("single_instance_start", main_events(state));
    // Taken before the database is opened, so a second launch only asks the first to come forward
    // and exits 0, whether or not that request succeeds.
    s.guard = SingleInstanceGuard::acquire(guard_port());
    if (!s.guard) {
        focus_existing_instance(s.url_file);
        print_line("Huntloom is already running \u2014 focusing the existing window.");
        return 0;
    }

    boot_event("db_init_start", main_events(state));
    // app.db in the app-data folder, handed to the start-up steps and the server.
    const std::filesystem::path db_file = app_db_path();
    // app_db_path throws when there is no app-data folder; the throw leaves main_entry and is
    // reported by the launcher as a fatal start-up failure.
    int schema_version = db::init_db(db_file, db::schema_script_in(platform::get_platform().resource_root()));
    s.db_file = db_file;
    boot_event("db_init_end", main_events(state), {{"schema_version", std::int64_t{schema_version}}});

    sync_packs(state, db_file);

    const std::string ready = fmt::format("Huntloom {} \u2014 DB ready (schema v{}).", AppVersion, schema_version);
    if (platform::stdout_is_terminal()) {
        log::info(Logger, "{}", ready);
    } else {
        print_line(ready);
    }

    HttpServer server;
    // Without --port, 0 is passed, and the port actually bound comes back in the result; a bind
    // failure prints its error and exits 1.
    auto bound = server.bind(inv.port.value_or(0));
    if (!bound) {
        std::fprintf(stderr, "%s\n", bound.error().c_str());
        boot_event("startup_failure", main_events(state), {{"reason", std::string("port_unavailable")}});
        return 1;
    }
    s.port = *bound;
    boot_event("port_selected", main_events(state), {{"port", std::int64_t{s.port}}});

    api::AppContext context(util::system_clock(), db_file);
    auto resources = platform::get_platform().resource_root();
    context.web_root = resources / "web";
    context.port = s.port;

    ServerThread server_thread(context, server, state);
    boot_event("server_thread_start", main_events(state), {{"port", std::int64_t{s.port}}});
    server_thread.start();

    const bool fallback = inv.mode == RunMode::window;
    // Window mode falling back to serving opens the browser whenever a display exists; --serve
    // does the same unless --no-open was given. Example: --serve --no-open on a desktop never
    // opens a browser.
    const bool open_browser = fallback ? platform::display_available() : !inv.no_open && platform::display_available();
    int code = serve_only ? serve_until_stopped(s, server_thread, open_browser, fallback)
                          : run_window_mode(s, server_thread, context);
    // Both paths withdraw the address and free the guard port before exiting, so a new launch can
    // start straight away.
    remove_instance_url(s.url_file);
    s.guard->release();
    if (!serve_only) {
        // Closing the window ends the process: the server, a scan on open and an abandoned start-up
        // wait are not waited for (an interrupted scan resumes from its checkpoint).
        flush_logging();
        // _Exit runs no destructors or exit handlers, so the log and all C streams are flushed by
        // hand first.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    // The server is stopped before the join because run() only ends once serve returns. Leaving
    // the function then joins the health check held in s.
    server.stop();
    server_thread.join();
    return code;
}

} // namespace

std::filesystem::path app_db_path()
{
    auto appdata = platform::get_platform().appdata_dir();
    if (!appdata) {
        // Raised as db::Error with code 0 and the platform's message.
        throw db::Error(0, appdata.error());
    }
    return *appdata / "app.db";
}

int main_entry(const std::vector<std::string>& args)
{
    Invocation inv = parse_command_line(args);
    // The tool server is handled before the shared error check, so even its usage error prints no
    // boot events.
    if (inv.mode == RunMode::mcp_server) {
        // Standard output belongs to the protocol: no log set-up, no boot events.
        set_boot_events_printed(false);
        if (inv.error) {
            std::fprintf(stderr, "%s\n", inv.error->c_str());
            return inv.error_code;
        }
        return run_tool_server(inv.workspace, inv.read_only);
    }
    // Other usage errors exit with the code set by parse_command_line, which is 2 in every case
    // there, before logging is set up.
    if (inv.error) {
        std::fprintf(stderr, "%s\n", inv.error->c_str());
        return inv.error_code;
    }
    setup_logging();
    // Installed after the launcher's hook, so that hook becomes the previous handler this one
    // chains to.
    install_thread_error_logger();
    // At a terminal the boot events stay in huntloom.log: the person sees the status lines only.
    if (platform::stdout_is_terminal()) {
        set_boot_events_printed(false);
    }
    BootState& state = default_boot_state();
    boot_event("main_start", main_events(state));
    switch (inv.mode) {
    // The headless scan and source verification skip the single-instance guard and run against
    // app.db directly.
    case RunMode::scan: {
        HeadlessScanSetup setup;
        setup.db_path = app_db_path();
        return run_headless_scan(setup);
    }
    case RunMode::verify_sources:
        return run_headless_health_check(app_db_path());
    default:
        return run_interactive(inv, state);
    }
}

} // namespace huntloom::app
