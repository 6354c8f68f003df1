// The remifentanil program.
#include "profiles/drug_profile.h"
#include "shell/entry.h"

// Starts the shared entry point with the remifentanil drug profile.
int main(int argc, char** argv) {
  return velmora::RunVelmora(velmora::RemifentanilProfile(), argc, argv);
}
