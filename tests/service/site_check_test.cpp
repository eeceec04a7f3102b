// The site check: the scheme (https only) and the host of a page address,
// after RFC 3986, against the allowed host.
#include <gtest/gtest.h>

#include <string>

#include "service/site_check.h"
#include "service/uri_host.h"

namespace webatm {
namespace {

constexpr char kAllowed[] = "webatm.bank.example";

struct AddressCase {
    std::string address;
    bool passes;
};

const AddressCase kAddresses[] = {
    {"https://webatm.bank.example/", true},
    {"https://webatm.bank.example", true},
    {"https://webatm.bank.example/atm/index.html?step=1#top", true},
    {"https://webatm.bank.example?x=1", true},
    {"https://webatm.bank.example#top", true},
    {"HTTPS://WEBATM.BANK.EXAMPLE/", true},
    {"https://WebAtm.Bank.Example:8443/atm", true},
    {"https://webatm.bank.example:/", true},
    {"https://user:secret@webatm.bank.example/", true},
    {"https://evil.example@webatm.bank.example/", true},
    {"hTtPs://webatm.bank.example/", true},
    // Any scheme but https, even naming the allowed host.
    {"http://webatm.bank.example/atm/index.html?step=1#top", false},
    {"HTTP://WEBATM.BANK.EXAMPLE/", false},
    {"file://webatm.bank.example/index.html", false},
    {"ftp://webatm.bank.example/", false},
    {"javascript://webatm.bank.example/%0Aalert(1)", false},
    {"ws://webatm.bank.example/", false},
    {"wss://webatm.bank.example/", false},
    {"httpss://webatm.bank.example/", false},
    {"xhttps://webatm.bank.example/", false},
    {"https+x://webatm.bank.example/", false},
    {"https.://webatm.bank.example/", false},
    // The allowed host elsewhere than in the host.
    {"https://evil.example/webatm.bank.example", false},
    {"https://evil.example/?next=https://webatm.bank.example/", false},
    {"https://evil.example/#https://webatm.bank.example/", false},
    {"https://webatm.bank.example@evil.example/", false},
    {"https://webatm.bank.example:443@evil.example/", false},
    {"https://webatm.bank.example.evil.example/", false},
    {"https://xwebatm.bank.example/", false},
    {"https://webatm.bank.exampl/", false},
    {"https://webatm.bank.example./", false},
    // Backslashes: a browser reads some of them as "/".
    {"https://evil.example\\@webatm.bank.example/", false},
    {"https://evil.example\\.webatm.bank.example/", false},
    {"https://webatm.bank.example\\evil.example/", false},
    // Percent signs.
    {"https://webatm%2Ebank.example/", false},
    {"https://webatm.bank.example%2F@evil.example/", false},
    {"https://webatm.bank.example%00.evil.example/", false},
    {"https://webatm.bank.example%/", false},
    {"https://webatm.bank.exampl%65/", false},
    // IPv6 literals.
    {"https://[::1]/", false},
    {"https://[webatm.bank.example]/", false},
    {"https://[::1]webatm.bank.example/", false},
    {"https://[::1/", false},
    // Ports and more than one "@".
    {"https://webatm.bank.example:44a/", false},
    {"https://webatm.bank.example:443:443/", false},
    {"https://a@b@webatm.bank.example/", false},
    // No host.
    {"", false},
    {"webatm.bank.example", false},
    {"//webatm.bank.example/", false},
    {"https:webatm.bank.example", false},
    {"https:///webatm.bank.example", false},
    {"file:///webatm.bank.example/index.html", false},
    {"1https://webatm.bank.example/", false},
    {" https://webatm.bank.example/", false},
    {"https://webatm.bank.example /", false},
    {"https://webatm.bank.\xC3\xA9xample/", false},
    {std::string("https://webatm.bank.example\0.evil.example/", 42), false},
};

TEST(CheckURL, HostOfThePageAddressAgainstTheAllowedHost) {
    for (const AddressCase& c : kAddresses) {
        EXPECT_EQ(CheckURL(c.address, kAllowed), c.passes) << c.address;
    }
}

TEST(CheckURL, AllowedHostInAnyCaseAndAsIPLiteral) {
    EXPECT_TRUE(CheckURL("https://webatm.bank.example/", "WEBATM.Bank.Example"));
    EXPECT_TRUE(CheckURL("https://[2001:db8::1]:8443/atm", "[2001:DB8::1]"));
    EXPECT_TRUE(CheckURL("https://[v1.fe80::a+en1]/", "[v1.fe80::a+en1]"));
    EXPECT_FALSE(CheckURL("https://[2001:db8::1%25eth0]/", "[2001:db8::1%25eth0]"));
    EXPECT_FALSE(CheckURL("https://webatm.bank.example/", ""));
}

TEST(UriScheme, IsWhatComesBeforeTheFirstColonWhenWellFormed) {
    EXPECT_EQ(uriScheme("HTTPS://h/"), "HTTPS");
    EXPECT_EQ(uriScheme("x-scheme+1.0://h"), "x-scheme+1.0");
    EXPECT_EQ(uriScheme("mailto:someone@webatm.bank.example"), "mailto");
    EXPECT_EQ(uriScheme("1https://h/"), std::nullopt);
    EXPECT_EQ(uriScheme(" https://h/"), std::nullopt);
    EXPECT_EQ(uriScheme("://h/"), std::nullopt);
    EXPECT_EQ(uriScheme("webatm.bank.example"), std::nullopt);
}

TEST(UriHost, LeavesOutUserInformationAndPort) {
    EXPECT_EQ(uriHost("https://u:p@Host.Example:8080/a?b#c"), "Host.Example");
    EXPECT_EQ(uriHost("ftp://[::ffff:192.0.2.1]:21"), "[::ffff:192.0.2.1]");
    EXPECT_EQ(uriHost("x-scheme+1.0://h"), "h");
    EXPECT_EQ(uriHost("mailto:someone@webatm.bank.example"), std::nullopt);
}

TEST(Toupper2, FoldsOnlyASCIILetters) {
    EXPECT_EQ(toupper2("webAtm.bank-01_~"), "WEBATM.BANK-01_~");
    EXPECT_EQ(toupper2("\xC3\xA9\xC3\x9F\x7B\x60"), "\xC3\xA9\xC3\x9F\x7B\x60");
    EXPECT_EQ(toupper2(std::string("a\0b", 3)), std::string("A\0B", 3));
    EXPECT_EQ(toupper2(""), "");
}

}  // namespace
}  // namespace webatm
