// The propofol program.
#include "profiles/drug_profile.h"
#include "shell/entry.h"

// Starts the shared entry point with the propofol drug profile.
int main(int argc, char** argv) {
  return velmora::RunVelmora(velmora::PropofolProfile(), argc, argv);
}
