#pragma once

// A scan over a temporary database file and scripted boards: companies on Greenhouse boards whose
// answers the test sets, sessions over one shared scripted transport, a clock that never waits,
// and a hook that runs when an address is requested (to stop a run part-way, or to look at the
// live progress between companies).

#include "db/database.h"
#include "db/migrations.h"
#include "db/settings.h"
#include "engine/fetch/host_gate.h"
#include "engine/fetch/random.h"
#include "engine/fetch/session.h"
#include "engine/scan/scan.h"
#include "support/fake_transport.h"
#include "support/temp_dir.h"
#include "support/test_db.h"
#include "util/log.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace huntloom::test {

// Never waits: sleeping moves time on at once. Safe to share between worker threads.
class InstantClock final : public util::Clock
{
public:
    [[nodiscard]] SystemTime now() const override { return SystemTime{} + std::chrono::hours(500000) + offset(); }
    [[nodiscard]] SteadyTime steady_now() const override { return SteadyTime{} + offset(); }
    void sleep_until(SteadyTime deadline) override
    {
        auto target = (deadline - SteadyTime{}).count();
        auto current = offset_.load();
        while (current < target && !offset_.compare_exchange_weak(current, target)) {
        }
    }

private:
    [[nodiscard]] std::chrono::steady_clock::duration offset() const
    {
        return std::chrono::steady_clock::duration(offset_.load());
    }
    std::atomic<std::chrono::steady_clock::duration::rep> offset_{0};
};

class LowRandom final : public fetch::Random
{
public:
    double uniform(double lo, double /*hi*/) override { return lo; }
};

// Passes requests to the shared script, first telling the test which address is asked for.
class HookedTransport final : public fetch::HttpTransport
{
public:
    HookedTransport(FakeTransport& script, const std::function<void(const std::string&)>& hook)
        : script_(script)
        , hook_(hook)
    {}
    fetch::TransportResult send(const fetch::HttpRequest& request) override
    {
        if (hook_) {
            hook_(request.url);
        }
        return script_.send(request);
    }

private:
    FakeTransport& script_;
    const std::function<void(const std::string&)>& hook_;
};

// Collects what the scan logs while it lives.
class ScanLog
{
public:
    ScanLog()
    {
        previous_ = log::set_sink([this](log::Level, std::string_view logger, std::string_view message) {
            if (logger == "huntloom.scan") {
                std::lock_guard lock(mutex_);
                lines_.emplace_back(message);
            }
        });
    }
    ~ScanLog() { log::set_sink(previous_); }
    ScanLog(const ScanLog&) = delete;
    ScanLog& operator=(const ScanLog&) = delete;

    [[nodiscard]] std::vector<std::string> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    log::Sink previous_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

struct Job
{
    std::string title;
    std::string location;
    std::string url;
    std::string content = {};
};

inline std::string greenhouse_api(const std::string& slug)
{
    return "https://boards-api.greenhouse.io/v1/boards/" + slug + "/jobs?content=true";
}

inline std::string job_url(const std::string& slug, const std::string& rest)
{
    return "https://boards.greenhouse.io/" + slug + "/jobs/" + rest;
}

struct ScanRig
{
    TempDir dir;
    std::filesystem::path db_path = dir.path() / "app.db";
    InstantClock clock;
    LowRandom random;
    fetch::GateRegistry gates{clock};
    std::unique_ptr<FakeTransport> script = std::make_unique<FakeTransport>();
    std::function<void(const std::string&)> on_request;
    scan::ProgressRecord progress;
    std::atomic<bool> stop{false};
    int workers = 1;

    ScanRig()
    {
        db::init_db(db_path, test::schema_script());
        set_setting("location", nlohmann::json{{"mode", "both"}, {"cities", nlohmann::json::array({"Denver"})}});
        exec("INSERT INTO keywords (text, kind) VALUES ('Engineer', 'title')");
    }

    db::Connection conn() { return db::connect(db_path); }

    void exec(const std::string& sql, const db::Params& params = {})
    {
        auto c = conn();
        db::execute(sql, params, c);
    }
    db::Rows rows(const std::string& sql, const db::Params& params = {})
    {
        auto c = conn();
        return db::query(sql, params, c);
    }
    std::int64_t number(const std::string& sql, const db::Params& params = {})
    {
        auto c = conn();
        auto row = db::query_one(sql, params, c);
        return row ? row->at(0).int_or_null().value_or(-1) : -1;
    }
    std::string text(const std::string& sql, const db::Params& params = {})
    {
        auto c = conn();
        auto row = db::query_one(sql, params, c);
        return row ? row->at(0).to_text() : std::string("<no row>");
    }
    void set_setting(const std::string& key, const nlohmann::json& value)
    {
        auto c = conn();
        db::set_setting(key, value, c);
    }

    // A company on its own Greenhouse board (its name locked so no name lookup is made).
    std::int64_t add_board_company(const std::string& name, const std::string& slug)
    {
        auto c = conn();
        return db::execute(
            "INSERT INTO companies (name, normalized_name, career_url, ats_source, name_locked)"
            " VALUES (?, ?, ?, 'greenhouse', 1)",
            {name, "key " + slug, "https://boards.greenhouse.io/" + slug},
            c);
    }

    void board(const std::string& slug, const std::vector<Job>& jobs)
    {
        nlohmann::json list = nlohmann::json::array();
        for (const Job& job : jobs) {
            list.push_back(
                {{"title", job.title},
                 {"absolute_url", job.url},
                 {"location", {{"name", job.location}}},
                 {"content", job.content}});
        }
        script->add(
            greenhouse_api(slug), 200, nlohmann::json{{"jobs", list}}.dump(), {{"Content-Type", "application/json"}});
    }

    // Boards answer afresh (for a second run over changed boards).
    void new_script() { script = std::make_unique<FakeTransport>(); }

    scan::ScanEnvironment env()
    {
        scan::ScanEnvironment e;
        e.db_path = db_path;
        e.clock = &clock;
        e.workers = workers;
        e.make_session = [this] {
            return std::make_unique<fetch::Session>(
                std::make_unique<HookedTransport>(*script, on_request),
                fetch::Session::Services{&clock, &random, &gates});
        };
        return e;
    }

    // A run that must go ahead: a refusal (the scan lock held elsewhere) throws.
    scan::ScanProgress run(scan::ScanOptions options = {})
    {
        options.stop = &stop;
        return scan::run_scan(env(), progress, options).value();
    }
};

} // namespace huntloom::test
