// Tickets: one issued checks out on any instance with the key, and every
// other text is refused as forged, or as expired once its hours are over.

#include "board/Tickets.h"

#include <gtest/gtest.h>

namespace {

const std::string KEY(40, 'k');
constexpr int64_t NOW = 1800000000;

TEST(Tickets, IssuedTicketChecksOutWithTheSameKey) {
    Ticket issued, checked;
    const std::string text = issueTicket(KEY, NOW, 3600, issued);
    ASSERT_EQ(checkTicket(KEY, text, NOW + 10, checked), TicketCheck::valid);
    EXPECT_EQ(checked.id, issued.id);
    EXPECT_EQ(checked.seed, issued.seed);
    EXPECT_EQ(checked.expires, NOW + 3600);
    EXPECT_GE(issued.seed, 0);
    EXPECT_LT(issued.seed, TICKET_SEED_LIMIT);
    Ticket other;
    EXPECT_NE(issueTicket(KEY, NOW, 3600, other), text);
    EXPECT_NE(other.id, issued.id);
}

TEST(Tickets, ExpiresAfterItsLifetime) {
    Ticket issued, checked;
    const std::string text = issueTicket(KEY, NOW, 3600, issued);
    EXPECT_EQ(checkTicket(KEY, text, NOW + 3599, checked), TicketCheck::valid);
    EXPECT_EQ(checkTicket(KEY, text, NOW + 3600, checked), TicketCheck::expired);
}

TEST(Tickets, EveryAlteredTextIsForged) {
    Ticket issued, checked;
    const std::string text = issueTicket(KEY, NOW, 3600, issued);
    const size_t seedAt = text.find('.', 2) + 1;
    const std::string longer = "1." + issued.id + "." + std::to_string(issued.seed) + "." + std::to_string(NOW) + "." +
                               std::to_string(NOW + 999999) + text.substr(text.rfind('.'));
    const std::vector<std::string> forged = {
        "",
        "garbage",
        text + ".",
        text.substr(0, text.size() - 1),
        text.substr(0, seedAt) + "0" + text.substr(seedAt),  // a leading zero: the same seed, another text
        longer,                                              // a longer life under the old signature
        "2" + text.substr(1),
        std::string(5000, '1'),
    };
    for (const std::string& candidate : forged)
        EXPECT_EQ(checkTicket(KEY, candidate, NOW, checked), TicketCheck::forged) << candidate;
    EXPECT_EQ(checkTicket(std::string(40, 'x'), text, NOW, checked), TicketCheck::forged);
    std::string flipped = text;
    flipped[seedAt] = flipped[seedAt] == '1' ? '2' : '1';
    EXPECT_EQ(checkTicket(KEY, flipped, NOW, checked), TicketCheck::forged);
}

}  // namespace

#include "board/RateLimits.h"

namespace {

// An IPv6 client counts by its /64, where it may take a fresh address for
// every request; an IPv4 client, mapped or not, by its address.
TEST(RateClient, IPv6CountsBySlash64) {
    EXPECT_EQ(rateClient("2001:db8:1:2:aaaa::1"), rateClient("2001:db8:1:2:bbbb:cccc:dddd:eeee"));
    EXPECT_NE(rateClient("2001:db8:1:2::1"), rateClient("2001:db8:1:3::1"));
    EXPECT_EQ(rateClient("::ffff:192.0.2.7"), "192.0.2.7");
    EXPECT_EQ(rateClient("192.0.2.7"), "192.0.2.7");
    EXPECT_NE(rateClient("192.0.2.7"), rateClient("192.0.2.8"));
    EXPECT_EQ(rateClient("not an address"), "not an address");
}

}  // namespace
