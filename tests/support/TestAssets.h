#pragma once

// The game's 33 pictures in their right sizes with plain content, for tests
// that must not depend on the real artwork.

#include <string>
#include <vector>

struct TestAsset {
    const char* name;  // file name under gfx/
    int width;
    int height;
    bool keyed;  // magenta border around opaque content
};

const std::vector<TestAsset>& testAssetList();

// Writes dir/gfx/*.bmp; false when a file cannot be written.
bool writeTestAssets(const std::string& dir);

// A fresh empty folder under the system's temporary folder.
std::string makeTempDir(const std::string& prefix);
