#pragma once

// Keeps the shared library that holds the given code loaded until the process ends, even after
// the host closes it. Threads that outlive the plug-in window (the update check) go on running
// that code, so it must never be unmapped under them.
// Gives whether a library is now held; code in the main program, which is never unloaded, gives false.
bool pinModuleContaining (const void* codeAddress);

// Pins the library of the plug-in's own code; only the first call does any work.
void pinOwnModule();
