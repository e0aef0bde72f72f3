// quarzo-board: serve the world table, list its rows, hide one, verify every stored
// replay, or (started by the board itself) play one replay back.

#include "board/Board.h"
#include "board/Http.h"
#include "board/Options.h"
#include "board/RowsListing.h"
#include "board/Storage.h"
#include "board/Verifier.h"
#include "board/Worker.h"
#include "replay/PackedFile.h"
#include "replay/PicturesHash.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

// Reads the kernel's link to the running executable, so the path does not depend on argv[0] or
// PATH. If the link cannot be read, read_symlink throws and main's catch ends the run with 1.
std::string ownProgram() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Splits at the last colon, because an IPv6 address has colons of its own: "[::1]:8080" gives host
// "::1" and port 8080. A false return can leave http partly filled, so the caller must not go on
// with it.
bool splitListen(const std::string& listen, HttpSettings& http) {
    const size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    http.host = listen.substr(0, colon);
    if (http.host.size() > 2 && http.host.front() == '[' && http.host.back() == ']')
        http.host = http.host.substr(1, http.host.size() - 2);
    char* end = nullptr;
    const long port = std::strtol(listen.c_str() + colon + 1, &end, 10);
    http.port = static_cast<int>(port);
    // The end pointer must reach the terminator, so "80x" is refused; an empty port reads as 0 and
    // fails the range test.
    return *end == 0 && port > 0 && port < 65536;
}

VerifierSettings verifierSettings(const Options& options) {
    VerifierSettings settings;
    settings.program = ownProgram();
    // Made absolute here, so the setting no longer depends on the working directory.
    settings.picturesDir = std::filesystem::absolute(options.pictures).string();
    settings.threads = options.workers;
    settings.queueLimit = options.queue;
    return settings;
}

int serve(const Options& options) {
    // Comes before the verifier and the server are set up, since a new thread inherits the signal
    // mask of the thread that creates it.
    blockStopSignals();
    HttpSettings http;
    if (!splitListen(options.listen, http)) {
        std::fprintf(stderr, "quarzo-board: --listen takes ADDRESS:PORT\n");
        return 2;
    }
    http.pageDir = options.page;
    http.trustProxy = options.trustProxy;
    BoardSettings settings;
    std::string error;
    if (!readKey(options, settings.key, error)) {
        std::fprintf(stderr, "quarzo-board: %s\n", error.c_str());
        return 2;
    }
    settings.picturesHash = hashPictures(options.pictures);
    // A hash of 0 stands for "no pictures found", so it stops the start-up before the database is
    // opened.
    if (settings.picturesHash == 0) {
        std::fprintf(stderr, "quarzo-board: no pictures in %s/gfx\n", options.pictures.c_str());
        return 2;
    }
    // Widened before multiplying: 600,000 hours make 2,160,000,000 seconds, more than a 32-bit int
    // holds.
    settings.ticketLifetimeSeconds = int64_t{options.ticketHours} * 3600;
    settings.timeCheck = options.timeCheck;
    settings.limits = options.limits;
    settings.pace = options.pace;
    if (!options.timeCheck)
        std::fprintf(stderr,
                     "quarzo-board: *** THE TIME CHECK IS OFF (--no-time-check): games played in slow motion "
                     "are accepted. For tests only. ***\n");
    // The board is handed both the storage and the verifier, so they are declared first;
    // destruction runs in reverse and takes the board down before them.
    Storage storage(openDatabase(options.database));
    Verifier verifier(verifierSettings(options));
    Board board(storage, verifier, settings, databaseClock(storage));
    return serveHttp(board, http) ? 0 : 1;
}

int hide(const Options& options) {
    Storage storage(openDatabase(options.database));
    if (!storage.hide(options.hideRow)) {
        std::fprintf(stderr, "quarzo-board: there is no row %lld\n", static_cast<long long>(options.hideRow));
        return 1;
    }
    std::printf("row %lld is off the table\n", static_cast<long long>(options.hideRow));
    return 0;
}

int rows(const Options& options) {
    Storage storage(openDatabase(options.database));
    // The storage clock counts milliseconds, while the period is reckoned in seconds.
    const int64_t since = periodStart(options.period, storage.clockMs() / 1000);
    std::fputs(listRows(storage.listing(since), options.fromPlace).c_str(), stdout);
    return 0;
}

// Every stored replay played again, on every core: a row whose replay no
// longer gives its score and level (a changed game, damaged data) is named.
int verify(const Options& options) {
    Storage storage(openDatabase(options.database));
    Verifier verifier(verifierSettings(options));
    struct Pending {
        Row row;
        std::future<Verdict> verdict;
    };
    // Replays queued but not yet judged, oldest first, so mismatches are printed in the order the
    // storage hands the rows out.
    std::vector<Pending> pending;
    int checked = 0, differing = 0;
    auto settle = [&](Pending& one) {
        // Blocks until the verdict is there. A future gives its value only once, so each entry may
        // be settled only once.
        const Verdict verdict = one.verdict.get();
        ++checked;
        const PlaybackResult& r = verdict.result;
        if (verdict.kind == Verdict::played && r.matched && r.score == one.row.score && r.level == one.row.level)
            return;
        ++differing;
        // The strings built in these branches live until printf returns, which keeps their c_str()
        // pointers valid for the call.
        std::printf("row %lld (%s): %s\n", static_cast<long long>(one.row.id), one.row.sha256.c_str(),
                    verdict.kind != Verdict::played ? "does not play back"
                    : !r.matched
                        ? ("differs from frame " + std::to_string(r.firstDifference)).c_str()
                        : ("plays to score " + std::to_string(r.score) + ", level " + std::to_string(r.level)).c_str());
    };
    storage.eachReplay([&](const Row& row, const std::vector<uint8_t>& bytes) {
        Replay replay;
        std::string error;
        // A replay that cannot be read is still queued, with 0 frames, so it is counted and judged
        // like the others.
        uint32_t frames = readReplay(bytes.data(), bytes.size(), replay, error) ? replay.header.frames : 0;
        for (;;) {
            if (auto queued = verifier.enqueue(bytes, frames)) {
                pending.push_back({row, std::move(*queued)});
                break;
            }
            // With no place in the queue, waits for the oldest verdict and then offers the same
            // replay again, so none is skipped.
            settle(pending.front());
            pending.erase(pending.begin());
        }
    });
    // Settles what is still waiting after the last row; entries settled earlier were erased, so
    // none is counted twice.
    for (Pending& one : pending) settle(one);
    std::printf("%d replays played again, %d no longer match\n", checked, differing);
    return differing ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) return 2;
    try {
        if (options.command == "help") return printUsage(), 0;
        if (options.command == "worker") return workerMain(options.pictures);
        if (options.command == "hide") return hide(options);
        if (options.command == "rows") return rows(options);
        if (options.command == "verify") return verify(options);
        // Reached by whatever command is not named above, so serving is the default.
        return serve(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quarzo-board: %s\n", error.what());
        return 1;
    }
}
