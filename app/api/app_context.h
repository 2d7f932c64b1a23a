#pragma once

// What every route handler may use, given to each router when create_app attaches it. Routers keep
// a reference; it lives as long as the server.

#include "companies/pack_files.h"
#include "engine/keywords/templates.h"
#include "engine/location/metros.h"
#include "engine/scan/host_slots.h"
#include "util/clock.h"

#include <tl/expected.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace huntloom::location {
class BackfillRunner;
}

namespace huntloom::api {

class ScanRunner;

// The window's bring-to-front action. Empty until the window exists; set once from the main thread
// and run from a request worker, hence the lock.
class FocusAction
{
public:
    void set(std::function<void()> action);
    // Runs the action if one is set; false when none is.
    bool run() const;

private:
    mutable std::mutex mutex_; // guards action_
    std::function<void()> action_;
};

// The read-only files shipped in the resources folder that routes read: the company packs, the
// role templates and the metro areas. Each is read on first use and then shared by every request.
class ResourceFiles
{
public:
    explicit ResourceFiles(std::filesystem::path folder)
        : folder_(std::move(folder))
    {}

    [[nodiscard]] const std::vector<companies::PackFile>& packs() const;
    [[nodiscard]] const keywords::TemplateLibrary& templates() const;
    [[nodiscard]] const location::MetroTable& metros() const;

private:
    std::filesystem::path folder_;
    mutable std::once_flag packs_read_;
    mutable std::vector<companies::PackFile> packs_; // written once under packs_read_
    mutable std::once_flag templates_read_;
    mutable keywords::TemplateLibrary templates_; // written once under templates_read_
    mutable std::once_flag metros_read_;
    mutable location::MetroTable metros_; // written once under metros_read_
};

// The resources folder of the running program (HUNTLOOM_RESOURCES, else beside the executable).
[[nodiscard]] std::filesystem::path default_resources_dir();

struct AppContext
{
    explicit AppContext(
        util::Clock& clock_source,
        std::filesystem::path database,
        std::filesystem::path resources_dir = default_resources_dir())
        : db_path(std::move(database))
        , clock(clock_source)
        , resources(std::move(resources_dir))
    {}
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // The database file (app.db in the app-data folder for the real program). Handlers open their
    // own short connections: db::connect(app.db_path) or db::connection(fn, app.db_path).
    std::filesystem::path db_path;
    // Wall and monotonic time; tests pass a FakeClock.
    util::Clock& clock;
    // Packs, role templates and metro areas.
    ResourceFiles resources;
    // How many companies of one host every fetching job of the server reads at once, together.
    scan::HostSlotTable host_slots;
    // The user interface's files, served as they are.
    std::filesystem::path web_root;
    // The loopback port the server listens on (0 until known); the Host and Origin checks use it.
    int port = 0;
    FocusAction focus;
    // The first-start geography backfill, started by the start-up maintenance; it stops and joins
    // when the context goes.
    std::shared_ptr<location::BackfillRunner> geo_backfill;
    // The scan router's worker, stop event and progress record (set when the scan routes are
    // attached); the health routes read its status and the schedule's run-now starts its scan on
    // it. It stops and joins its worker when it goes.
    std::shared_ptr<ScanRunner> scan_runner;
};

} // namespace huntloom::api
