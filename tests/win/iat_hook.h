// Replaces one imported function in the test program's own import table, so
// a test can count the calls that library code makes through it.
#pragma once
#include <windows.h>

// Returns the previous target, or null when the program does not import it.
void* HookImport(const char* dllName, const char* functionName, void* replacement);
