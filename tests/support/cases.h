// Tables of cases: each case of a table names itself, and GoogleTest shows
// the case by that name.
#ifndef VESKARO_TESTS_SUPPORT_CASES_H
#define VESKARO_TESTS_SUPPORT_CASES_H

#include <gtest/gtest.h>

#include <string>

namespace kit {

// The name generator of a table whose cases have a `name`:
// INSTANTIATE_TEST_SUITE_P(Prefix, Suite, testing::Values(...), kit::by_name)
struct ByName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case> &c) const {
    return c.param.name;
  }
};
inline constexpr ByName by_name{};

} // namespace kit

#endif
