/*
 * Checks the text fixedDecimals gives for values on, just below and just above a rounding half.
 */
#include "state/numbers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pk7 {
namespace {

TEST(Numbers, DecimalTextsRoundExactHalvesAwayFromZero) {
    // The stored binary value decides: 0.25 is an exact half and gives 0.3, while 0.15 is stored
    // slightly below its half and gives 0.1. A negative value that rounds to zero loses its sign.
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {1.125, 2, "1.13"},
        {1.375, 2, "1.38"},
        {-1.125, 2, "-1.13"},
        {0.625, 2, "0.63"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {0.5, 0, "1"},
        {9.995, 2, "9.99"},
        {9.9951, 2, "10.00"},
        {99.995001, 2, "100.00"},
        {1.0, 2, "1.00"},
        {0.0, 2, "0.00"},
        {-0.004, 2, "0.00"},
        {-0.005001, 2, "-0.01"},
        {49.8046875, 2, "49.80"},
        {0.125, 1, "0.1"},
        {0.15, 1, "0.1"},
        {0.25, 1, "0.3"},
        {123456.5, 0, "123457"},
        {INFINITY, 2, "0.00"},
        {NAN, 2, "0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " to " << c.decimals << " decimals");
        EXPECT_EQ(fixedDecimals(c.value, c.decimals), c.text);
    }
}

}  // namespace
}  // namespace pk7
