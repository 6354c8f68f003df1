// The program's entry sequence: the application with its title and icon, the main window, the
// disclaimer window, the message loop, and the end when the main window closes.
#pragma once

#include <memory>

#include "profiles/drug_profile.h"
#include "shell/unit2.h"
#include "window/unit1.h"

namespace velmora {

// Runs one program with its profile; returns the exit code.
int RunVelmora(const DrugProfile& profile, int argc, char** argv);

// The application's title and icon from the profile (the application object must exist).
void SetUpApplication(const DrugProfile& profile);

// The two windows as the entry sequence creates and wires them, with the integrator's error
// reporter installed for their lifetime.
class VelmoraProgram {
 public:
  explicit VelmoraProgram(const DrugProfile& profile);
  ~VelmoraProgram();
  VelmoraProgram(const VelmoraProgram&) = delete;
  VelmoraProgram& operator=(const VelmoraProgram&) = delete;

  TForm1& mainWindow() { return *form1_; }
  TForm2& disclaimer() { return *form2_; }

  // Shows the main window; its first show runs the disclaimer modally. False when the program
  // ended there (Cancel).
  bool start();
  // The message loop, until the main window closes.
  int exec();
  // The main window has closed: the program is over.
  bool ended() const;

 private:
  class EndWatch;
  std::unique_ptr<TForm1> form1_;
  std::unique_ptr<TForm2> form2_;
  std::unique_ptr<EndWatch> endWatch_;
};

}  // namespace velmora
