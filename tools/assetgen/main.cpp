// assetgen [--sheet FILE.bmp] [--mock FILE.bmp] [--icons DIR] OUTDIR
// Draws the game's pictures into OUTDIR/gfx and its music into OUTDIR/music.xm;
// the options also write review pictures, and the web page's icons into DIR.

#include "tools/assetgen/Icon.h"
#include "tools/assetgen/Pictures.h"
#include "tools/assetgen/Review.h"
#include "tools/assetgen/music/Music.h"

#include <cstdio>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: assetgen [--sheet FILE.bmp] [--mock FILE.bmp] [--icons DIR] OUTDIR\n");
    // Returned as the exit status, so main can end with it directly.
    return 1;
}

bool writeReview(const std::string& path, const Image& image) {
    // An empty path means the picture was not asked for, which counts as success.
    if (path.empty() || writeBitmap(path, image)) return true;
    std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
    return false;
}

}  // namespace

// Outputs are written in a fixed order and the first failure ends the run with status 1, leaving
// what was written before it in place.
int main(int argc, char** argv) {
    std::string sheetPath, mockPath, iconDir, outDir;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option in last place has no value, fails this test and ends in the usage message, as
        // does a second OUTDIR. The value is taken as it stands, even if it begins with dashes.
        if ((argument == "--sheet" || argument == "--mock") && i + 1 < argc)
            (argument == "--sheet" ? sheetPath : mockPath) = argv[++i];
        else if (argument == "--icons" && i + 1 < argc)
            iconDir = argv[++i];
        else if (argument.rfind("--", 0) != 0 && outDir.empty())
            outDir = argument;
        else
            return usage();
    }
    if (outDir.empty()) return usage();

    const std::vector<Picture> pictures = drawAllPictures();
    std::string error;
    if (!writePictures(outDir + "/gfx", pictures, error)) {
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 1;
    }
    // The picture is drawn before its path is looked at, so this work is done even without the
    // options.
    if (!writeReview(sheetPath, drawContactSheet(pictures)) || !writeReview(mockPath, drawMockScreens(pictures)))
        return 1;
    if (!iconDir.empty() && !writeAppIcons(iconDir, pictures, error)) {
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 1;
    }
    // A fault in the score has already been reported by writeMusic, so this message then follows
    // as a second line.
    if (!writeMusic(outDir + "/music.xm")) {
        std::fprintf(stderr, "assetgen: cannot write %s/music.xm\n", outDir.c_str());
        return 1;
    }
    return 0;
}
