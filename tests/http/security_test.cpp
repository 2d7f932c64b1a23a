#include "http/security.h"
#include "http/static_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace huntloom::http {
namespace {

namespace fs = std::filesystem;

// Forms no browser sends: one header twice, or only the fetch-metadata header naming another site.
TEST(RequestSource, RepeatedHeadersAndCrossSiteFetchMetadata)
{
    struct Case
    {
        const char* method;
        std::vector<std::pair<std::string, std::string>> headers;
        const char* reason; // nullptr: allowed
    };
    // Sec-Fetch-Site cross-site refuses a POST in any letter case, while same-origin and none
    // pass, and a GET passes even when cross-site. Two Origin headers, or two Host headers even
    // with equal values, are refused.
    const Case cases[] = {
        {"POST", {{"Host", "127.0.0.1:8123"}, {"Sec-Fetch-Site", "cross-site"}}, "forbidden_origin"},
        {"POST", {{"Host", "127.0.0.1:8123"}, {"Sec-Fetch-Site", "Cross-Site"}}, "forbidden_origin"},
        {"POST", {{"Host", "127.0.0.1:8123"}, {"Sec-Fetch-Site", "same-origin"}}, nullptr},
        {"POST", {{"Host", "127.0.0.1:8123"}, {"Sec-Fetch-Site", "none"}}, nullptr},
        {"GET", {{"Host", "127.0.0.1:8123"}, {"Sec-Fetch-Site", "cross-site"}}, nullptr},
        {"POST",
         {{"Host", "127.0.0.1:8123"}, {"Origin", "http://127.0.0.1:8123"}, {"Origin", "https://evil.example"}},
         "forbidden_origin"},
        {"GET", {{"Host", "127.0.0.1:8123"}, {"Host", "evil.example"}}, "forbidden_host"},
        {"GET", {{"Host", "127.0.0.1:8123"}, {"host", "127.0.0.1:8123"}}, "forbidden_host"},
    };
    for (const auto& [method, list, reason] : cases) {
        // Headers must keep repeated names; otherwise the duplicate cases would reach the check as
        // single headers.
        Headers headers(list.begin(), list.end());
        auto refusal = check_request_source(make_request(method, "/api/x", "", headers), 8123);
        if (reason == nullptr) {
            EXPECT_FALSE(refusal.has_value()) << method << " " << list.back().second;
        } else {
            ASSERT_TRUE(refusal.has_value()) << method << " " << list.back().second;
            EXPECT_EQ(refusal->status, 403);
            EXPECT_EQ(refusal->json()["reason"], reason);
        }
    }
}

TEST(RequestSource, HostAndOriginRefusals)
{
    struct Case
    {
        const char* method;
        const char* host;   // nullptr: no Host header
        const char* origin; // nullptr: no Origin header
        const char* reason; // nullptr: allowed
    };
    // Host must carry the port exactly, so a missing port, another port, text after the port, or
    // no Host at all is refused. Here Origin is checked only for POST, PUT and DELETE. It must
    // match scheme, host and port, so https to the same address and the literal null are refused.
    const Case cases[] = {
        {"GET", "127.0.0.1:8123", nullptr, nullptr},
        {"GET", "LOCALHOST:8123", nullptr, nullptr},
        {"POST", "localhost:8123", "http://127.0.0.1:8123", nullptr},
        {"POST", "127.0.0.1:8123", nullptr, nullptr},
        {"GET", "127.0.0.1:8123", "https://evil.example", nullptr},
        {"HEAD", "127.0.0.1:8123", "https://evil.example", nullptr},
        {"GET", "evil.example:8123", nullptr, "forbidden_host"},
        {"GET", "127.0.0.1", nullptr, "forbidden_host"},
        {"GET", "127.0.0.1:8124", nullptr, "forbidden_host"},
        {"GET", "127.0.0.1:8123.evil.example", nullptr, "forbidden_host"},
        {"GET", nullptr, nullptr, "forbidden_host"},
        {"POST", "127.0.0.1:8123", "https://evil.example", "forbidden_origin"},
        {"DELETE", "127.0.0.1:8123", "http://127.0.0.1:9999", "forbidden_origin"},
        {"PUT", "127.0.0.1:8123", "null", "forbidden_origin"},
        {"POST", "127.0.0.1:8123", "https://127.0.0.1:8123", "forbidden_origin"},
    };
    for (const auto& [method, host, origin, reason] : cases) {
        Headers headers;
        if (host) {
            headers.emplace("Host", host);
        }
        if (origin) {
            headers.emplace("Origin", origin);
        }
        auto refusal = check_request_source(make_request(method, "/api/x", "", headers), 8123);
        if (reason == nullptr) {
            EXPECT_FALSE(refusal.has_value()) << method << " " << (host ? host : "-") << " " << (origin ? origin : "-");
        } else {
            ASSERT_TRUE(refusal.has_value()) << method << " " << (host ? host : "-");
            EXPECT_EQ(refusal->status, 403);
            EXPECT_EQ(refusal->json()["ok"], false);
            EXPECT_EQ(refusal->json()["reason"], reason);
        }
    }
}

// Creates the parent folders first so a nested file can be written in one call.
void write_file(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

TEST(StaticFiles, ServesInsideTheWebFolderOnly)
{
    test::TempDir dir;
    const fs::path web = dir.path() / "web";
    write_file(web / "index.html", "<p>index</p>");
    write_file(web / "assets" / "app.js", "console.log(1)");
    write_file(web / "docs" / "index.html", "<p>docs</p>");
    write_file(dir.path() / "secret.txt", "outside");
    // link.txt points at a file outside the web folder, and up points at the folder that contains
    // the web folder.
    fs::create_symlink(dir.path() / "secret.txt", web / "link.txt");
    fs::create_directory_symlink(dir.path(), web / "up");

    // / resolves to index.html, and a folder path such as /docs resolves to its own index.html.
    EXPECT_EQ(serve_static(web, "/").body, "<p>index</p>");
    EXPECT_EQ(serve_static(web, "/").content_type, "text/html; charset=utf-8");
    EXPECT_EQ(serve_static(web, "/assets/app.js").content_type, "text/javascript; charset=utf-8");
    EXPECT_EQ(serve_static(web, "/docs").body, "<p>docs</p>");
    // Dot segments and doubled slashes that stay inside the folder are tolerated.
    EXPECT_EQ(serve_static(web, "/./assets//app.js").status, 200);

    // Paths arrive percent-decoded, so "%2e%2e" has become ".." by now; make_request shows that.
    for (const char* target :
         {"/../secret.txt",
          "/assets/../../secret.txt",
          "/%2e%2e/secret.txt",
          "/%2E%2E%2Fsecret.txt",
          "/link.txt",
          "/up/secret.txt",
          "/..%5csecret.txt",
          "/missing.html",
          "/assets",
          "/index.html%00.js"}) {
        // Each target must give 404 without leaking the outside file. The targets cover escapes
        // through .., symlinks leading out, a backslash, a NUL byte, a missing file and a folder
        // without index.html.
        Request r = make_request("GET", target);
        Response response = serve_static(web, r.path);
        EXPECT_EQ(response.status, 404) << target;
        EXPECT_EQ(response.body.find("outside"), std::string::npos) << target;
    }
    // A web folder that does not exist also answers 404.
    EXPECT_EQ(serve_static(dir.path() / "no-such-folder", "/").status, 404);
}

} // namespace
} // namespace huntloom::http
