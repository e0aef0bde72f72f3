#pragma once

#include <string>

// A name the game itself could have typed: at most 25 characters, each one
// the name entry takes (lower-case letters, digits, space and the font's
// marks).
bool typableName(const std::string& name);
