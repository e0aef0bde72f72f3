/*
 * Runs one throwaway PostgreSQL server for the whole test program. The first call of shared()
 * looks for initdb, builds a cluster in a temporary folder and starts it on a free loopback port;
 * later calls return that same server, or the same null. freshDatabase() then adds a database per
 * call and returns its URL. The destructor stops the server before it removes the folder holding
 * its data.
 */
#include "tests/board/support/TestPostgres.h"

#include "board/PostgresDatabase.h"
#include "tests/support/TestAssets.h"

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

constexpr char DEFAULT_BIN[] = "/usr/lib/postgresql/15/bin";

// Binding to port 0 lets the kernel pick an unused port, which getsockname() reads back. The
// socket is closed so that the server can bind the port itself; 0 means that a call failed.
int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

std::string url(int port, const std::string& database) {
    return "postgresql://postgres@127.0.0.1:" + std::to_string(port) + "/" + database + "?connect_timeout=5";
}

}  // namespace

TestPostgres* TestPostgres::shared() {
    static std::unique_ptr<TestPostgres> server = []() -> std::unique_ptr<TestPostgres> {
        const char* configured = std::getenv("QUARZO_PG_BIN");
        const std::string bin = configured ? configured : DEFAULT_BIN;
        if (!std::filesystem::exists(bin + "/initdb")) return nullptr;
        std::unique_ptr<TestPostgres> made(new TestPostgres(bin, makeTempDir("quarzo-board-pg")));
        return made->started ? std::move(made) : nullptr;
    }();
    return server.get();
}

TestPostgres::TestPostgres(const std::string& bin, const std::string& dir) : bin(bin), dir(dir) {
    // PostgreSQL's programs refuse to run as root, so the folder goes to the postgres user and
    // commands run as that user. Returning early leaves started false, and shared() then gives
    // null.
    if (geteuid() == 0) {
        const passwd* user = getpwnam("postgres");
        if (!user || chown(dir.c_str(), user->pw_uid, user->pw_gid) != 0) return;
        asUser = "runuser -u postgres -- ";
    }
    port = freePort();
    // With -w, pg_ctl returns only once the server is up, so started also means ready for
    // connections. A failed initdb skips the start.
    started = run("initdb", "-D " + dir + "/data -A trust -U postgres --no-sync") &&
              run("pg_ctl", "-D " + dir + "/data -l " + dir + "/log -w -o '-p " + std::to_string(port) +
                                " -c listen_addresses=127.0.0.1 -c unix_socket_directories= -c fsync=off' start");
}

TestPostgres::~TestPostgres() {
    // An immediate stop skips the closing checkpoint, which data about to be deleted does not
    // need.
    if (started) run("pg_ctl", "-D " + dir + "/data -m immediate -w stop");
    std::filesystem::remove_all(dir);
}

bool TestPostgres::run(const std::string& program, const std::string& arguments) const {
    const std::string command = asUser + bin + "/" + program + " " + arguments + " >>" + dir + "/setup.log 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string TestPostgres::freshDatabase() {
    const std::string name = "fresh" + std::to_string(++databases);
    // CREATE DATABASE needs a connection to an existing database, hence postgres. The counter
    // keeps names apart: fresh1, fresh2.
    PostgresDatabase(url(port, "postgres")).script("CREATE DATABASE " + name);
    return url(port, name);
}
