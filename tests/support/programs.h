// Both programs, for tests that run once per program, and how Google Test names them.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <ostream>
#include <string>

#include "profiles/drug_profile.h"

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace velmora::testing {

inline const DrugProfile* const kBothPrograms[] = {&PropofolProfile(), &RemifentanilProfile()};

inline std::string ProgramName(const ::testing::TestParamInfo<const DrugProfile*>& info) {
  return info.param->drug == Drug::Propofol ? "Propofol" : "Remifentanil";
}

// A test suite run once per program: INSTANTIATE_TEST_SUITE_P(BothPrograms, Suite,
// ::testing::ValuesIn(kBothPrograms), ProgramName).
class EachProgram : public ::testing::TestWithParam<const DrugProfile*> {
 protected:
  const DrugProfile& profile() const { return *GetParam(); }
  bool propofol() const { return profile().drug == Drug::Propofol; }
};

}  // namespace velmora::testing
