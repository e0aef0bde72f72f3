/*
 * Fills the caller's Options in one left-to-right pass, then checks the combinations, so the order
 * of the options doesn't matter to those checks. A repeated option replaces its earlier value,
 * while shots add up, one per frame number. On false the Options may be partly filled; main then
 * prints the usage and exits with 2.
 */
#include "tools/headless/Options.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

void usage() {
    std::fprintf(
        stderr,
        "usage: quarzo-headless [--build gdi|ddraw] [--dir PATH] [--frames N] [--dt SECONDS]\n"
        "                       [--input FILE] [--shot FRAME=FILE.bmp]... [--trace]\n"
        "                       [--record FILE [--ticket TICKET --seed N]]  (recording: ddraw unless --build gdi;\n"
        "                       the run ends with the recorded game, or after N frames)\n"
        "       quarzo-headless --replay FILE [--dir PATH] [--shot FRAME=FILE.bmp]... [--trace]\n");
}

namespace {

// strtod stops at the first character it cannot use, so "12x" fails on the leftover and "" because
// nothing was read.
bool parseNumber(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

}  // namespace

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--trace") {
            options.trace = true;
            continue;
        }
        // Past --trace an option needs a value, so a last word without one is refused here.
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        double number = 0;
        // A value that fails its test falls through to the final else, just as an unknown option
        // does.
        if (option == "--build" && (value == "gdi" || value == "ddraw")) {
            options.build = value == "gdi" ? Build::gdi : Build::ddraw;
            options.buildGiven = true;
        } else if (option == "--dir") {
            options.dir = value;
        } else if (option == "--frames" && parseNumber(value.c_str(), number) && number >= 0) {
            options.frames = static_cast<long long>(number);
        } else if (option == "--dt" && parseNumber(value.c_str(), number) && number > 0 && number <= 10) {
            options.dt = number;
        } else if (option == "--input") {
            options.inputFile = value;
        } else if (option == "--record") {
            // Made absolute now because main enters options.dir before writing the file.
            options.recordFile = fs::absolute(value).string();
        } else if (option == "--ticket") {
            options.ticket = value;
        } else if (option == "--seed" && parseNumber(value.c_str(), number) && number >= 0 && number <= 2147483647.0) {
            options.seed = static_cast<long long>(number);
        } else if (option == "--replay") {
            options.replayFile = fs::absolute(value).string();
        } else if (option == "--shot" && value.find('=') != std::string::npos) {
            // Splits at the first '=': "10=a=b.bmp" is frame 10, file "a=b.bmp".
            const size_t eq = value.find('=');
            if (!parseNumber(value.substr(0, eq).c_str(), number) || number < 0) return false;
            options.shots[static_cast<long long>(number)] = fs::absolute(value.substr(eq + 1)).string();
        } else {
            return false;
        }
    }
    // A recording follows the ddraw program's rules unless gdi is asked for;
    // a replay plays by the rules it was recorded by.
    if (!options.recordFile.empty() && !options.buildGiven) options.build = Build::ddraw;
    if (!options.replayFile.empty() && options.buildGiven) return false;
    // Ticket and seed come together or not at all; a negative seed means none was given.
    const bool ticketWhole = options.ticket.empty() == (options.seed < 0);
    const bool ticketRecorded = options.ticket.empty() || !options.recordFile.empty();
    return ticketWhole && ticketRecorded && (options.recordFile.empty() || options.replayFile.empty());
}
