#pragma once

#include <string>

// Writes our music module to path. Returns false when the file cannot be written.
bool writeMusic(const std::string& path);
