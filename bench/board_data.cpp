/*
 * Generates a seeded, repeatable set of fake companies for benchmarks, spread over nine hosted job
 * boards and plain careers sites. Each company's postings are shaped like the first job of a
 * stored real answer for its board, or written as HTML. Each answer body goes to its own file in
 * `dir`, while the BoardSet records the route (host, target, file), every distinct host, the
 * companies and the posting total. `serve_board_set` then registers those routes with a FakeBoards
 * server, and `board_set_keywords` supplies search terms found in the generated titles.
 */
#include "board_data.h"

#include "fake_boards.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>

namespace huntloom::bench {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A posting takes title (company index + job index) modulo the count, so each company starts one
// title further along.
const char* const Titles[] = {
    "Senior Software Engineer",
    "Account Executive, Commercial",
    "Product Marketing Manager",
    "Data Engineer II",
    "Office Coordinator",
    "Staff Backend Engineer - Payments",
    "Revenue Operations Analyst",
    "Customer Success Lead",
    "Android Engineer - Experience",
    "Finance Business Partner",
    "Site Reliability Engineer",
    "Recruiting Coordinator",
};

// A posting takes location (company index × 7 + job index) modulo the six entries.
const char* const Locations[] = {
    "Remote (United States)",
    "Denver, CO",
    "London, England, United Kingdom",
    "Austin, TX",
    "Remote - US",
    "Toronto, Ontario, Canada",
};

// The kinds of board a company can be on; "custom" is a careers site of its own.
const char* const Kinds[] = {
    "greenhouse",
    "lever",
    "ashby",
    "smartrecruiters",
    "workable",
    "breezy",
    "rippling",
    "jobvite",
    "jazzhr",
    "custom",
};

// Real descriptions run to several kilobytes; a shorter one keeps generated sets small on disk
// while still giving the storing path a description to normalise.
void shorten_texts(json& value)
{
    // Recurses through arrays and objects and cuts every string longer than 1500 bytes to its
    // first 1500.
    if (value.is_string() && value.get_ref<const std::string&>().size() > 1500) {
        value = value.get<std::string>().substr(0, 1500);
    } else if (value.is_structured()) {
        for (auto& item : value) {
            shorten_texts(item);
        }
    }
}

// The first job of a real board answer: the shape every generated posting of that board copies.
json first_job(const fs::path& fixture, const char* list_key)
{
    // Paths are relative to the FakeBoards fixture directory; a missing or malformed file makes
    // json::parse throw.
    std::ifstream in(test::FakeBoards::fixtures() / fixture);
    json document = json::parse(in);
    // A null `list_key` means the document is itself the array of jobs.
    json job = list_key == nullptr ? document.at(0) : document.at(list_key).at(0);
    shorten_texts(job);
    return job;
}

struct Templates
{
    // Each member reads its fixture on construction; `make_board_set` holds a single static
    // instance, so each file is read once per process.
    json greenhouse = first_job("greenhouse/jobs_content_true_vercel.json", "jobs");
    json lever = first_job("lever/postings_mode_json_spotify.json", nullptr);
    json ashby = first_job("ashby/job_board_linear.json", "jobs");
    json smartrecruiters = first_job("smartrecruiters/postings_ubisoft_limit2.json", "content");
    json workable = first_job("workable/widget_details_true_vortexa.json", "jobs");
    json breezy = first_job("breezy/json_board_breezy.json", nullptr);
    json rippling = first_job("rippling/board_jobs_v1_portside.json", nullptr);
};

struct Job
{
    std::string id;
    std::string title;
    std::string location;
};

std::string write(const fs::path& file, const std::string& body)
{
    // The temporary stream is written and closed within this statement, before the route that
    // names the file is recorded.
    std::ofstream(file, std::ios::binary) << body;
    return file.string();
}

class Writer
{
public:
    Writer(const fs::path& dir, BoardSet& set)
        : dir_(dir)
        , set_(set)
    {}

    void add(const std::string& host, const std::string& target, const std::string& body)
    {
        // Files are numbered by the routes recorded so far (answer-0, answer-1, …), so names are
        // unique within one set.
        fs::path file = dir_ / ("answer-" + std::to_string(set_.routes.size()));
        write(file, body);
        set_.routes.push_back({host, target, file});
        // `hosts_` removes duplicates, so `set.hosts` lists each host once, in the order first
        // seen.
        if (hosts_.insert(host).second) {
            set_.hosts.push_back(host);
        }
    }

private:
    fs::path dir_;
    // Held by reference: the BoardSet must outlive the Writer.
    BoardSet& set_;
    std::set<std::string> hosts_;
};

// Adds one company's board answers and returns its careers address.
std::string add_board(
    Writer& out, const Templates& t, const std::string& kind, const std::string& slug, const std::vector<Job>& jobs)
{
    json list = json::array();
    if (kind == "greenhouse") {
        for (const Job& job : jobs) {
            json item = t.greenhouse;
            // The id is parsed back to a number; the ids are decimal strings built from `next_id`.
            item["id"] = std::stoll(job.id);
            item["title"] = job.title;
            item["location"] = {{"name", job.location}};
            item["absolute_url"] = "https://job-boards.greenhouse.io/" + slug + "/jobs/" + job.id;
            list.push_back(std::move(item));
        }
        out.add("boards-api.greenhouse.io", "/v1/boards/" + slug + "/jobs", json{{"jobs", list}}.dump());
        return "https://boards.greenhouse.io/" + slug;
    }
    if (kind == "lever") {
        for (const Job& job : jobs) {
            json item = t.lever;
            item["id"] = slug + "-" + job.id;
            item["text"] = job.title;
            item["categories"]["location"] = job.location;
            item["categories"]["allLocations"] = json::array({job.location});
            item["hostedUrl"] = "https://jobs.lever.co/" + slug + "/" + job.id;
            item["applyUrl"] = "https://jobs.lever.co/" + slug + "/" + job.id + "/apply";
            list.push_back(std::move(item));
        }
        out.add("api.lever.co", "/v0/postings/" + slug, list.dump());
        return "https://jobs.lever.co/" + slug;
    }
    if (kind == "ashby") {
        for (const Job& job : jobs) {
            json item = t.ashby;
            item["id"] = slug + "-" + job.id;
            item["title"] = job.title;
            item["location"] = job.location;
            item["isRemote"] = job.location.starts_with("Remote");
            item["jobUrl"] = "https://jobs.ashbyhq.com/" + slug + "/" + job.id;
            item["applyUrl"] = item["jobUrl"].get<std::string>() + "/application";
            list.push_back(std::move(item));
        }
        out.add("api.ashbyhq.com", "/posting-api/job-board/" + slug, json{{"jobs", list}}.dump());
        return "https://jobs.ashbyhq.com/" + slug;
    }
    if (kind == "smartrecruiters") {
        // Pages of 100, as the reader asks for them.
        const std::size_t pages = std::max<std::size_t>(1, (jobs.size() + 99) / 100);
        for (std::size_t page = 0; page < pages; ++page) {
            json content = json::array();
            for (std::size_t i = page * 100; i < std::min(jobs.size(), page * 100 + 100); ++i) {
                json item = t.smartrecruiters;
                item["id"] = jobs[i].id;
                item["name"] = jobs[i].title;
                item["location"] = {{"fullLocation", jobs[i].location}, {"remote", false}};
                content.push_back(std::move(item));
            }
            // `totalFound` is the whole count on every page, while `offset` is the page's own
            // start.
            json body = {{"offset", page * 100}, {"limit", 100}, {"totalFound", jobs.size()}, {"content", content}};
            out.add(
                "api.smartrecruiters.com",
                "/v1/companies/" + slug + "/postings?limit=100&offset=" + std::to_string(page * 100),
                body.dump());
        }
        return "https://jobs.smartrecruiters.com/" + slug;
    }
    if (kind == "workable") {
        for (const Job& job : jobs) {
            json item = t.workable;
            const std::string code = "W" + job.id;
            item["shortcode"] = code;
            item["title"] = job.title;
            item["url"] = "https://apply.workable.com/j/" + code;
            // Copies the JSON value just set, so the shortlink equals the url.
            item["shortlink"] = item["url"];
            item["application_url"] = "https://apply.workable.com/j/" + code + "/apply";
            item["city"] = job.location;
            item["state"] = "";
            item["country"] = "";
            item["locations"] = json::array();
            list.push_back(std::move(item));
        }
        out.add("apply.workable.com", "/api/v1/widget/accounts/" + slug, json{{"name", slug}, {"jobs", list}}.dump());
        return "https://apply.workable.com/" + slug + "/";
    }
    // Breezy boards live on a subdomain of the company's slug.
    const std::string board_host = slug + ".breezy.hr";
    if (kind == "breezy") {
        for (const Job& job : jobs) {
            json item = t.breezy;
            item["id"] = job.id;
            item["friendly_id"] = job.id;
            item["name"] = job.title;
            item["url"] = "https://" + board_host + "/p/" + job.id;
            item["location"] = {{"name", job.location}, {"is_remote", job.location.starts_with("Remote")}};
            list.push_back(std::move(item));
        }
        out.add(board_host, "/json", list.dump());
        return "https://" + board_host + "/";
    }
    if (kind == "rippling") {
        for (const Job& job : jobs) {
            json item = t.rippling;
            item["uuid"] = slug + "-" + job.id;
            item["name"] = job.title;
            item["url"] = "https://ats.rippling.com/" + slug + "/jobs/" + job.id;
            item["workLocation"] = {{"label", job.location}, {"id", job.location}};
            list.push_back(std::move(item));
        }
        out.add("api.rippling.com", "/platform/api/ats/v1/board/" + slug + "/jobs", list.dump());
        return "https://ats.rippling.com/" + slug + "/jobs";
    }
    // The document head shared by the jobvite, jazzhr and careers-site answers, each of which
    // appends its own list and closing tags.
    std::string html = "<!doctype html><html><head><title>Careers</title></head><body><h1>Open positions</h1>";
    if (kind == "jobvite") {
        html += "<table class=\"jv-job-list\">";
        for (const Job& job : jobs) {
            html += "<tr><td class=\"jv-job-list-name\"><a href=\"/" + slug + "/job/o" + job.id + "\">" + job.title +
                    "</a></td><td class=\"jv-job-list-location\">" + job.location + "</td></tr>";
        }
        out.add("jobs.jobvite.com", "/" + slug + "/search", html + "</table></body></html>");
        return "https://jobs.jobvite.com/" + slug;
    }
    if (kind == "jazzhr") {
        html += "<ul class=\"list-group\">";
        for (const Job& job : jobs) {
            html += "<li><h3><a href=\"/apply/J" + job.id + "/Open-Role\">" + job.title + "</a></h3><ul><li>" +
                    job.location + "</li></ul></li>";
        }
        out.add(slug + ".applytojob.com", "/apply", html + "</ul></body></html>");
        return "https://" + slug + ".applytojob.com/apply";
    }
    // A careers site of its own: a plain list of links to job pages.
    const std::string site = "careers." + slug + "-works.com";
    html += "<ul class=\"jobs\">";
    for (const Job& job : jobs) {
        html += "<li><a href=\"/jobs/" + job.id + "\">" + job.title + "</a> <span>" + job.location + "</span></li>";
    }
    out.add(site, "/jobs", html + "</ul></body></html>");
    return "https://" + site + "/jobs";
}

} // namespace

BoardSet make_board_set(const BoardSetShape& shape, const fs::path& dir)
{
    // A function-local static: the templates are built on the first call and reused by later ones.
    static const Templates templates;
    fs::create_directories(dir);
    BoardSet set;
    Writer out(dir, set);
    std::mt19937 random(shape.seed);
    std::vector<int> kinds;
    // Kinds are dealt round-robin, so with 25 companies kinds 0-4 appear three times and 5-9
    // twice; the shuffle then makes the order depend on the seed.
    for (int i = 0; i < shape.companies; ++i) {
        kinds.push_back(i % static_cast<int>(std::size(Kinds)));
    }
    std::shuffle(kinds.begin(), kinds.end(), random);
    // Posting counts are drawn uniformly from `min_postings` to `max_postings`, both inclusive.
    std::uniform_int_distribution<int> count(shape.min_postings, shape.max_postings);
    // Pre-increment makes the first id 1000001, and ids stay unique across the whole set.
    long long next_id = 1000000;
    for (int i = 0; i < shape.companies; ++i) {
        const std::string kind = Kinds[kinds[static_cast<std::size_t>(i)]];
        char number[16];
        // Zero-padded to four digits: company 7 gets "0007", giving slug `prefix` + "0007".
        std::snprintf(number, sizeof number, "%04d", i);
        const std::string slug = shape.prefix + number;
        std::vector<Job> jobs(static_cast<std::size_t>(count(random)));
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            jobs[j] = {
                std::to_string(++next_id),
                std::string(Titles[(static_cast<std::size_t>(i) + j) % std::size(Titles)]),
                Locations[(static_cast<std::size_t>(i) * 7 + j) % std::size(Locations)]};
        }
        std::string career_url = add_board(out, templates, kind, slug, jobs);
        // The company's name, careers address, board kind and posting count, in that order.
        set.companies.push_back({"Company " + slug, career_url, kind, static_cast<int>(jobs.size())});
        set.postings += static_cast<long long>(jobs.size());
    }
    return set;
}

void serve_board_set(const BoardSet& set, test::FakeBoards& boards)
{
    // Each route's host and target are answered with the body stored in its file.
    for (const GeneratedRoute& route : set.routes) {
        boards.serve(route.host, route.target, route.file);
    }
}

std::vector<std::string> board_set_keywords()
{
    // Each keyword occurs in one of the generated titles, for example "Data Engineer" in "Data
    // Engineer II".
    return {
        "Software Engineer",
        "Backend Engineer",
        "Data Engineer",
        "Account Executive",
        "Site Reliability",
        "Android Engineer",
        "Revenue Operations"};
}

} // namespace huntloom::bench
