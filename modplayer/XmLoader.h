#pragma once

struct Module;
class Stream;

// Fills a fresh Module from an XM file. False when the file is rejected: a wrong ID text, or an
// instrument with more than 16 samples. What was built stays safe to release.
bool loadXm(Module& module, Stream& stream);
