#include "replay/PicturesHash.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace {

void mix(uint64_t& hash, const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<uint8_t>(data[i])) * 0x100000001b3ull;
}

}  // namespace

uint64_t hashPictures(const std::string& dir) {
    std::error_code error;
    std::vector<fs::path> pictures;
    for (fs::directory_iterator it(fs::path(dir) / "gfx", error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".bmp") pictures.push_back(it->path());
    if (error || pictures.empty()) return 0;
    std::sort(pictures.begin(), pictures.end());
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const fs::path& picture : pictures) {
        const std::string name = picture.filename().string();
        mix(hash, name.c_str(), name.size() + 1);
        std::ifstream file(picture, std::ios::binary);
        if (!file) return 0;
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        mix(hash, bytes.data(), bytes.size());
    }
    return hash;
}
