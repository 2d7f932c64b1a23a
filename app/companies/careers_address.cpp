#include "companies/careers_address.h"

#include "engine/discovery/url_policy.h"
#include "engine/fetch/ip_address.h"
#include "engine/fetch/url.h"

#include <algorithm>
#include <array>

namespace huntloom::companies {

namespace {

constexpr const char* BlockedMessage = "Private or local destinations are not allowed";
constexpr const char* BadHostMessage = "URL host is invalid";

int digit_value(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Host names after the policy's IDNA step are letters, digits, dots, hyphens and underscores; any
// other byte (a percent sign, a space) is something a resolver or libcurl might read differently
// from the way it was checked here.
Error refused(std::string code, std::string message)
{
    return Error::make(ErrorKind::invalid, std::move(code), std::move(message));
}

bool plain_host_name(std::string_view host)
{
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    });
}

std::optional<Error> host_refusal(const std::string& host)
{
    if (host.find(':') != std::string::npos) {
        auto address = fetch::IpAddress::parse(host);
        if (!address) {
            return refused("bad_host", BadHostMessage);
        }
        if (discovery::is_blocked_address(*address)) {
            return refused("blocked_address", BlockedMessage);
        }
        return std::nullopt;
    }
    if (!plain_host_name(host)) {
        return refused("bad_host", BadHostMessage);
    }
    if (auto number = parse_ipv4_literal(host)) {
        fetch::IpAddress address;
        address.bytes = {
            static_cast<std::uint8_t>(*number >> 24),
            static_cast<std::uint8_t>(*number >> 16),
            static_cast<std::uint8_t>(*number >> 8),
            static_cast<std::uint8_t>(*number)};
        if (discovery::is_blocked_address(address)) {
            return refused("blocked_address", BlockedMessage);
        }
        return std::nullopt;
    }
    // Names that mean this machine or the local network whatever a resolver answers.
    std::string_view name = host;
    if (name == "localhost" || name.ends_with(".localhost")) {
        return refused("blocked_address", BlockedMessage);
    }
    if (name.ends_with(".local")) {
        return refused("bad_host", "Local hostnames are not allowed");
    }
    return std::nullopt;
}

} // namespace

std::optional<std::uint32_t> parse_ipv4_literal(std::string_view text)
{
    std::array<std::uint64_t, 4> parts{};
    std::size_t count = 0;
    std::size_t i = 0;
    for (;;) {
        if (count == parts.size() || i >= text.size() || digit_value(text[i]) < 0 || digit_value(text[i]) > 9) {
            return std::nullopt;
        }
        std::uint64_t base = 10;
        if (text[i] == '0') {
            base = 8;
            ++i;
            if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
                base = 16;
                ++i;
            }
        }
        std::uint64_t value = 0;
        for (; i < text.size() && text[i] != '.'; ++i) {
            int digit = digit_value(text[i]);
            if (digit < 0 || static_cast<std::uint64_t>(digit) >= base) {
                return std::nullopt;
            }
            value = value * base + static_cast<std::uint64_t>(digit);
            if (value > 0xFFFFFFFFu) {
                return std::nullopt;
            }
        }
        parts[count++] = value;
        if (i == text.size()) {
            break;
        }
        ++i; // the dot
    }
    // Every part but the last is one byte; the last fills the bytes that are left.
    static constexpr std::array<std::uint64_t, 4> LastPartMax = {0xFFFFFFFFu, 0xFFFFFFu, 0xFFFFu, 0xFFu};
    std::uint64_t address = 0;
    for (std::size_t part = 0; part + 1 < count; ++part) {
        if (parts[part] > 0xFF) {
            return std::nullopt;
        }
        address |= parts[part] << (24 - 8 * part);
    }
    if (parts[count - 1] > LastPartMax[count - 1]) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(address | parts[count - 1]);
}

namespace {

// People paste "acme.com/careers" as often as the full address: a value without "://" whose text
// before any colon is a dotted host name is read as an https address. "mailto:" and other schemes
// have no dot there, so they stay what they are and are refused.
std::string with_scheme(std::string_view value)
{
    std::string text(value);
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || text.find("://") != std::string::npos) {
        return text;
    }
    const std::string_view rest = std::string_view(text).substr(first);
    const std::string_view before_colon = rest.substr(0, rest.find(':'));
    if (rest.find(':') != std::string_view::npos && before_colon.find('.') == std::string_view::npos) {
        return text;
    }
    return "https://" + std::string(rest);
}

} // namespace

Result<std::string> careers_address(std::string_view value)
{
    auto normalized = discovery::normalize_public_url(with_scheme(value));
    if (!normalized) {
        return tl::unexpected(refused(normalized.error().reason, normalized.error().message));
    }
    if (normalized->empty()) {
        return std::string();
    }
    if (auto refusal = host_refusal(fetch::url_hostname(*normalized))) {
        return tl::unexpected(std::move(*refusal));
    }
    return std::move(*normalized);
}

} // namespace huntloom::companies
