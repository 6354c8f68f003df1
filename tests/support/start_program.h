// Starting a whole program as its entry sequence does, with the disclaimer answered by a click.
#pragma once

#include <QTest>
#include <QTimer>
#include <functional>

#include "shell/entry.h"

namespace velmora::testing {

enum class DisclaimerAnswer { Accept, Cancel };

// Starts the program and answers the disclaimer; `meanwhile` runs inside its modal show,
// before the click. Returns what the program's start returns.
inline bool StartAndAnswer(VelmoraProgram& program,
                           DisclaimerAnswer answer = DisclaimerAnswer::Accept,
                           const std::function<void()>& meanwhile = {}) {
  QTimer::singleShot(0, [&program, answer, meanwhile] {
    if (meanwhile) meanwhile();
    QTest::mouseClick(answer == DisclaimerAnswer::Accept ? program.disclaimer().BitBtn1
                                                         : program.disclaimer().BitBtn2,
                      Qt::LeftButton);
  });
  return program.start();
}

}  // namespace velmora::testing
