// The main of every test program: the harness guard, then the cases.
// Listing the cases (test discovery) changes nothing and runs anywhere.
#include "harness.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!GTEST_FLAG_GET(list_tests))
    kit::require_harness_folder(argv[0]);
  return RUN_ALL_TESTS();
}
