#pragma once

#include <vector>

#include "tools/assetgen/music/XmWriter.h"

// The song's instrument set, synthesised in code. The names are those the notation uses.
std::vector<XmInstrument> buildInstruments();
