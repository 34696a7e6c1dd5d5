// Tables of cases: each case of a table names itself, and GoogleTest shows
// the case by that name.
#ifndef VESKARO_TESTS_SUPPORT_CASES_H
#define VESKARO_TESTS_SUPPORT_CASES_H

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <type_traits>

namespace kit {

// A case's words as a name GoogleTest takes: every character but a letter or
// a digit becomes '_'.
inline std::string test_name(std::string words) {
  for (char &c : words)
    if (!std::isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return words;
}

// The name generator of a table whose cases have a `name`:
// INSTANTIATE_TEST_SUITE_P(Prefix, Suite, testing::Values(...), kit::by_name)
struct ByName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case> &c) const {
    return c.param.name;
  }
};
inline constexpr ByName by_name{};

// The name generator of a table of the game's files, or of cases whose
// `name` is one: the file's name without its extension.
struct ByFileStem {
  static std::string stem(const std::string &file) {
    return file.substr(0, file.find('.'));
  }
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case> &c) const {
    if constexpr (std::is_convertible_v<Case, std::string>)
      return stem(c.param);
    else
      return stem(c.param.name);
  }
};
inline constexpr ByFileStem by_file_stem{};

} // namespace kit

#endif
