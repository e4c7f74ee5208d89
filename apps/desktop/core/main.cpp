// The program's entry: everything happens in the shell's start-up routine.
#include "zr/shell/entry.hpp"

int main(int argc, char** argv) { return zr::shell::run(argc, argv); }
