/*
 * Turns the command line into an Options value, prints the usage text and loads the ticket signing
 * key. parseOptions takes the command word first, then walks the remaining arguments once, storing
 * each accepted value in the caller's Options and returning at the first problem. By then the
 * fields set earlier keep their new values, so the result is usable only after a true return.
 * readKey needs the key file path that parseOptions stored, so it comes after it. Failed parsing
 * prints its own reason, while readKey hands its reason back to the caller.
 */
#include "board/Options.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace {

// Counted after trailing line ends are removed. The usage text and readKey's error message both
// spell out 32, so they change together with it.
constexpr size_t MIN_KEY_BYTES = 32;

// Accepts a decimal number only when it fills the whole text and lies within both bounds, ends
// included. value is overwritten even on failure, so callers use it only after true.
bool readInteger(const std::string& text, long long low, long long high, long long& value) {
    char* end = nullptr;
    // strtoll leaves errno alone on success, so an older error would otherwise make a good number
    // look out of range.
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    // For "12x" end stops at the x and the text is refused. Empty text needs its own test, because
    // end then points at the terminator as it does after a full parse.
    return !text.empty() && *end == 0 && errno == 0 && value >= low && value <= high;
}

// The result is always false, so a caller can report and leave in one statement.
bool fail(const std::string& reason) {
    std::fprintf(stderr, "quarzo-board: %s (see --help)\n", reason.c_str());
    return false;
}

// T,P,S[,H]: without H, a client holds a third of a minute's tickets at once, as by default.
bool readLimits(const std::string& text, RateLimits& limits) {
    std::vector<long long> values;
    std::stringstream parts(text);
    std::string part;
    long long value = 0;
    while (std::getline(parts, part, ',')) {
        // The size test stops a fifth part before it is stored. An empty part, as in "30,,20",
        // fails in readInteger.
        if (values.size() == 4 || !readInteger(part, 1, 1000000, value)) return false;
        values.push_back(value);
    }
    if (values.size() < 3) return false;
    // The division rounds up, so 30 tickets give (30 + 2) / 3 = 10, and 1 ticket still gives 1
    // rather than 0.
    const long long held = values.size() == 4 ? values[3] : (values[0] + 2) / 3;
    // limits is assigned only here, so a refused text leaves it as it was. The upper bound of
    // 1000000 keeps the casts to int exact.
    limits = {static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
              static_cast<int>(held)};
    return true;
}

}  // namespace

void printUsage() {
    // The text is printf's format string, so a percent sign added to it must be doubled. The
    // defaults it quotes are set elsewhere and have to be kept in step by hand.
    std::printf(
        "quarzo-board: the world table's server. It hands out run tickets, plays back every\n"
        "submitted replay in a worker process and keeps the rows it could confirm.\n"
        "\n"
        "  quarzo-board --database URL --key-file FILE --pictures DIR [options]   serve\n"
        "  quarzo-board rows --database URL [--from PLACE] [--period today|week|all]\n"
        "                                              list 100 rows from a place on (default 1, all\n"
        "                                              time), hidden ones among them, with their ids\n"
        "  quarzo-board hide ROW --database URL        take a row off the table\n"
        "  quarzo-board verify --database URL --pictures DIR\n"
        "                                              play every stored replay again; exit 1\n"
        "                                              if any no longer matches its row\n"
        "\n"
        "  --listen ADDRESS:PORT  where to serve (default 127.0.0.1:8640)\n"
        "  --database URL         sqlite:PATH or postgresql://USER@HOST:PORT/NAME?...\n"
        "  --page DIR             the web build's dist folder, served at / (optional)\n"
        "  --key-file FILE        the key that signs tickets (at least 32 bytes); without it\n"
        "                         the key is read from the environment's QUARZO_BOARD_KEY.\n"
        "                         Every instance sharing a database needs the same key.\n"
        "  --pictures DIR         a folder holding the game's gfx/ (the native build's dist)\n"
        "  --ticket-hours N       how long a ticket lasts (default 6, at most 48)\n"
        "  --workers N            playbacks at once (default: one per core the board may run\n"
        "                         on; where it may run on more than two, one core fewer, that\n"
        "                         core kept for answering requests)\n"
        "  --queue N              submissions that may wait for playback before 503 (default 8 per worker)\n"
        "  --rate-limits T,P,S[,H]  tickets, progress reports and submissions one client address\n"
        "                         may make in a minute, and tickets it may hold within a\n"
        "                         ticket's 120 s start window (default 30,240,20,10; H is\n"
        "                         a third of T when left out)\n"
        "  --hidden-allowance S   seconds a game may spend hidden or paused in all (default 180)\n"
        "  --trust-proxy          take the client's address from X-Forwarded-For (last entry):\n"
        "                         only behind a reverse proxy that sets it\n"
        "  --no-time-check        TESTS ONLY: accept games without checking that they were\n"
        "                         played at the game's speed (logged at start and on every\n"
        "                         submission)\n"
        "  --help                 this text\n");
}

bool parseOptions(int argc, char** argv, Options& options) {
    int i = 1;
    // A command counts only as the first argument. Without one, the command stays at its initial
    // serve.
    if (i < argc && (std::string(argv[i]) == "hide" || std::string(argv[i]) == "rows" ||
                     std::string(argv[i]) == "verify" || std::string(argv[i]) == "worker"))
        options.command = argv[i++];
    if (options.command == "hide") {
        long long row = 0;
        // The row number must directly follow hide, ahead of the options.
        if (i >= argc || !readInteger(argv[i], 1, 999999999999, row)) return fail("hide needs a row number");
        options.hideRow = row;
        ++i;
    }
    for (; i < argc; ++i) {
        const std::string option = argv[i];
        // Returns at once, so help works without the options required at the end.
        if (option == "--help") {
            options.command = "help";
            return true;
        }
        // Options without a value are handled before the next argument is consumed as one.
        if (option == "--no-time-check") {
            options.timeCheck = false;
            continue;
        }
        if (option == "--trust-proxy") {
            options.trustProxy = true;
            continue;
        }
        if (i + 1 >= argc) return fail(option + " needs a value, or is not an option");
        // Whatever follows is taken as the value, even another option: "--database --page" sets
        // the database to "--page".
        const std::string value = argv[++i];
        long long number = 0;
        if (option == "--listen") {
            options.listen = value;
        } else if (option == "--database") {
            options.database = value;
        } else if (option == "--page") {
            options.page = value;
        } else if (option == "--key-file") {
            options.keyFile = value;
        } else if (option == "--pictures") {
            // From here on the checks sit in the conditions, so a value out of range, or an option
            // given to the wrong command, falls through to the final refusal. The empty branches
            // have already stored their value through the reader called in the condition.
            options.pictures = value;
        } else if (option == "--from" && options.command == "rows" && readInteger(value, 1, 999999999999, number)) {
            options.fromPlace = number;
        } else if (option == "--period" && options.command == "rows" && readPeriod(value, options.period)) {
        } else if (option == "--ticket-hours" && readInteger(value, 1, 48, number)) {
            options.ticketHours = static_cast<int>(number);
        } else if (option == "--workers" && readInteger(value, 1, 256, number)) {
            // Zero is refused here, so a field still at 0 means the option was not given.
            options.workers = static_cast<unsigned>(number);
        } else if (option == "--queue" && readInteger(value, 1, 100000, number)) {
            options.queue = static_cast<size_t>(number);
        } else if (option == "--hidden-allowance" && readInteger(value, 0, 86400, number)) {
            options.pace.hiddenAllowance = static_cast<double>(number);
        } else if (option == "--rate-limits" && readLimits(value, options.limits)) {
        } else {
            return fail("cannot use " + option + " " + value);
        }
    }
    // These checks wait until every option is read, since options come in any order. worker needs
    // pictures but no database; hide and rows need a database but no pictures.
    if (options.command != "worker" && options.database.empty()) return fail("--database is needed");
    if ((options.command == "serve" || options.command == "verify" || options.command == "worker") &&
        options.pictures.empty())
        return fail("--pictures is needed");
    return true;
}

bool readKey(const Options& options, std::string& key, std::string& error) {
    if (!options.keyFile.empty()) {
        std::ifstream file(options.keyFile, std::ios::binary);
        // The comma operator sets error and then returns false. A named file that cannot be opened
        // ends the search; the environment is not tried instead.
        if (!file) return error = "cannot read the key file " + options.keyFile, false;
        std::stringstream bytes;
        bytes << file.rdbuf();
        key = bytes.str();
        struct stat info {};
        // Mode 0644 brings the warning and 0640 does not; either way the key is used.
        if (stat(options.keyFile.c_str(), &info) == 0 && (info.st_mode & S_IROTH))
            std::fprintf(stderr, "quarzo-board: warning: the key file can be read by every user\n");
    } else if (const char* environment = std::getenv("QUARZO_BOARD_KEY")) {
        // A variable that is set but empty also lands here, and is refused for its length below.
        key = environment;
    } else {
        return error = "no key: give --key-file or set QUARZO_BOARD_KEY", false;
    }
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
    // A 32-byte key saved with a final newline has 33 bytes, is trimmed to 32 and passes.
    if (key.size() < MIN_KEY_BYTES) return error = "the key is shorter than 32 bytes", false;
    return true;
}
