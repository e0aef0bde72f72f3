#pragma once

// quarzo-board's command line.

#include "board/Pace.h"
#include "board/RateLimits.h"
#include "board/RowsListing.h"

#include <cstdint>
#include <string>

struct Options {
    std::string command = "serve";  // serve, hide, rows, verify, worker
    std::string listen = "127.0.0.1:8640";
    std::string database;
    std::string page;
    std::string keyFile;
    std::string pictures;
    int64_t hideRow = 0;
    int64_t fromPlace = 1;        // rows: the first place listed
    Period period = Period::all;  // rows
    int ticketHours = 6;
    bool timeCheck = true;
    bool trustProxy = false;
    unsigned workers = 0;
    size_t queue = 0;
    RateLimits limits;
    PaceRules pace;
};

void printUsage();
// False, with the reason printed, for a command line the board cannot run.
bool parseOptions(int argc, char** argv, Options& options);
// The key from --key-file, else from QUARZO_BOARD_KEY; false with the reason.
bool readKey(const Options& options, std::string& key, std::string& error);
