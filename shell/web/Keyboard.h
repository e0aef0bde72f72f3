#pragma once

// The page's key events as the game knows keys: held keys (arrows, Shift,
// F8, Space) are held as the keyboard's; typed characters (lower-cased),
// Backspace (8) and Enter (13) are typed for the game to ask for.
// Their default browser actions are prevented. Escape does nothing, keys
// held with Ctrl, Alt or Meta stay the browser's, and keys typed into the
// page's name field reach the game through the field's text.

void listenToKeyboard();

// The virtual-key code of a held key by its KeyboardEvent.key name; 0 for others.
int heldKeyCode(const char* keyName);
// What a key-down types; 0 when it types nothing.
char typedKey(const char* keyName);
