/*
 * Checks a table of texts against the exact JSON literal expected, through both the function that
 * returns a new string and the one that appends.
 */
#include "platform/json_text.h"

#include <gtest/gtest.h>

namespace pk7 {
namespace {

struct JsonCase {
    const char* what;
    // A std::string, not a char pointer, so that the control bytes row can keep its trailing NUL.
    std::string text;
    HighBytes high;
    std::string json;
};

TEST(JsonText, QuotesWhatJsonNeedsAndTheHighBytesAsAsked) {
    const JsonCase cases[] = {
        {"plain", "Ann 2004", HighBytes::Pass, "\"Ann 2004\""},
        {"empty", "", HighBytes::Pass, "\"\""},
        {"quote and backslash", "a\"b\\c", HighBytes::Pass, "\"a\\\"b\\\\c\""},
        {"control bytes", std::string("t\tn\nz") + '\0', HighBytes::Pass,
         "\"t\\u0009n\\u000az\\u0000\""},
        {"DEL", "x\x7Fy", HighBytes::Pass, "\"x\\u007fy\""},
        {"UTF-8 passes", "Tromsø", HighBytes::Pass, "\"Tromsø\""},
        {"bytes of an unknown code escaped", "ca\xE9", HighBytes::Escape, "\"ca\\u00e9\""},
        {"ASCII the same either way", "a\"b", HighBytes::Escape, "\"a\\\"b\""},
    };
    for (const JsonCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(jsonString(c.text, c.high), c.json);
        // Starts non-empty to show that appending keeps earlier output.
        std::string appended = "[";
        appendJsonString(appended, c.text, c.high);
        EXPECT_EQ(appended, "[" + c.json);
    }
}

}  // namespace
}  // namespace pk7
