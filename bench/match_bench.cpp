// Matching and scoring throughput: realistic postings (real board titles, descriptions of about
// 3,000 characters) against a realistic keyword set.

#include "engine/match/matcher.h"
#include "engine/match/salary.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace huntloom::bench {
namespace {

// One generated posting: a real board title and a description of about 3,000 characters.
struct Posting
{
    std::string title;
    std::string description;
};

// Twenty titles that mix engineering and non-engineering roles, en dashes, accented letters and
// all capitals, so some titles match the keywords and some do not.
const char* const Titles[] = {
    "Senior / Staff Fullstack Engineer",
    "Infrastructure Software Engineer",
    "Machine Learning Software Engineer",
    "Director, Engineering – Software Engineering",
    "Senior Salesforce Software Engineer",
    "Account Executive, Commercial",
    "Open-Source Machine Learning Engineer - EMEA Remote",
    "Associate Data Analyst - Energy and Freight Markets",
    "Head of Demand Generation / AI",
    "Revenue Operations Manager",
    "Senior System Engineer, Solution Engineering",
    "Android Engineer - Experience",
    "Product Marketing Manager",
    "COMPUTER SCIENTIST (DATA SCIENTIST/DATA ANALYST)",
    "Engineering Program Manager",
    "Corrosion Technician III",
    "Spécialiste Fiabilité outils et infrastructures - TGQF",
    "Solar Operations Technician – Henrietta Solar Project",
    "Senior Developer - Information Technology",
    "Supervisor - Catering Operations & Logistics",
};

// Eight paragraphs. One carries a salary range, which gives parse_salary something to read, and
// several contain description keywords such as Python, Kubernetes and Kafka.
const char* const Paragraphs[] = {
    "About the team: we build the systems that move data between hundreds of services and the people who "
    "depend on them. You will join a group of engineers, designers and product managers who own the "
    "platform end to end, from the first design review to the on-call rotation. ",
    "What you will do: design, build and operate services that handle millions of requests a day; write "
    "clear, tested code; review the work of your peers; improve our observability and our deployment "
    "pipeline; mentor newer colleagues and help shape the technical direction of the group. ",
    "What we look for: several years of experience building production software, fluency in at least one "
    "of Python, Go, Java or TypeScript, experience with relational databases such as PostgreSQL, and a "
    "habit of writing things down. Experience with Kubernetes, Terraform or Kafka is a plus. ",
    "You will work closely with customers and partners, translate their needs into plans, and report on "
    "progress to leadership. Strong written communication matters more to us than any single tool. ",
    "Benefits: comprehensive health, dental and vision coverage; a retirement plan with company match; "
    "generous parental leave; a learning budget; flexible hours and the option to work from home most days. ",
    "The expected base salary for this role is $140,000 - $185,000 annually, depending on experience, "
    "skills and location. This range may differ in other locations. ",
    "We are an equal opportunity employer and value diversity. We do not discriminate on the basis of race, "
    "religion, color, national origin, gender, sexual orientation, age, marital status or disability status. ",
    "Our stack: services in Go and Python on AWS, data pipelines in Spark and Airflow, a React front end, "
    "and everything deployed through continuous integration with automated tests and gradual rollouts. ",
};

// Builds 64 postings once per benchmark, before timing starts. Posting i takes title i % 20, so
// the titles repeat with different descriptions.
std::vector<Posting> postings()
{
    std::vector<Posting> out;
    const std::size_t paragraphs = std::size(Paragraphs);
    for (std::size_t i = 0; i < 64; ++i) {
        Posting posting{Titles[i % std::size(Titles)], ""};
        // About 3,000 characters, paragraphs in a different order for each posting.
        for (std::size_t k = 0; posting.description.size() < 3000; ++k) {
            // With 8 paragraphs and a step of 5, which has no common factor with 8, a posting
            // visits all 8 paragraphs before repeating one. The offset i*3 starts each posting on
            // a different paragraph. For example, posting 1 uses paragraphs 3, 0, 5, 2, 7, and so
            // on. The loop stops once the description reaches 3,000 characters, so it can
            // overshoot by up to one paragraph.
            posting.description += Paragraphs[(i * 3 + k * 5) % paragraphs];
        }
        out.push_back(std::move(posting));
    }
    return out;
}

// Always sets 20 title keywords. Only with descriptions does it add 30 description keywords and
// two required description terms, matching the "20 title + 30 description keywords" budget row.
match::MatcherSetup keyword_setup(bool with_descriptions)
{
    match::MatcherSetup setup;
    setup.title_keywords = {
        "Software Engineer",
        "Backend Engineer",
        "Data Engineer",
        "Machine Learning Engineer",
        "Site Reliability",
        "Platform Engineer",
        "Full-Stack",
        "Frontend Developer",
        "DevOps",
        "Data Scientist",
        "Analytics Engineer",
        "Infrastructure Engineer",
        "Security Engineer",
        "Mobile Developer",
        "iOS Engineer",
        "Android Engineer",
        "Product Manager",
        "Engineering Manager",
        "Solutions Architect",
        "QA Engineer"};
    if (with_descriptions) {
        setup.description_keywords = {
            "python",
            "go",
            "rust",
            "java",
            "typescript",
            "react",
            "kubernetes",
            "docker",
            "terraform",
            "aws",
            "gcp",
            "azure",
            "postgresql",
            "kafka",
            "spark",
            "airflow",
            "dbt",
            "grpc",
            "graphql",
            "linux",
            "ci/cd",
            "microservices",
            "distributed systems",
            "machine learning",
            "pytorch",
            "tensorflow",
            "llm",
            "observability",
            "security",
            "remote"};
        // Required description terms, set only in the with-descriptions variant.
        setup.must_have_desc = {"python", "kubernetes"};
    }
    // Required title terms, set in both variants.
    setup.must_have_titles = {"software engineer", "data engineer"};
    return setup;
}

void run_match_and_score(benchmark::State& state, bool with_descriptions)
{
    // The corpus and the matcher are built outside the timed loop, so only find and score are
    // measured.
    const auto corpus = postings();
    const match::PostingMatcher matcher(keyword_setup(with_descriptions));
    match::MatchHits hits;
    std::size_t next = 0;
    for (auto _ : state) {
        const Posting& posting = corpus[next];
        // Cycles through the 64 postings, then starts again from the first.
        next = (next + 1) % corpus.size();
        matcher.find(posting.title, posting.description, hits);
        // A fixed "city" strength keeps location classification out of this rate; location_bench
        // times that separately.
        double score = matcher.score(hits, "city", true);
        benchmark::DoNotOptimize(score);
    }
    state.SetItemsProcessed(state.iterations());
}

void match_and_score_title_and_description(benchmark::State& state)
{
    run_match_and_score(state, true);
}

void match_and_score_scan_title_only(benchmark::State& state)
{
    run_match_and_score(state, false);
}

// Each text joins a title and its description with a newline; all 64 are built before timing. The
// rate therefore covers only parse_salary, cycling through the texts in order.
void parse_salary_posting(benchmark::State& state)
{
    std::vector<std::string> texts;
    for (const auto& posting : postings()) {
        texts.push_back(posting.title + "\n" + posting.description);
    }
    std::size_t next = 0;
    for (auto _ : state) {
        auto salary = match::parse_salary(texts[next]);
        benchmark::DoNotOptimize(salary);
        next = (next + 1) % texts.size();
    }
    state.SetItemsProcessed(state.iterations());
}

// The registered names must equal the Budgets benchmark strings. The first two rows need 200,000
// postings/s; the salary row is informational.
BENCHMARK(match_and_score_title_and_description)->Name("match_and_score/title_and_description");
BENCHMARK(match_and_score_scan_title_only)->Name("match_and_score/scan_title_only");
BENCHMARK(parse_salary_posting)->Name("parse_salary/posting");

} // namespace
} // namespace huntloom::bench
