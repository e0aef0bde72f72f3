#pragma once

// Reads every connection's requests on one thread, without blocking, each
// within its deadline, and hands each whole request on: a handling thread
// takes only a request that has arrived whole, so slow clients hold none.
// Refusals it makes itself: a head too large, a body too large or of unknown
// length, a request too slow, no room. At most 512 connections and 64 MB of
// bodies are held at once.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using SteadyClock = std::chrono::steady_clock;

// A connection waits this long for the first byte of its next request.
constexpr auto IDLE_LIMIT = std::chrono::seconds(5);

struct Connection {
    explicit Connection(int socket);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const int socket;
    std::string peer;
    int peerPort = -1;
    std::string in;           // read and not yet handled
    size_t requestBytes = 0;  // the first request's head and body, once its head is read
    size_t reserved = 0;      // of the body budget
    bool started = false;     // the first request's first byte is in
    bool draining = false;    // refused: what comes is dropped until it closes
    SteadyClock::time_point deadline;
    size_t served = 0;
};

// Milliseconds left until the deadline, 0 past it.
int millisecondsUntil(SteadyClock::time_point deadline);

class Gatekeeper {
public:
    using HandOver = std::function<void(std::unique_ptr<Connection>)>;

    explicit Gatekeeper(HandOver handOver);
    ~Gatekeeper();
    Gatekeeper(const Gatekeeper&) = delete;
    Gatekeeper& operator=(const Gatekeeper&) = delete;

    // A connection just accepted (any thread).
    void admit(int socket);
    // A connection whose request was answered, for its next one (any thread).
    void giveBack(std::unique_ptr<Connection> connection);
    // A connection closed by whoever handled its request.
    void forget(std::unique_ptr<Connection> connection);
    // Closes every connection not being handled; those handled close as they come back.
    void stop();

private:
    void arrive(std::unique_ptr<Connection> connection);
    void signal();
    void run();
    bool takeArrivals();
    void readFrom(int socket);
    bool advance(int socket);
    bool refuse(int socket, int status, const char* reason, int retryAfter = 0);
    void expire();
    void close(int socket);
    bool reserveBody(Connection& connection, size_t bytes);
    void releaseBody(Connection& connection);

    const HandOver handOver;
    const int poller;
    int wake = -1;
    std::thread thread;
    std::mutex mutex;
    bool stopping = false;
    std::vector<std::unique_ptr<Connection>> arriving;
    std::map<int, std::unique_ptr<Connection>> watched;  // the gatekeeper's thread only
    std::vector<char> chunk;
    std::atomic<size_t> open{0};
    std::atomic<size_t> bodyBytes{0};  // reserved by bodies being read and handled
};
