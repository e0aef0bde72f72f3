#include "board/Http.h"

#include "board/Gatekeeper.h"
#include "board/Submission.h"

#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <thread>

namespace {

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
// An answer must be taken within this, or the connection is closed.
constexpr auto ANSWER_DEADLINE = std::chrono::seconds(60);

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
    if (!answer.etag.empty()) response.set_header("ETag", answer.etag);
    if (!answer.body.empty()) response.set_content(answer.body, answer.contentType.c_str());
}

// One buffered request to the library, and its answer out to the socket within the answer's deadline.
class BufferedRequest final : public httplib::Stream {
public:
    BufferedRequest(const Connection& c, SteadyClock::time_point d) : connection(c), deadline(d) {}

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
    const SteadyClock::time_point deadline;
    size_t taken = 0;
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
        BufferedRequest request(*connection, SteadyClock::now() + ANSWER_DEADLINE);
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
        reply(response, board.table(request.get_param_value("limit"), request.get_param_value("offset"),
                                    request.get_param_value("period"), request.get_header_value("If-None-Match")));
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
