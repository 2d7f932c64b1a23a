#include "companies/careers_address.h"

#include <gtest/gtest.h>

#include <optional>

namespace huntloom::companies {
namespace {

TEST(ParseIpv4Literal, ReadsEverySpellingTheResolverAccepts)
{
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"127.0.0.1", 0x7F000001},
        {"2130706433", 0x7F000001},   // one 32-bit number
        {"0x7f000001", 0x7F000001},   // hexadecimal
        {"0X7F000001", 0x7F000001},   //
        {"017700000001", 0x7F000001}, // octal
        {"127.1", 0x7F000001},        // a.b: the last part fills three bytes
        {"127.0.1", 0x7F000001},      // a.b.c: the last part fills two bytes
        {"0x7f.1", 0x7F000001},
        {"0177.0.0.01", 0x7F000001},
        {"169.254.43518", 0xA9FEA9FE},
        {"10.0x10.0377.1", 0x0A10FF01},
        {"0", 0},
        {"0x", 0}, // glibc reads a bare prefix as zero
        {"8.8.8.8", 0x08080808},
        {"4294967295", 0xFFFFFFFF},
        // Not literals: a name lookup would get them, and it never answers for these.
        {"4294967296", std::nullopt}, // more than 32 bits
        {"256.0.0.1", std::nullopt},  // a leading part over one byte
        {"1.16777216", std::nullopt}, // the last of two parts over three bytes
        {"1.2.65536", std::nullopt},  // the last of three parts over two bytes
        {"1.2.3.256", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"08.0.0.1", std::nullopt}, // 8 is no octal digit
        {"0x1g", std::nullopt},
        {"1.2.3.", std::nullopt},
        {".1.2.3", std::nullopt},
        {"1..2", std::nullopt},
        {"", std::nullopt},
        {"+1", std::nullopt},
        {"1e3", std::nullopt},
        {"a.b.c.d", std::nullopt},
        {"example.com", std::nullopt},
        {"123.example", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_ipv4_literal(text), expected) << text;
    }
}

TEST(CareersAddress, KeepsPublicWebAddressesInTheirCanonicalForm)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://boards.greenhouse.io/acme", "https://boards.greenhouse.io/acme"},
        {"  HTTPS://Careers.Acme.COM:443/Jobs?team=Data#open ", "https://careers.acme.com/Jobs?team=Data"},
        {"http://user:secret@jobs.example.org:8080/x", "http://jobs.example.org:8080/x"},
        {"http://8.8.8.8/jobs", "http://8.8.8.8/jobs"},
        {"http://134744072/", "http://134744072/"}, // 8.8.8.8 as one number
        {"https://[2606:4700:4700::1111]/careers", "https://[2606:4700:4700::1111]/careers"},
        {"https://localhost.example.com/", "https://localhost.example.com/"},
        {"   ", ""},                                      // no address: a company known by name
        {"acme.com/careers", "https://acme.com/careers"}, // pasted without a scheme
        {" Jobs.Acme.com:8443/open ", "https://jobs.acme.com:8443/open"},
    };
    for (const auto& [value, stored] : cases) {
        auto checked = careers_address(value);
        ASSERT_TRUE(checked.has_value()) << value << ": " << checked.error().message;
        EXPECT_EQ(*checked, stored) << value;
    }
}

TEST(CareersAddress, RefusesOtherSchemesAndPrivateOrLocalLiterals)
{
    using Refusal = std::pair<std::string, std::string>; // reason, message
    const Refusal scheme{"bad_scheme", "Only HTTP(S) URLs are allowed"};
    const Refusal blocked{"blocked_address", "Private or local destinations are not allowed"};
    const Refusal bad_host{"bad_host", "URL host is invalid"};
    const std::pair<const char*, Refusal> cases[] = {
        {"file:///etc/passwd", scheme},
        {"gopher://example.com:70/_x", scheme},
        {"ftp://example.com/jobs", scheme},
        {"javascript:alert(1)", scheme},
        {"localhost:8080/jobs", scheme},
        {"mailto:jobs@acme.com", scheme},
        {"http://127.0.0.1/", blocked},
        {"http://127.0.0.1./", blocked},
        {"http://10.1.2.3:8080/jobs", blocked},
        {"http://172.16.0.1/", blocked},
        {"http://192.168.1.1/", blocked},
        {"http://100.64.0.1/", blocked},
        {"http://169.254.169.254/latest/meta-data/", blocked},
        {"http://0.0.0.0/", blocked},
        {"http://0/", blocked},
        {"http://2130706433/", blocked},
        {"http://0x7f000001/", blocked},
        {"http://017700000001/", blocked},
        {"http://127.1/", blocked},
        {"http://0x7F.1/", blocked},
        {"http://169.254.43518/", blocked},
        {"http://user@127.0.0.1/", blocked},
        {"http://public.example@10.0.0.1/", blocked},
        {"http://[::1]/", blocked},
        {"http://[::]/", blocked},
        {"http://[::ffff:127.0.0.1]/", blocked},
        {"http://[::ffff:a9fe:a9fe]/", blocked},
        {"http://[fd00::1]/", blocked},
        {"http://[fe80::1]/", blocked},
        {"http://localhost:8000/", blocked},
        {"http://LOCALHOST/", blocked},
        {"http://api.localhost/", blocked},
        {"http://printer.local/", {"bad_host", "Local hostnames are not allowed"}},
        {"http://[fe80::1%25eth0]/", bad_host},
        {"http://127.0.0.%31/", bad_host},
        {"http://[v1.fe80::a]/", bad_host},
    };
    for (const auto& [value, refusal] : cases) {
        auto checked = careers_address(value);
        ASSERT_FALSE(checked.has_value()) << value << " was kept as " << *checked;
        EXPECT_EQ(checked.error().kind, ErrorKind::invalid) << value;
        EXPECT_EQ(Refusal(checked.error().reason, checked.error().message), refusal) << value;
    }
}

} // namespace
} // namespace huntloom::companies
