/*
 * Folds the names and contents of the .bmp files in one folder into a single FNV-1a value. The
 * result is 0 as well when there is no such file or one cannot be opened.
 */
#include "replay/PicturesHash.h"

#include "replay/Fnv1a.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

uint64_t hashPictures(const std::string& dir) {
    std::error_code error;
    std::vector<fs::path> pictures;
    for (fs::directory_iterator it(fs::path(dir) / "gfx", error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".bmp") pictures.push_back(it->path());
    if (error || pictures.empty()) return 0;
    // Directory order is unspecified, and the hash depends on order.
    std::sort(pictures.begin(), pictures.end());
    Fnv1a hash;
    for (const fs::path& picture : pictures) {
        const std::string name = picture.filename().string();
        // The terminating zero is hashed too, which separates the name from the picture's bytes.
        hash.bytes(name.c_str(), name.size() + 1);
        std::ifstream file(picture, std::ios::binary);
        if (!file) return 0;
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        hash.bytes(bytes.data(), bytes.size());
    }
    return hash.value;
}
