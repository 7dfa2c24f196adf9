// Typed colour and pattern numbers: text to stored byte, and back.
#include <gtest/gtest.h>

#include "setup/typed_number.h"

namespace {

TEST(TypedNumber, ConvertsLikeTheNumberReader) {
  struct Case {
    const char* text;
    int stored;
  };
  // A leading space is skipped but a trailing one gives 0, "$" reads hex, a minus wraps into the
  // byte (-1 is stored as 255), and 300 is stored as 44, that is 300 − 256.
  const Case cases[] = {
      {"", 0},    {"-1", 255}, {"$F", 15},  {"9", 9},   {"7 ", 0},  {"+12", 12}, {"x", 0},  {"255", 255},
      {"99", 99}, {" 7", 7},   {"$ff", 255}, {"-$1", 255}, {"-", 0},  {"$", 0},   {"1x", 0}, {"256", 0},
      {"300", 44}, {" ", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(setup::TypedNumber(c.text), c.stored) << '"' << c.text << '"';
}

TEST(TypedNumber, StoredNumbersShowAsTheirFirstTwoDigits) {
  struct Case {
    int value;
    const char* shown;
  };
  // Three-digit values lose their last digit: 100 shows as "10".
  for (Case c : {Case{0, "0"}, Case{7, "7"}, Case{15, "15"}, Case{100, "10"}, Case{255, "25"}})
    EXPECT_EQ(setup::NumberText(c.value), c.shown) << c.value;
}

}  // namespace
