/*
 * Turns the "window" object of stored settings into a starting size and position, and checks a
 * live size and position before they are written back. initial_window_geometry reads the sizes
 * through stored_size and the coordinates through stored_coordinate. It falls back to the default
 * pair when either size is missing or too small, and keeps a position only when both coordinates
 * pass position_usable. geometry_to_save applies the same minimum sizes and position rule.
 * splash_html supplies the page shown before the interface loads.
 */
#include "platform/window.h"

#include <nlohmann/json.hpp>

namespace huntloom::platform {

namespace {

// position_usable compares with a strict greater-than, so -30000 is rejected and -29999 is kept,
// both when reading and when saving.
constexpr int PositionFloor = -30000;

// A positive integer from settings, or nullopt for absent, zero, null or another type.
std::optional<int> stored_size(const nlohmann::json& window, const char* key)
{
    if (!window.contains(key) || !window[key].is_number()) {
        return std::nullopt;
    }
    // get<double> accepts both integer and floating JSON numbers; the cast at the end truncates
    // toward zero, so 1024.7 becomes 1024.
    auto value = window[key].get<double>();
    // The upper bound keeps the cast within int range; 0, -5 and 100001 all count as absent.
    if (value <= 0 || value > 100000) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// Unlike stored_size, zero and negative values pass, so -1920 survives here; the narrower
// PositionFloor check is left to position_usable.
std::optional<int> stored_coordinate(const nlohmann::json& window, const char* key)
{
    if (!window.contains(key) || !window[key].is_number()) {
        return std::nullopt;
    }
    auto value = window[key].get<double>();
    if (value < -1e6 || value > 1e6) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

} // namespace

// Both coordinates must be present, so a window is never placed along only one axis.
bool position_usable(std::optional<int> x, std::optional<int> y)
{
    return x && y && *x > PositionFloor && *y > PositionFloor;
}

WindowGeometry initial_window_geometry(const nlohmann::json& settings)
{
    WindowGeometry geometry;
    // Without a "window" object the geometry is returned as default-constructed.
    if (!settings.is_object() || !settings.contains("window") || !settings["window"].is_object()) {
        return geometry;
    }
    const nlohmann::json& window = settings["window"];
    geometry.width = stored_size(window, "width").value_or(WindowDefaultWidth);
    geometry.height = stored_size(window, "height").value_or(WindowDefaultHeight);
    // Both sizes are reset together when either is too small, so a stored 1200 by 100 becomes the
    // default pair instead of 1200 wide with the default height.
    if (geometry.width < WindowMinWidth || geometry.height < WindowMinHeight) {
        geometry.width = WindowDefaultWidth;
        geometry.height = WindowDefaultHeight;
    }
    auto x = stored_coordinate(window, "x");
    auto y = stored_coordinate(window, "y");
    if (position_usable(x, y)) {
        geometry.x = x;
        geometry.y = y;
    }
    return geometry;
}

// nullopt tells the caller to skip saving; the plain ints convert to engaged optionals for
// position_usable.
std::optional<nlohmann::json> geometry_to_save(int width, int height, int x, int y)
{
    if (width < WindowMinWidth || height < WindowMinHeight || !position_usable(x, y)) {
        return std::nullopt;
    }
    return nlohmann::json{{"width", width}, {"height", height}, {"x", x}, {"y", y}};
}

std::string splash_html()
{
    return R"HTML(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Huntloom</title>
<style>
  html, body { height: 100%; margin: 0; }
  body {
    background: #0D1110; color: #F4F1EA;
    font-family: "Segoe UI", system-ui, -apple-system, sans-serif;
    user-select: none; -webkit-user-select: none; cursor: default;
    display: flex; flex-direction: column; align-items: center; justify-content: center; gap: 22px;
  }
  .mark { font-size: 28px; font-weight: 600; letter-spacing: 0.5px; }
  .mark span { color: #E2B857; }
  .spinner {
    width: 34px; height: 34px; box-sizing: border-box; border-radius: 50%;
    border: 3px solid rgba(244, 241, 234, 0.15); border-top-color: #E2B857;
    animation: turn 0.9s linear infinite;
  }
  @media (prefers-reduced-motion: reduce) { .spinner { animation-duration: 2.4s; } }
  @keyframes turn { to { transform: rotate(360deg); } }
  .status { font-size: 13px; color: rgba(244, 241, 234, 0.55); }
</style>
</head>
<body>
  <div class="mark">H<span>u</span>ntloom</div>
  <div class="spinner" role="progressbar" aria-label="Starting"></div>
  <div class="status">Starting up — the first launch can take a moment…</div>
</body>
</html>
)HTML";
}

} // namespace huntloom::platform
