#include "Options.h"

#include <gtest/gtest.h>

namespace vantrel::cli {
namespace {

TEST(OptionsTest, ReadsEveryOptionInBothSpellings) {
  std::string error;
  auto options = ParseOptions({"-q", "--output=r.txt", "--jobs", "4", "x", "y"}, error);
  ASSERT_TRUE(options) << error;
  EXPECT_TRUE(options->Quiet);
  EXPECT_EQ(options->Output, "r.txt");
  EXPECT_EQ(options->Jobs, 4);
  EXPECT_EQ(options->Dir1, "x");
  EXPECT_EQ(options->Dir2, "y");

  options = ParseOptions({"-o", "r.txt", "-j", "1", "--", "-dir", "y"}, error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->Output, "r.txt");
  EXPECT_EQ(options->Jobs, 1);
  EXPECT_EQ(options->Dir1, "-dir");
}

TEST(OptionsTest, RejectsBadJobCounts) {
  for (const char* jobs : {"0", "-3", "x", "4x", ""}) {
    std::string error;
    EXPECT_FALSE(ParseOptions({"--jobs", jobs, "a", "b"}, error)) << jobs;
    EXPECT_NE(error.find("invalid number of jobs"), std::string::npos);
  }
}

}  // namespace
}  // namespace vantrel::cli
