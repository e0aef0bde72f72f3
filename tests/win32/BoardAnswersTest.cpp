// The board client's reading of answers: the JSON reader on good and hostile
// bytes, and what each answer means to the client.

#include "shell/win32/board/Answers.h"
#include "shell/win32/board/Json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One document and whether the reader must accept it. The text is a std::string, not a char
// pointer, because one case holds a NUL byte in its middle.
struct JsonCase {
    const char* name;
    std::string text;
    bool read;
};

class JsonDocuments : public ::testing::TestWithParam<JsonCase> {};

// Arrays inside one another and otherwise empty: nested(3) gives "[[[]]]".
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// One value more than a document may hold: the array and its items.
std::string manyValues() {
    // The loop starts at 1 because the first 0 is already written. That makes MAX_JSON_VALUES
    // zeros, and the array around them is the one value too many.
    std::string text = "[0";
    for (int i = 1; i < MAX_JSON_VALUES; ++i) text += ",0";
    return text + "]";
}

}  // namespace

// Only the verdict is compared; what was read into the value is checked by the number test below.
TEST_P(JsonDocuments, AreReadOrRefusedWhole) {
    JsonValue value;
    EXPECT_EQ(parseJson(GetParam().text, value), GetParam().read);
}

// The limits are tried from both sides where it matters. The outermost array is not counted as
// depth, so MAX_JSON_DEPTH + 1 brackets pass and one more fails. The 100000 open brackets must be
// refused by depth, before recursion could use up the stack. The NUL case passes its length, 5,
// since the string would otherwise end at the NUL. The two quotes take tooLarge to MAX_JSON_BYTES
// + 2. Bytes that are not valid UTF-8 are accepted inside a string.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonDocuments,
    ::testing::Values(
        JsonCase{"object", R"( {"a": [1, -2, 3.5e2, true, false, null], "b": {"c": "d\n\u00e9"}} )", true},
        JsonCase{"empty", "", false}, JsonCase{"spaceOnly", "  \n", false}, JsonCase{"trailingGarbage", "{} x", false},
        JsonCase{"twoValues", "1 2", false}, JsonCase{"unterminatedString", "\"abc", false},
        JsonCase{"unterminatedObject", "{\"a\":1", false}, JsonCase{"missingColon", "{\"a\" 1}", false},
        JsonCase{"trailingComma", "[1,]", false}, JsonCase{"bareKey", "{a:1}", false},
        JsonCase{"controlInString", std::string("\"a\x01\""), false},
        JsonCase{"nulInString", std::string("\"a\0b\"", 5), false}, JsonCase{"badEscape", "\"\\x\"", false},
        JsonCase{"shortUnicode", "\"\\u12\"", false}, JsonCase{"escapeAtEnd", "\"\\", false},
        JsonCase{"leadingZero", "012", false}, JsonCase{"loneMinus", "-", false}, JsonCase{"bareDot", "1.", false},
        JsonCase{"badWord", "tru", false}, JsonCase{"deepestAllowed", nested(MAX_JSON_DEPTH + 1), true},
        JsonCase{"tooDeep", nested(MAX_JSON_DEPTH + 2), false},
        JsonCase{"tooDeepUnclosed", std::string(100000, '['), false}, JsonCase{"tooManyValues", manyValues(), false},
        JsonCase{"tooLarge", "\"" + std::string(MAX_JSON_BYTES, 'a') + "\"", false},
        JsonCase{"highBytes", "\"\xff\xfe\"", true}),
    [](const ::testing::TestParamInfo<JsonCase>& info) { return std::string(info.param.name); });

// A number's range is judged when it is asked for as an integer, not when the document is parsed:
// c is one above INT64_MAX and f is far larger, yet parseJson succeeds. The way it is written
// counts too, so 1.0 and 1e3 are refused although their values are whole.
TEST(Json, NumbersAreIntegersOnlyWhenWholeAndInRange) {
    JsonValue value;
    ASSERT_TRUE(parseJson(R"({"a": 9223372036854775807, "b": -9223372036854775808, "c": 9223372036854775808,
                              "d": 1.0, "e": 1e3, "f": 99999999999999999999999})",
                          value));
    int64_t n = 0;
    EXPECT_TRUE(value.integerMember("a", n));
    EXPECT_EQ(n, INT64_MAX);
    EXPECT_TRUE(value.integerMember("b", n));
    EXPECT_EQ(n, INT64_MIN);
    for (const char* name : {"c", "d", "e", "f", "missing"}) EXPECT_FALSE(value.integerMember(name, n)) << name;
    std::string text;
    // No conversion between kinds: a number is not handed out as text.
    EXPECT_FALSE(value.stringMember("a", text));
}

// A fixed client clock in seconds, so the cases give the same result whenever they run.
constexpr int64_t NOW = 1800000000;
// The widest gap allowed between a ticket's expiry and the client's clock, 172800 seconds either
// way, with the limit itself still accepted.
constexpr int64_t TWO_DAYS = 2 * 24 * 3600;

struct TicketCase {
    const char* name;
    std::string body;
    bool read;
};

// Everything but the expiry is acceptable here, so the expiry alone decides these cases.
std::string ticketExpiring(int64_t expires) {
    return R"({"ticket":"1.5.77.100.200.ab","seed":77,"expires":)" + std::to_string(expires) + "}";
}

class Tickets : public ::testing::TestWithParam<TicketCase> {};

TEST_P(Tickets, AreTakenOnlyWholeAndExpiringNearTheClientsClock) {
    BoardTicket ticket;
    EXPECT_EQ(readTicket(GetParam().body, NOW, ticket), GetParam().read);
}

// Each limit has a case on it and one a second beyond. INT64_MAX and INT64_MIN guard the
// arithmetic: adding two days to the first or subtracting NOW from the second would overflow. The
// cases with written-out bodies that have an expiry use 200 seconds after NOW, so it cannot be
// what refuses them. The seed 1073741824 is 2 to the power 30.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tickets,
    ::testing::Values(TicketCase{"good", ticketExpiring(NOW + 6 * 3600), true},
                      TicketCase{"expiresInTwoDays", ticketExpiring(NOW + TWO_DAYS), true},
                      TicketCase{"expiresLater", ticketExpiring(NOW + TWO_DAYS + 1), false},
                      TicketCase{"expiresAtTheEndOfTime", ticketExpiring(INT64_MAX), false},
                      TicketCase{"expiredTwoDaysAgo", ticketExpiring(NOW - TWO_DAYS), true},
                      TicketCase{"expiredBefore", ticketExpiring(NOW - TWO_DAYS - 1), false},
                      TicketCase{"expiredAtTheStartOfTime", ticketExpiring(INT64_MIN), false},
                      TicketCase{"seedTooLarge", R"({"ticket":"t","seed":1073741824,"expires":1800000200})", false},
                      TicketCase{"seedNegative", R"({"ticket":"t","seed":-1,"expires":1800000200})", false},
                      TicketCase{"seedAString", R"({"ticket":"t","seed":"7","expires":1800000200})", false},
                      TicketCase{"noExpiry", R"({"ticket":"t","seed":7})", false},
                      TicketCase{"emptyTicket", R"({"ticket":"","seed":7,"expires":1800000200})", false},
                      TicketCase{"quoteInTicket", R"({"ticket":"a\"b","seed":7,"expires":1800000200})", false},
                      TicketCase{"spaceInTicket", R"({"ticket":"a b","seed":7,"expires":1800000200})", false},
                      TicketCase{"notJson", "<html>busy</html>", false}, TicketCase{"array", "[]", false}),
    [](const ::testing::TestParamInfo<TicketCase>& info) { return std::string(info.param.name); });

TEST(TableRows, AreReadBestFirstOrNotAtAll) {
    std::vector<WorldTableRow> rows;
    // The second row has no program, which does not stop it from being read.
    ASSERT_TRUE(readTableRows(R"({"rows":[{"id":4,"name":"ace","score":900,"level":5,"program":"gdi"},
                                          {"id":2,"name":"bo","score":10,"level":1}]})",
                              rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "ace");
    EXPECT_EQ(rows[0].score, 900);
    EXPECT_EQ(rows[1].level, 1);
    // The loop hands the same vector to every failing call, so a reader that cleared it or added
    // rows before finding the fault would change its size.
    const std::vector<WorldTableRow> before = rows;
    // The score 4294967296 is 2 to the power 32; cut down to 32 bits it would pass as 0. The first
    // body lacks a level, and the third has an object where the array belongs.
    for (const char* body :
         {R"({"rows":[{"name":"a","score":1}]})", R"({"rows":[{"name":"a","score":4294967296,"level":1}]})",
          R"({"rows":{}})", R"({})", "nonsense"}) {
        EXPECT_FALSE(readTableRows(body, rows)) << body;
        EXPECT_EQ(rows.size(), before.size()) << "the rows read before stay";
    }
}

// An HTTP status and body, with the verdict and the player's line they must lead to. Status 0
// comes with an empty body and counts as no network.
struct SubmissionCase {
    int status;
    const char* body;
    Verdict verdict;
    const char* line;
};

class Submissions : public ::testing::TestWithParam<SubmissionCase> {};

TEST_P(Submissions, MeanSentLaterOrRefused) {
    const SubmissionAnswer answer = readSubmissionAnswer(GetParam().status, GetParam().body);
    EXPECT_EQ(answer.verdict, GetParam().verdict);
    EXPECT_EQ(outcomeLine(answer), GetParam().line);
}

// The status picks the verdict and the body only refines the line. With 200 or 201 the score
// counts as sent even if the body is garbage, and a place beyond its total, such as 5 of 2, is
// left out. Statuses 0, 302, 429, 502 and 503 mean trying later. The other 4xx cases are final,
// and show the board's error text or, when that is absent or empty, the status number.
INSTANTIATE_TEST_SUITE_P(
    Cases, Submissions,
    ::testing::Values(
        SubmissionCase{201, R"({"id":1,"score":5,"place":12,"of":340})", Verdict::sent, "sent: place 12 of 340"},
        SubmissionCase{200, R"({"id":1,"score":5,"place":1,"of":1})", Verdict::sent, "sent: place 1 of 1"},
        SubmissionCase{201, R"({"place":5,"of":2})", Verdict::sent, "sent"},
        SubmissionCase{201, "garbage", Verdict::sent, "sent"},
        SubmissionCase{0, "", Verdict::later, "waiting for the network"},
        SubmissionCase{503, R"({"error":"the board is busy; try again later"})", Verdict::later,
                       "waiting for the network"},
        SubmissionCase{429, "", Verdict::later, "waiting for the network"},
        SubmissionCase{502, "<html>", Verdict::later, "waiting for the network"},
        SubmissionCase{302, "", Verdict::later, "waiting for the network"},
        SubmissionCase{400, R"({"error":"the game ran faster than real time"})", Verdict::refused,
                       "refused: the game ran faster than real time"},
        SubmissionCase{409, R"({"error":"ticket expired"})", Verdict::refused, "refused: ticket expired"},
        SubmissionCase{413, "<html>too large</html>", Verdict::refused, "refused: the board answered 413"},
        SubmissionCase{404, R"({"error":""})", Verdict::refused, "refused: the board answered 404"}));

// The line on a sent row as later tables list it: its place among them, of
// their count while the table is shorter than its limit.
TEST(SentLine, IsThePlaceAmongTheRowsShown) {
    // The place in this answer, 3 of 3, differs from every place expected below, so a line that
    // repeated it instead of searching the rows would fail.
    const SubmissionAnswer sent = readSubmissionAnswer(201, R"({"id":7,"score":55,"place":3,"of":3})");
    ASSERT_EQ(sent.id, 7);
    ASSERT_EQ(sent.score, 55);
    // Rows differ only in id, so the sent row can be found by nothing else. Their score of 100 is
    // above the sent row's 55.
    auto rows = [](std::vector<int64_t> ids) {
        std::vector<WorldTableRow> listed;
        for (const int64_t id : ids) listed.push_back({id, "row", 100, 1});
        return listed;
    };
    // Id 7 is fourth of four rows; four is under the limit of 100, so the count is the true total.
    EXPECT_EQ(sentLine(sent, rows({1, 2, 9, 7}), 100, "before"), "sent: place 4 of 4");
    EXPECT_EQ(sentLine(sent, rows({7, 1, 2}), 3, "before"), "sent: place 1") << "a full table: its count unknown";
    // Three rows fill the limit of 3 and id 7 is not among them, so it has dropped below; the 55
    // comes from the answer, not from a row.
    EXPECT_EQ(sentLine(sent, rows({1, 2, 3}), 3, "before"), "sent: 55 points, below the top 3");
    // With two rows and room for three, a low score cannot explain the absence, so the line passed
    // in is returned unchanged.
    EXPECT_EQ(sentLine(sent, rows({1, 2}), 3, "before"), "before") << "taken off the table";
}
