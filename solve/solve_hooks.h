// What the frame installs in the ground (clib/base/solver_hooks.h) when the
// library is loaded.
#pragma once

// Installs the frame's and the solvers' routines in the ground's table. It
// runs by itself when the library is loaded; a program linked against the
// library's archive asks the linker for it by name, which brings it in.
extern "C" void quorv_install_solver_hooks();
