/*
 * Names replay files, writes them and thins them out. The name carries the facts pruning needs:
 * the leading UTC stamp gives the age and the ending tells whether a row was made, so no file is
 * opened to decide. Writing goes through a temporary name that the pruning filter does not match.
 */
#include "shell/win32/ReplayFolder.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr char ENDING[] = ".qzr";
constexpr char ROW_ENDING[] = "-row.qzr";

bool endsWith(const std::string& text, const std::string& ending) {
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than the ending.
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

const char* programName(uint8_t program) {
    switch (program) {
        case REPLAY_PROGRAM_DDRAW: return "ddraw";
        case REPLAY_PROGRAM_GDI: return "gdi";
        default: return "web";
    }
}

}  // namespace

std::string replayFileName(const ReplayHeader& header, bool madeRow, int64_t unixSeconds, int sequence) {
    const std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &time);
#else
    gmtime_r(&time, &utc);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    // Score 1200 by gdi, second file of its second, with a row, gives the stamp followed by
    // "-gdi-1200-2-row.qzr".
    return std::string(stamp) + "-" + programName(header.program) + "-" + std::to_string(header.score) +
           (sequence > 1 ? "-" + std::to_string(sequence) : "") + (madeRow ? ROW_ENDING : ENDING);
}

bool writeReplayFile(const std::string& folder, const ReplayHeader& header, bool madeRow, int64_t unixSeconds,
                     const std::vector<uint8_t>& bytes, std::string& path) {
    std::error_code error;
    fs::create_directories(folder, error);
    fs::path target;
    // The empty target forces the first pass; after that the sequence rises until a name is free.
    // An error from exists counts as free and ends the loop.
    for (int sequence = 1; target.empty() || fs::exists(target, error); ++sequence)
        target = fs::path(folder) / replayFileName(header, madeRow, unixSeconds, sequence);
    const fs::path part = target.string() + ".part";
    {
        // The inner scope closes the stream before the rename, since Windows does not normally
        // rename a file that is still open.
        std::ofstream file(part, std::ios::binary | std::ios::trunc);
        if (!file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())) ||
            !file.flush()) {
            file.close();
            fs::remove(part, error);
            return false;
        }
    }
    fs::rename(part, target, error);
    if (error) {
        fs::remove(part, error);
        return false;
    }
    path = target.string();
    return true;
}

void pruneReplays(const std::string& folder, size_t kept) {
    std::error_code error;
    std::vector<fs::path> others;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // "-row.qzr" also ends in ".qzr", so the second test is what spares the rows.
        if (entry->is_regular_file(error) && endsWith(name, ENDING) && !endsWith(name, ROW_ENDING))
            others.push_back(entry->path());
    }
    if (others.size() <= kept) return;
    std::sort(others.begin(), others.end());
    // With 23 others and 20 kept, i takes 0, 1 and 2: the three oldest go.
    for (size_t i = 0; i + kept < others.size(); ++i) fs::remove(others[i], error);
}
