// The translation server program. The platform hands over the arguments one by
// one; they are joined back into the one command line the host cuts up.

#include "server/Host.h"

#include <string>

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  try {
    return nvserver::NolvexMain(commandLine.c_str());
  } catch (...) {
    // The program ends quietly, as on every other failure.
    return 0;
  }
}
