// Numbers as the messages show them.
#include "commands/runtime/number_text.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(MillimetreText, FixedTwoDecimalsWithTheUnit) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {{12.5, "12.50 mm"},
                        {1000.0, "1000.00 mm"},
                        {-3.456, "-3.46 mm"},
                        {0.0, "0.00 mm"},
                        {1e20, "100000000000000000000.00 mm"}};
  for (const Case& c : cases)
    EXPECT_EQ(millimetreText(c.value), c.text);
  EXPECT_EQ(millimetreText(1.7976931348623157e308).size(), 309u + 3u + 3u);
}

}  // namespace
}  // namespace kv
