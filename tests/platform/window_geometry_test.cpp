/*
 * Tests how the opening window size and position are read from a settings document, and which
 * geometry is allowed to be saved. It also tests that the splash page carries fixed text pieces.
 * The default is 1200 by 800 with no position, and 1000 by 680 is the smallest size taken in
 * either direction.
 */
#include "platform/window.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace huntloom::platform {
namespace {

using nlohmann::json;

TEST(WindowGeometry, OpeningSizeAndPositionFromSettings)
{
    struct Case
    {
        const char* settings;
        int width;
        int height;
        std::optional<int> x;
        std::optional<int> y;
    };
    // In these rows a width or height that is a number below the minimum (900, 600, 0) discards
    // both sizes, while a value of the wrong type, such as the string "1300", falls back to its
    // own default alone. x and y are kept only as a pair of numbers above -30000: -29999 passes,
    // while -30000 and the -32000 pair are dropped.
    const Case cases[] = {
        {R"({})", 1200, 800, std::nullopt, std::nullopt},
        {R"({"window":{"width":900,"height":700}})", 1200, 800, std::nullopt, std::nullopt},
        {R"({"window":{"width":1100,"height":700}})", 1100, 700, std::nullopt, std::nullopt},
        {R"({"window":{"width":1300}})", 1300, 800, std::nullopt, std::nullopt},
        {R"({"window":{"width":0,"height":null}})", 1200, 800, std::nullopt, std::nullopt},
        {R"({"window":{"width":1500,"height":600}})", 1200, 800, std::nullopt, std::nullopt},
        {R"({"window":"wide"})", 1200, 800, std::nullopt, std::nullopt},
        {R"({"window":{"width":"1300","height":900}})", 1200, 900, std::nullopt, std::nullopt},
        {R"({"window":{"width":1200,"height":800,"x":-32000,"y":-32000}})", 1200, 800, std::nullopt, std::nullopt},
        {R"({"window":{"width":1200,"height":800,"x":40,"y":null}})", 1200, 800, std::nullopt, std::nullopt},
        {R"({"window":{"width":1200,"height":800,"x":-29999,"y":10}})", 1200, 800, -29999, 10},
        {R"({"window":{"width":1200,"height":800,"x":-30000,"y":10}})", 1200, 800, std::nullopt, std::nullopt},
    };
    // Each row's settings text is streamed into the failure messages so that a failing row can be
    // identified.
    for (const auto& [settings, width, height, x, y] : cases) {
        WindowGeometry g = initial_window_geometry(json::parse(settings));
        EXPECT_EQ(g.width, width) << settings;
        EXPECT_EQ(g.height, height) << settings;
        EXPECT_EQ(g.x, x) << settings;
        EXPECT_EQ(g.y, y) << settings;
    }
}

TEST(WindowGeometry, OnlyUsableGeometryIsSaved)
{
    EXPECT_EQ(geometry_to_save(1280, 720, 10, 20), json::parse(R"({"width":1280,"height":720,"x":10,"y":20})"));
    // The smallest size and the lowest accepted x match the limits used when reading settings, so
    // whatever is saved can be read back.
    EXPECT_EQ(geometry_to_save(1000, 680, -29999, 0).has_value(), true) << "the minimum itself is fine";
    // geometry_to_save returns an optional JSON object; an empty result means nothing should be
    // written.
    EXPECT_FALSE(geometry_to_save(999, 800, 0, 0)) << "below the minimum width";
    EXPECT_FALSE(geometry_to_save(1200, 679, 0, 0)) << "below the minimum height";
    EXPECT_FALSE(geometry_to_save(1200, 800, -32000, -32000)) << "a minimised window";
}

TEST(SplashPage, CarriesTheLookAndTexts)
{
    // The page is checked only for text pieces it must contain, so the markup around them may
    // change freely.
    const std::string page = splash_html();
    for (const char* piece :
         {"<title>Huntloom</title>",
          "#0D1110",
          "#F4F1EA",
          "#E2B857",
          "H<span>u</span>ntloom",
          "role=\"progressbar\"",
          "aria-label=\"Starting\"",
          "0.9s linear infinite",
          "prefers-reduced-motion",
          "2.4s",
          "gap: 22px",
          "rgba(244, 241, 234, 0.55)",
          "Starting up \u2014 the first launch can take a moment\u2026",
          "user-select: none"}) {
        EXPECT_NE(page.find(piece), std::string::npos) << piece;
    }
}

} // namespace
} // namespace huntloom::platform
