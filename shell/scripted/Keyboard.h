#pragma once

// The keys an input script can name, and what each types on a US layout,
// as the Windows programs receive it in WM_CHAR.

#include <string>

// The virtual-key code of a key name (space, left, f8, enter, a-z, 0-9,
// period, kp1, ...); 0 if unknown.
int keyCodeOf(const std::string& name);
// The character a key-down of this virtual-key code types, with or without
// Shift held; 0 for a key that types none (arrows, F-keys, Delete).
unsigned characterOf(int virtualKey, bool shifted);
