#pragma once

#include <string>

#include "tools/assetgen/music/XmWriter.h"

// Builds our song from its score and instruments. On failure (a fault in the score) returns
// false with a message naming the pattern, channel and item.
bool composeModule(XmModule& module, std::string& error);

// Writes our music module to path. Returns false when the file cannot be written.
bool writeMusic(const std::string& path);
