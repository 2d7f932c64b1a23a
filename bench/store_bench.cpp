// Storing a scan's postings: 100,000 postings of 1,000 companies through the scan's own storing
// path into a fresh database file, one transaction per company as the scan commits them; then the
// same postings again, every one a re-encounter of a stored row. Beside it, in the same run, the
// bare SQL of storing: the statements the store ran, with the values it bound, replayed through the
// same texts into another fresh file with the same transactions and nothing of the engine around
// them. Storing is judged against that reference and against the absolute budgets.

#include "budgets.h"
#include "db/database.h"
#include "db/migrations.h"
#include "db/statement.h"
#include "db/wal_meter.h"
#include "engine/ats/posting.h"
#include "engine/location/geo.h"
#include "engine/location/metros.h"
#include "engine/location/settings.h"
#include "engine/match/matcher.h"
#include "engine/scan/checkpoint.h"
#include "engine/scan/hooks.h"
#include "engine/scan/store.h"
#include "figures.h"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <type_traits>
#include <variant>

namespace huntloom::bench {

namespace {

namespace fs = std::filesystem;

constexpr int Companies = 1000;
constexpr int PostingsPerCompany = 100;
constexpr int Runs = 3;

const char* const Titles[] = {
    "Senior Software Engineer",
    "Backend Engineer, Payments",
    "Data Engineer II",
    "Staff Software Engineer - Platform",
    "Site Reliability Engineer",
};

const char* const Locations[] = {"Remote (United States)", "Denver, CO", "Austin, TX 78701", "Remote - US"};

// A description of the length boards send after HTML is stripped.
std::string description(int index)
{
    std::string text = "About the role. We are hiring for team " + std::to_string(index % 37) + ". ";
    while (text.size() < 1200) {
        text += "You will design, build and run services used by millions of people, work with product "
                "and design, and mentor other engineers. Python, Go, Postgres and Kubernetes help. ";
    }
    return text;
}

std::vector<std::vector<ats::Posting>> make_postings()
{
    std::vector<std::vector<ats::Posting>> companies(Companies);
    for (int c = 0; c < Companies; ++c) {
        for (int p = 0; p < PostingsPerCompany; ++p) {
            const int n = c * PostingsPerCompany + p;
            ats::Posting posting;
            posting.title = Titles[n % std::size(Titles)];
            posting.url = "https://boards.example.com/company" + std::to_string(c) + "/jobs/" + std::to_string(n);
            posting.location = Locations[n % std::size(Locations)];
            posting.description = description(n);
            posting.source = "greenhouse";
            companies[static_cast<std::size_t>(c)].push_back(std::move(posting));
        }
    }
    return companies;
}

// What one pass over every company cost.
struct Pass
{
    double seconds = 0;
    std::int64_t wal_bytes = 0;
    long long jobs = 0; // postings stored or refreshed (storing only)
};

// The statements storing ran in one pass and the values they bound, kept flat (a few large
// buffers) so that holding them costs the store's own allocations nothing while it is timed.
class Recording
{
public:
    void add_company(const std::vector<scan::StatementRun>& company)
    {
        for (const scan::StatementRun& ran : company) {
            runs_.push_back({ran.statement, values_.size(), ran.values.size()});
            for (const db::Value& value : ran.values) {
                FlatValue flat;
                std::visit(
                    [&](const auto& v) {
                        using T = std::decay_t<decltype(v)>;
                        if constexpr (std::is_same_v<T, std::int64_t>) {
                            flat.kind = FlatValue::integer_kind;
                            flat.integer = v;
                        } else if constexpr (std::is_same_v<T, double>) {
                            flat.kind = FlatValue::real_kind;
                            flat.real = v;
                        } else if constexpr (std::is_same_v<T, std::string>) {
                            flat.kind = FlatValue::text_kind;
                            flat.offset = text_.size();
                            flat.size = v.size();
                            text_ += v;
                        }
                    },
                    value.storage());
                values_.push_back(flat);
            }
        }
        company_ends_.push_back(runs_.size());
    }

    [[nodiscard]] std::size_t companies() const { return company_ends_.size(); }
    [[nodiscard]] std::size_t first_run(std::size_t company) const
    {
        return company == 0 ? 0 : company_ends_[company - 1];
    }
    [[nodiscard]] std::size_t end_run(std::size_t company) const { return company_ends_[company]; }
    [[nodiscard]] scan::StoreStatement statement(std::size_t run) const { return runs_[run].statement; }

    // The values of one run, as storing bound them.
    void values(std::size_t run, db::Params& out) const
    {
        out.clear();
        const FlatRun& flat = runs_[run];
        for (std::size_t i = flat.first; i < flat.first + flat.count; ++i) {
            const FlatValue& value = values_[i];
            switch (value.kind) {
            case FlatValue::null_kind:
                out.emplace_back();
                break;
            case FlatValue::integer_kind:
                out.emplace_back(value.integer);
                break;
            case FlatValue::real_kind:
                out.emplace_back(value.real);
                break;
            case FlatValue::text_kind:
                out.emplace_back(std::string_view(text_).substr(value.offset, value.size));
                break;
            }
        }
    }

private:
    struct FlatValue
    {
        enum Kind : char
        {
            null_kind,
            integer_kind,
            real_kind,
            text_kind
        } kind = null_kind;
        std::int64_t integer = 0;
        double real = 0;
        std::size_t offset = 0;
        std::size_t size = 0;
    };
    struct FlatRun
    {
        scan::StoreStatement statement;
        std::size_t first = 0;
        std::size_t count = 0;
    };
    std::string text_;
    std::vector<FlatValue> values_;
    std::vector<FlatRun> runs_;
    std::vector<std::size_t> company_ends_;
};

// A fresh database file with the companies and the run that storing writes into.
struct Target
{
    db::Connection conn;
    std::vector<std::int64_t> company_ids;
    std::int64_t run_id = 0;

    explicit Target(const fs::path& file)
        : conn(db::connect(file))
    {
        db::migrate(conn, db::schema_script_in(HUNTLOOM_BENCH_RESOURCES_DIR));
        scan::prepare_for_storing(conn);
        run_id = db::write("INSERT INTO runs (trigger, status) VALUES ('manual', 'running')", {}, conn).last_insert_id;
        db::transaction(conn, [&] {
            for (int c = 0; c < Companies; ++c) {
                const std::string name = "Store Company " + std::to_string(c);
                company_ids.push_back(db::write(
                                          "INSERT INTO companies (name, normalized_name, ats_source) VALUES (?, "
                                          "lower(?), 'greenhouse')",
                                          {name, name},
                                          conn)
                                          .last_insert_id);
            }
        });
    }
};

// The storing path with the scan's settings: engineers' titles, two cities and remote work.
struct Storing
{
    match::PostingMatcher matcher{[] {
        match::MatcherSetup setup;
        setup.title_keywords = {"Software Engineer", "Backend Engineer", "Data Engineer", "Site Reliability"};
        return setup;
    }()};
    location::MetroTable metros = location::shipped_metros(HUNTLOOM_BENCH_DATA_DIR);
    location::GeoContext geo{
        location::normalize_location_settings(
            nlohmann::json{{"mode", "both"}, {"cities", {"Denver, CO", "Austin, TX"}}}),
        metros};

    // Both passes through the store; with `recording`, each company's statements are kept per pass.
    std::array<Pass, 2>
    run(Target& target, const std::vector<std::vector<ats::Posting>>& postings, std::array<Recording, 2>* recording)
    {
        scan::PostingStore store(target.conn, matcher, geo, target.run_id);
        std::array<Pass, 2> passes;
        for (std::size_t pass = 0; pass < passes.size(); ++pass) {
            scan::GeoTally tally;
            scan::TitleMatchTally titles;
            std::vector<scan::PostingSignal> signals;
            scan::StoreCounts counts;
            const db::WalMeter wal(target.conn);
            const auto start = std::chrono::steady_clock::now();
            std::vector<scan::StatementRun> ran;
            store.record_to(recording != nullptr ? &ran : nullptr);
            for (std::size_t c = 0; c < postings.size(); ++c) {
                db::transaction(target.conn, [&] {
                    store.store(
                        {target.company_ids[c], "greenhouse", false}, postings[c], tally, titles, &signals, counts);
                });
                if (recording != nullptr) {
                    (*recording)[pass].add_company(ran);
                    ran.clear();
                }
            }
            passes[pass].seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            passes[pass].wal_bytes = wal.bytes();
            passes[pass].jobs = counts.jobs;
        }
        return passes;
    }
};

// The recorded statements alone: each prepared once, run with the values storing bound (a read
// stepped through its rows), one transaction per company.
std::array<Pass, 2> replay(Target& target, const std::array<Recording, 2>& recording)
{
    std::map<scan::StoreStatement, db::Statement> statements;
    for (const Recording& pass : recording) {
        for (std::size_t run = 0; run < pass.end_run(pass.companies() - 1); ++run) {
            if (statements.count(pass.statement(run)) == 0) {
                statements.emplace(
                    pass.statement(run), db::Statement(target.conn, scan::store_sql(pass.statement(run))));
            }
        }
    }
    std::array<Pass, 2> passes;
    db::Params values;
    for (std::size_t pass = 0; pass < passes.size(); ++pass) {
        const Recording& recorded = recording[pass];
        const db::WalMeter wal(target.conn);
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t company = 0; company < recorded.companies(); ++company) {
            db::transaction(target.conn, [&] {
                for (std::size_t run = recorded.first_run(company); run < recorded.end_run(company); ++run) {
                    recorded.values(run, values);
                    statements.at(recorded.statement(run)).run(values);
                }
            });
        }
        passes[pass].seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        passes[pass].wal_bytes = wal.bytes();
    }
    return passes;
}

// A scratch folder removed when it goes.
struct Scratch
{
    fs::path dir;
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "hl_bench_store_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            dir = pattern;
        }
    }
    ~Scratch()
    {
        std::error_code ignored;
        if (!dir.empty()) {
            fs::remove_all(dir, ignored);
        }
    }
};

std::string seconds_and_wal(double seconds, double wal_bytes)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f s, WAL +%.0f MB", seconds, wal_bytes / 1e6);
    return text;
}

} // namespace

std::vector<Figure> store_figures()
{
    // The database schema ships with the executable's resources.
    setenv("HUNTLOOM_RESOURCES", HUNTLOOM_BENCH_RESOURCES_DIR, 0);
    const auto postings = make_postings();
    const long long total = static_cast<long long>(Companies) * PostingsPerCompany;
    auto failed = [](const std::string& problem) {
        return std::vector<Figure>{
            {"Storing a scan's postings", "100,000 upserts < 3 s", "failed: " + problem, std::nullopt, true}};
    };

    // What storing runs, recorded once on its own file: the data is the same in every run.
    Storing storing;
    std::array<Recording, 2> recording;
    {
        Scratch scratch;
        if (scratch.dir.empty()) {
            return failed("no scratch folder");
        }
        Target target(scratch.dir / "app.db");
        storing.run(target, postings, &recording);
    }

    // Median over the runs of each pass: [0] fresh, [1] re-encounters.
    std::array<std::vector<double>, 2> store_seconds, sql_seconds, store_wal, sql_wal;
    for (int run = 0; run < Runs; ++run) {
        Scratch scratch;
        if (scratch.dir.empty()) {
            return failed("no scratch folder");
        }
        // Which goes first alternates, so that neither always meets the other's writes still on
        // their way to the disk.
        Target stored(scratch.dir / "store.db");
        Target replayed(scratch.dir / "sql.db");
        std::array<Pass, 2> store;
        std::array<Pass, 2> sql;
        if (run % 2 == 0) {
            store = storing.run(stored, postings, nullptr);
            sql = replay(replayed, recording);
        } else {
            sql = replay(replayed, recording);
            store = storing.run(stored, postings, nullptr);
        }
        if (store[0].jobs != total || store[1].jobs != total) {
            return failed(
                "stored " + std::to_string(store[0].jobs) + " and refreshed " + std::to_string(store[1].jobs) + " of " +
                std::to_string(total));
        }
        for (std::size_t pass = 0; pass < 2; ++pass) {
            store_seconds[pass].push_back(store[pass].seconds);
            sql_seconds[pass].push_back(sql[pass].seconds);
            store_wal[pass].push_back(static_cast<double>(store[pass].wal_bytes));
            sql_wal[pass].push_back(static_cast<double>(sql[pass].wal_bytes));
        }
    }

    std::vector<Figure> figures;
    const char* const names[2] = {"fresh", "seen again"};
    for (std::size_t pass = 0; pass < 2; ++pass) {
        const double seconds = median(store_seconds[pass]);
        const double sql = median(sql_seconds[pass]);
        const double limit = pass == 0 ? FreshStoreSeconds : SeenAgainStoreSeconds;
        char budget[48];
        std::snprintf(budget, sizeof budget, "100,000 postings < %.0f s", limit);
        char ratio[48];
        std::snprintf(ratio, sizeof ratio, "%.2f x its SQL", seconds / sql);
        char sql_budget[48];
        std::snprintf(sql_budget, sizeof sql_budget, "<= %.1f x its SQL", MaxStoreOverSql);
        const std::string suffix = std::string(" (") + names[pass] + ")";
        figures.push_back(
            {(pass == 0 ? std::string("Storing a scan's postings") : std::string("Storing the same postings again")) +
                 suffix,
             budget,
             seconds_and_wal(seconds, median(store_wal[pass])),
             seconds / limit});
        figures.push_back({"  storing over its bare SQL" + suffix, sql_budget, ratio, seconds / sql / MaxStoreOverSql});
        figures.push_back(
            {"  the bare SQL of storing, replayed" + suffix,
             "-",
             seconds_and_wal(sql, median(sql_wal[pass])),
             std::nullopt});
    }
    return figures;
}

} // namespace huntloom::bench
