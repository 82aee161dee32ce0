// The installer and its builder: one program. Stored as KITWEAVE.EXE with an unbuilt script
// buffer it builds INSTALL.EXE (argument B) or runs INSTALL.SCR; as INSTALL.EXE it runs the
// script built into it.
#include "install/startup.h"

int main(int argc, char** argv) { return mv::install::installer_main(argc, argv); }
