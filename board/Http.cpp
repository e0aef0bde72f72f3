#include "board/Http.h"

#include "board/Submission.h"

#include <fcntl.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Submissions wait for their playback on a handling thread: enough for a busy
// table and a full queue. A thread is given a request only once the whole of
// it has arrived, so slow clients hold none.
constexpr size_t HANDLING_THREADS = 64;
// The library's own threads only pass each new connection on.
constexpr size_t ACCEPTING_THREADS = 2;
// A proxy keeps its connections to the board open: reusing them spares a
// connection's set-up per request.
constexpr size_t REQUESTS_A_CONNECTION = 1000;
// The library listens with a queue of 5: a burst of new connections (a proxy
// opening its pool, many players at once) overflowed it, and each one dropped
// waited a second to try again. Listening again sets a longer queue.
constexpr int LISTEN_QUEUE = 511;

// A request's head and body must all arrive within this of its first byte:
// a megabyte in 20 s is a slow phone's upload.
constexpr auto REQUEST_DEADLINE = std::chrono::seconds(20);
// A connection waits this long for the first byte of its next request.
constexpr auto IDLE_LIMIT = std::chrono::seconds(5);
// An answer must be taken within this, or the connection is closed.
constexpr auto ANSWER_DEADLINE = std::chrono::seconds(60);
// After a refusal the rest of what the client sends is read and dropped for
// this long, so that closing does not reset the connection before it has the answer.
constexpr auto DRAIN_TIME = std::chrono::seconds(2);
constexpr auto DEADLINE_TICK = std::chrono::milliseconds(250);
constexpr size_t MAX_HEAD_BYTES = 16 * 1024;
// Open connections, and bytes of bodies being read, at once: together they
// bound what clients can make the board hold.
constexpr size_t MAX_CONNECTIONS = 512;
constexpr size_t BODY_BUDGET = 64u << 20;
constexpr size_t READ_CHUNK = 64 * 1024;
// Chunks read from one connection before the others get their turn.
constexpr int CHUNKS_A_TURN = 16;
constexpr int BUSY_RETRY_SECONDS = 5;

std::string clientAddress(const httplib::Request& request, bool trustProxy) {
    if (trustProxy && request.has_header("X-Forwarded-For")) {
        const std::string chain = request.get_header_value("X-Forwarded-For");
        const size_t comma = chain.rfind(',');
        std::string last = comma == std::string::npos ? chain : chain.substr(comma + 1);
        last.erase(0, last.find_first_not_of(' '));
        if (!last.empty()) return last;
    }
    return request.remote_addr;
}

void reply(httplib::Response& response, const Answer& answer) {
    response.status = answer.status;
    if (answer.retryAfter > 0) response.set_header("Retry-After", std::to_string(answer.retryAfter));
    response.set_header("Cache-Control", "no-store");
    if (!answer.body.empty()) response.set_content(answer.body, answer.contentType.c_str());
}

// --- a request's head, read before any thread handles it -------------------

struct Head {
    enum class State { partial, whole, refused } state = State::partial;
    size_t headBytes = 0;  // up to and with the empty line
    size_t bodyBytes = 0;
    // The Expect: 100-continue line, answered here and so taken out of the head.
    size_t expectAt = 0;
    size_t expectBytes = 0;
    int status = 0;  // of a refusal
    const char* reason = nullptr;
};

bool sameName(const std::string& text, size_t at, size_t length, const char* name) {
    if (length != std::strlen(name)) return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != name[i]) return false;
    return true;
}

// A header's value without the blanks around it.
std::string valueOf(const std::string& text, size_t from, size_t to) {
    while (from < to && (text[from] == ' ' || text[from] == '\t')) ++from;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) --to;
    return text.substr(from, to - from);
}

Head refusedHead(int status, const char* reason) {
    Head head;
    head.state = Head::State::refused;
    head.status = status;
    head.reason = reason;
    return head;
}

// The body's length from Content-Length; only what fits the board's limit is taken.
bool bodyLength(const std::string& value, size_t& length) {
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return false;
    if (value.size() > 9) {
        length = MAX_SUBMISSION_BYTES + 1;
        return true;
    }
    length = 0;
    for (const char c : value) length = length * 10 + static_cast<size_t>(c - '0');
    return true;
}

// Lines end in CRLF or LF alone; the head ends at the first empty one.
Head readHead(const std::string& in) {
    Head head;
    bool lengthSeen = false;
    for (size_t at = 0, line = 0;; ++line) {
        const size_t newline = in.find('\n', at);
        if (newline == std::string::npos || newline >= MAX_HEAD_BYTES)
            return in.size() >= MAX_HEAD_BYTES ? refusedHead(431, "request header too large") : head;
        const size_t end = newline > at && in[newline - 1] == '\r' ? newline - 1 : newline;
        if (end == at && line > 0) {
            head.state = Head::State::whole;
            head.headBytes = newline + 1;
            return head;
        }
        const size_t colon = in.find(':', at);
        if (line > 0 && colon < end) {
            const std::string value = valueOf(in, colon + 1, end);
            if (sameName(in, at, colon - at, "transfer-encoding"))
                // Its length is known only once it is read: a body must say its length first.
                return refusedHead(413, "request body too large");
            if (sameName(in, at, colon - at, "content-length")) {
                size_t length = 0;
                if (!bodyLength(value, length) || (lengthSeen && length != head.bodyBytes))
                    return refusedHead(400, "refused");
                if (length > MAX_SUBMISSION_BYTES) return refusedHead(413, "request body too large");
                head.bodyBytes = length;
                lengthSeen = true;
            }
            if (sameName(in, at, colon - at, "expect")) {
                head.expectAt = at;
                head.expectBytes = newline + 1 - at;
            }
        }
        at = newline + 1;
    }
}

const char* statusText(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 408: return "Request Timeout";
        case 413: return "Payload Too Large";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        default: return "Error";
    }
}

std::string refusalText(int status, const char* reason, int retryAfter = 0) {
    const Answer answer = Board::refusal(status, reason, retryAfter);
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + statusText(status) +
                       "\r\nContent-Type: " + answer.contentType +
                       "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                       "\r\nCache-Control: no-store\r\nConnection: close\r\n";
    if (retryAfter > 0) text += "Retry-After: " + std::to_string(retryAfter) + "\r\n";
    return text + "\r\n" + answer.body;
}

// --- connections ------------------------------------------------------------

struct Connection {
    explicit Connection(int s) : socket(s) {}
    ~Connection() { ::close(socket); }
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
    Clock::time_point deadline;
    size_t served = 0;
};

void describePeer(Connection& connection) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    char host[NI_MAXHOST] = "";
    char port[NI_MAXSERV] = "";
    if (getpeername(connection.socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, port, sizeof port,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return;
    connection.peer = host;
    connection.peerPort = std::atoi(port);
}

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// One buffered request to the library, and its answer out to the socket within the answer's deadline.
class BufferedRequest final : public httplib::Stream {
public:
    BufferedRequest(const Connection& c, Clock::time_point d) : connection(c), deadline(d) {}

    bool is_readable() const override { return taken < connection.requestBytes; }
    bool is_writable() const override { return waitWritable(); }

    ssize_t read(char* to, size_t size) override {
        const size_t count = std::min(size, connection.requestBytes - taken);
        std::memcpy(to, connection.in.data() + taken, count);
        taken += count;
        return static_cast<ssize_t>(count);
    }

    ssize_t write(const char* from, size_t size) override {
        for (size_t sent = 0; sent < size;) {
            if (!waitWritable()) return -1;
            const ssize_t n = ::send(connection.socket, from + sent, size - sent, MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EINTR) return -1;
            if (n > 0) sent += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = connection.peer;
        port = connection.peerPort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip.clear();
        port = -1;
    }
    socket_t socket() const override { return connection.socket; }

private:
    bool waitWritable() const {
        pollfd out{connection.socket, POLLOUT, 0};
        return ::poll(&out, 1, millisecondsUntil(deadline)) == 1 && (out.revents & POLLOUT);
    }

    const Connection& connection;
    const Clock::time_point deadline;
    size_t taken = 0;
};

// Reads every connection's requests on one thread, without blocking, each
// within its deadline, and hands each whole request on. Refusals it makes
// itself: a head too large, a body too large or of unknown length, a request
// too slow, no room.
class Gatekeeper {
public:
    using HandOver = std::function<void(std::unique_ptr<Connection>)>;

    explicit Gatekeeper(HandOver h) : handOver(std::move(h)), poller(epoll_create1(EPOLL_CLOEXEC)) {
        wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epoll_event event{EPOLLIN, {}};
        event.data.fd = wake;
        epoll_ctl(poller, EPOLL_CTL_ADD, wake, &event);
        thread = std::thread([this] { run(); });
    }
    ~Gatekeeper() {
        stop();
        ::close(wake);
        ::close(poller);
    }
    Gatekeeper(const Gatekeeper&) = delete;
    Gatekeeper& operator=(const Gatekeeper&) = delete;

    // A connection just accepted (any thread).
    void admit(int socket) {
        auto connection = std::make_unique<Connection>(socket);
        if (++open > MAX_CONNECTIONS) {
            const std::string busy = refusalText(503, "the board is busy; try again later", BUSY_RETRY_SECONDS);
            ::send(socket, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            --open;
            return;
        }
        fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_NONBLOCK);
        const int on = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        describePeer(*connection);
        connection->deadline = Clock::now() + IDLE_LIMIT;
        arrive(std::move(connection));
    }

    // A connection whose request was answered, for its next one (any thread).
    void giveBack(std::unique_ptr<Connection> connection) {
        releaseBody(*connection);
        connection->in.erase(0, connection->requestBytes);
        connection->requestBytes = 0;
        connection->started = !connection->in.empty();
        connection->deadline = Clock::now() + (connection->started ? REQUEST_DEADLINE : IDLE_LIMIT);
        arrive(std::move(connection));
    }

    // A connection closed by whoever handled its request.
    void forget(std::unique_ptr<Connection> connection) {
        releaseBody(*connection);
        connection.reset();
        --open;
    }

    // Closes every connection not being handled; those handled close as they come back.
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) return;
            stopping = true;
        }
        signal();
        thread.join();
    }

private:
    void arrive(std::unique_ptr<Connection> connection) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) {
                forget(std::move(connection));
                return;
            }
            arriving.push_back(std::move(connection));
        }
        signal();
    }

    void signal() {
        const uint64_t one = 1;
        if (::write(wake, &one, sizeof one) < 0) {
            // already signalled: the counter is full
        }
    }

    void run() {
        epoll_event events[64];
        for (;;) {
            const int ready = epoll_wait(poller, events, 64, static_cast<int>(DEADLINE_TICK.count()));
            for (int i = 0; i < ready; ++i) {
                if (events[i].data.fd == wake) continue;
                auto found = watched.find(events[i].data.fd);
                if (found != watched.end()) readFrom(found->first);
            }
            if (!takeArrivals()) break;
            expire();
        }
        for (auto& each : watched) forget(std::move(each.second));
        watched.clear();
    }

    // False once stopping.
    bool takeArrivals() {
        uint64_t count = 0;
        if (::read(wake, &count, sizeof count) < 0) {
            // nothing signalled
        }
        std::vector<std::unique_ptr<Connection>> taken;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) {
                for (auto& each : arriving) forget(std::move(each));
                arriving.clear();
                return false;
            }
            taken.swap(arriving);
        }
        for (auto& connection : taken) {
            const int socket = connection->socket;
            epoll_event event{EPOLLIN | EPOLLRDHUP, {}};
            event.data.fd = socket;
            epoll_ctl(poller, EPOLL_CTL_ADD, socket, &event);
            watched[socket] = std::move(connection);
            advance(socket);
        }
        return true;
    }

    void readFrom(int socket) {
        Connection& connection = *watched[socket];
        for (int turn = 0; turn < CHUNKS_A_TURN; ++turn) {
            // A whole request leaves at once, so this is never 0: the head's limit, or the request and a next head.
            const size_t limit = connection.requestBytes + MAX_HEAD_BYTES;
            const size_t room = limit - std::min(connection.in.size(), limit);
            const size_t wanted = connection.draining ? READ_CHUNK : std::min(READ_CHUNK, room);
            if (wanted == 0) return;
            const ssize_t n = ::recv(socket, chunk.data(), wanted, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
            if (n <= 0) return close(socket);
            if (connection.draining) continue;
            if (!connection.started) {
                connection.started = true;
                connection.deadline = Clock::now() + REQUEST_DEADLINE;
            }
            connection.in.append(chunk.data(), static_cast<size_t>(n));
            if (!advance(socket)) return;
        }
    }

    // Reads the head once it is in and hands the request over once it is
    // whole; false when the connection left the watch.
    bool advance(int socket) {
        Connection& connection = *watched[socket];
        if (connection.draining) return true;
        if (connection.requestBytes == 0) {
            if (connection.in.empty()) return true;
            const Head head = readHead(connection.in);
            if (head.state == Head::State::partial) return true;
            if (head.state == Head::State::refused) return refuse(socket, head.status, head.reason);
            if (!reserveBody(connection, head.bodyBytes))
                return refuse(socket, 503, "the board is busy; try again later", BUSY_RETRY_SECONDS);
            size_t headBytes = head.headBytes;
            if (head.expectBytes) {
                connection.in.erase(head.expectAt, head.expectBytes);
                headBytes -= head.expectBytes;
                static const char CONTINUE[] = "HTTP/1.1 100 Continue\r\n\r\n";
                if (connection.in.size() < headBytes + head.bodyBytes)
                    ::send(socket, CONTINUE, sizeof CONTINUE - 1, MSG_NOSIGNAL);
            }
            connection.requestBytes = headBytes + head.bodyBytes;
        }
        if (connection.in.size() < connection.requestBytes) return true;
        epoll_ctl(poller, EPOLL_CTL_DEL, socket, nullptr);
        auto whole = std::move(watched[socket]);
        watched.erase(socket);
        handOver(std::move(whole));
        return false;
    }

    // The answer, then the rest of the request dropped until the client closes or the drain time ends.
    bool refuse(int socket, int status, const char* reason, int retryAfter = 0) {
        Connection& connection = *watched[socket];
        const std::string answer = refusalText(status, reason, retryAfter);
        ::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::shutdown(socket, SHUT_WR);
        releaseBody(connection);
        connection.in.clear();
        connection.draining = true;
        connection.deadline = Clock::now() + DRAIN_TIME;
        return true;
    }

    void expire() {
        const auto now = Clock::now();
        std::vector<int> late;
        for (const auto& each : watched)
            if (each.second->deadline <= now) late.push_back(each.first);
        for (const int socket : late) {
            Connection& connection = *watched[socket];
            if (connection.started && !connection.draining)
                refuse(socket, 408, "the request came too slowly");
            else
                close(socket);
        }
    }

    void close(int socket) {
        epoll_ctl(poller, EPOLL_CTL_DEL, socket, nullptr);
        auto connection = std::move(watched[socket]);
        watched.erase(socket);
        forget(std::move(connection));
    }

    bool reserveBody(Connection& connection, size_t bytes) {
        if (bodyBytes.load() + bytes > BODY_BUDGET) return false;
        bodyBytes += bytes;
        connection.reserved = bytes;
        return true;
    }

    void releaseBody(Connection& connection) {
        bodyBytes -= connection.reserved;
        connection.reserved = 0;
    }

    const HandOver handOver;
    const int poller;
    int wake = -1;
    std::thread thread;
    std::mutex mutex;
    bool stopping = false;
    std::vector<std::unique_ptr<Connection>> arriving;
    std::map<int, std::unique_ptr<Connection>> watched;  // the gatekeeper's thread only
    std::vector<char> chunk = std::vector<char>(READ_CHUNK);
    std::atomic<size_t> open{0};
    std::atomic<size_t> bodyBytes{0};  // reserved by bodies being read and handled
};

// The library parses and routes; every request reaches it whole, from the gatekeeper.
class BoardServer final : public httplib::Server {
public:
    BoardServer() {
        new_task_queue = [] { return new httplib::ThreadPool(ACCEPTING_THREADS); };
        // What the answers' Keep-Alive header says: the gatekeeper keeps to it.
        set_keep_alive_max_count(REQUESTS_A_CONNECTION);
        set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(IDLE_LIMIT).count());
    }
    ~BoardServer() override { finish(); }
    BoardServer(const BoardServer&) = delete;
    BoardServer& operator=(const BoardServer&) = delete;

    // Closes the connections waiting for requests; the requests being handled finish.
    void finish() {
        if (finished) return;
        finished = true;
        gatekeeper.stop();
        handling.shutdown();
    }

private:
    bool process_and_close_socket(socket_t socket) override {
        gatekeeper.admit(socket);
        return true;
    }

    void handleLater(std::unique_ptr<Connection> connection) {
        // The pool's jobs are copied, so the connection travels bare; the pool runs every job it took.
        Connection* taken = connection.release();
        handling.enqueue([this, taken] { handle(std::unique_ptr<Connection>(taken)); });
    }

    void handle(std::unique_ptr<Connection> connection) {
        BufferedRequest request(*connection, Clock::now() + ANSWER_DEADLINE);
        const bool last = ++connection->served >= REQUESTS_A_CONNECTION || !is_running();
        bool closed = false;
        bool answered = false;
        // The handlers' faults are answered by the exception handler; one
        // thrown outside them closes its connection, never the board.
        try {
            answered = process_request(request, last, closed, [&](httplib::Request& r) {
                r.remote_addr = connection->peer;
                r.remote_port = connection->peerPort;
            });
        } catch (const std::exception& error) {
            std::fprintf(stderr, "quarzo-board: a request failed: %s\n", error.what());
        }
        if (answered && !closed && !last)
            gatekeeper.giveBack(std::move(connection));
        else
            gatekeeper.forget(std::move(connection));
    }

    httplib::ThreadPool handling{HANDLING_THREADS};
    Gatekeeper gatekeeper{[this](std::unique_ptr<Connection> c) { handleLater(std::move(c)); }};
    bool finished = false;
};

sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return signals;
}

// SIGTERM and SIGINT stop the server from a thread of its own.
void stopOnSignal(httplib::Server& server) {
    const sigset_t signals = stopSignals();
    std::thread([&server, signals] {
        int signal = 0;
        sigwait(&signals, &signal);
        std::fprintf(stderr, "quarzo-board: stopping: requests in flight finish\n");
        server.stop();
    }).detach();
}

}  // namespace

void blockStopSignals() {
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool serveHttp(Board& board, const HttpSettings& settings) {
    BoardServer server;
    server.set_payload_max_length(MAX_SUBMISSION_BYTES);
    const bool trust = settings.trustProxy;

    server.Post("/api/tickets", [&](const httplib::Request& request, httplib::Response& response) {
        reply(response, board.issueTicket(clientAddress(request, trust)));
    });
    server.Post("/api/progress", [&](const httplib::Request& request, httplib::Response& response) {
        reply(response, board.progress(request.body, clientAddress(request, trust)));
    });
    server.Post("/api/runs", [&](const httplib::Request& request, httplib::Response& response) {
        reply(response, board.submit(request.body, clientAddress(request, trust)));
    });
    server.Get("/api/table", [&](const httplib::Request& request, httplib::Response& response) {
        reply(response, board.table(request.get_param_value("limit"), request.get_param_value("offset")));
    });
    server.Get("/api/rows", [&](const httplib::Request& request, httplib::Response& response) {
        reply(response, board.rows(request.get_param_value("ids")));
    });
    server.Get(R"(/api/replays/([^/]*))", [&](const httplib::Request& request, httplib::Response& response) {
        reply(response, board.replay(request.matches[1]));
    });
    // The board's own fault: logged, and answered in the API's JSON like every other refusal.
    server.set_exception_handler(
        [](const httplib::Request& request, httplib::Response& response, std::exception_ptr thrown) {
            try {
                std::rethrow_exception(thrown);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "quarzo-board: %s %s failed: %s\n", request.method.c_str(), request.path.c_str(),
                             error.what());
            } catch (...) {
                std::fprintf(stderr, "quarzo-board: %s %s failed\n", request.method.c_str(), request.path.c_str());
            }
            reply(response, Board::refusal(500, "the board failed to answer"));
        });
    // Refusals the library makes itself (an oversized body, an unknown path) get the API's JSON too.
    server.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
        if (!response.body.empty()) return;
        if (response.status == 413)
            reply(response, Board::refusal(413, "request body too large"));
        else if (request.path.rfind("/api/", 0) == 0)
            reply(response, Board::refusal(response.status, response.status == 404 ? "no such resource" : "refused"));
    });
    // The page's own kinds of file, as a static server would give them; the
    // browser asks again before using what it kept.
    server.set_file_extension_and_mimetype_mapping("wasm", "application/wasm");
    server.set_file_extension_and_mimetype_mapping("data", "application/octet-stream");
    server.set_file_extension_and_mimetype_mapping("webmanifest", "application/manifest+json");
    server.set_file_extension_and_mimetype_mapping("qzrp", "application/octet-stream");
    if (!settings.pageDir.empty() && !server.set_mount_point("/", settings.pageDir, {{"Cache-Control", "no-cache"}})) {
        std::fprintf(stderr, "quarzo-board: the page folder %s cannot be served\n", settings.pageDir.c_str());
        return false;
    }
    int listening = -1;
    // Address reuse only, to start again at once after a stop: the library's
    // port sharing would let a second board on the same port take turns
    // answering with the first.
    server.set_socket_options([&listening](socket_t socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = socket;
    });
    errno = 0;
    if (!server.bind_to_port(settings.host.c_str(), settings.port) || ::listen(listening, LISTEN_QUEUE) != 0) {
        const bool held = errno == EADDRINUSE;
        std::fprintf(stderr, "quarzo-board: cannot listen on %s:%d%s\n", settings.host.c_str(), settings.port,
                     held ? ": another program holds the port" : "");
        return false;
    }
    stopOnSignal(server);
    std::fprintf(stderr, "quarzo-board: listening on %s:%d\n", settings.host.c_str(), settings.port);
    const bool served = server.listen_after_bind();
    server.finish();
    return served;
}
