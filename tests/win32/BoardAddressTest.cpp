// The board's address as board.txt or --board gives it.

#include "shell/win32/board/Address.h"

#include <gtest/gtest.h>

namespace {

// The defaults let a refused address be given as just its text and false.
struct AddressCase {
    const char* text;
    bool read;
    bool secure = false;
    const char* host = "";
    int port = 0;
    const char* basePath = "";
};

class Addresses : public ::testing::TestWithParam<AddressCase> {};

}  // namespace

TEST_P(Addresses, AreReadOrRefused) {
    const AddressCase c = GetParam();
    BoardAddress address;
    ASSERT_EQ(parseBoardAddress(c.text, address), c.read) << c.text;
    // After a refusal the fields of address are not looked at, so nothing is promised about them.
    if (!c.read) return;
    EXPECT_EQ(address.secure, c.secure);
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
    EXPECT_EQ(address.basePath, c.basePath);
}

// A missing port becomes 443 or 80 by the scheme, a slash at the end of the path is dropped, and
// an IPv6 host keeps its brackets. Ports 0 and 65536 lie just outside the valid range. User names,
// queries, spaces and control characters are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, Addresses,
    ::testing::Values(AddressCase{"http://127.0.0.1:8640", true, false, "127.0.0.1", 8640, ""},
                      AddressCase{"https://quarzo.example/", true, true, "quarzo.example", 443, ""},
                      AddressCase{"http://board.example/games/quarzo/", true, false, "board.example", 80,
                                  "/games/quarzo"},
                      AddressCase{"http://[::1]:9000/x", true, false, "[::1]", 9000, "/x"},
                      AddressCase{"ftp://board.example", false}, AddressCase{"board.example", false},
                      AddressCase{"http://", false}, AddressCase{"http://host:0", false},
                      AddressCase{"http://host:65536", false}, AddressCase{"http://host:80a", false},
                      AddressCase{"http://user@host", false}, AddressCase{"http://host/a b", false},
                      AddressCase{"http://host/?q=1", false}, AddressCase{"http://ho\x01st", false}));

// Runs of spaces around the word are skipped, and an option without a word gives the same empty
// string as no option. firstLine also trims the blanks at both ends and the carriage return.
TEST(BoardOption, IsTheWordAfterBoard) {
    EXPECT_EQ(boardOption("--board http://127.0.0.1:8640"), "http://127.0.0.1:8640");
    EXPECT_EQ(boardOption("--watch a.qzr  --board   https://b.example --x"), "https://b.example");
    EXPECT_EQ(boardOption("--board"), "");
    EXPECT_EQ(boardOption(""), "");
    EXPECT_EQ(firstLine("  http://a.example:1 \r\nsecond line"), "http://a.example:1");
    EXPECT_EQ(firstLine(""), "");
}
