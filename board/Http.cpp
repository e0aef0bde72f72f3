#include "board/Http.h"

#include "board/Submission.h"

#include <httplib.h>
#include <sys/socket.h>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

namespace {

// Connections are kept alive by their own thread, and submissions wait for
// their playback on one: enough for a busy table and a full queue.
constexpr size_t HTTP_THREADS = 64;
// A proxy keeps its connections to the board open: reusing them spares a
// connection's set-up per request.
constexpr size_t REQUESTS_A_CONNECTION = 1000;
// The library listens with a queue of 5: a burst of new connections (a proxy
// opening its pool, many players at once) overflowed it, and each one dropped
// waited a second to try again. Listening again sets a longer queue.
constexpr int LISTEN_QUEUE = 511;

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
    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(HTTP_THREADS); };
    server.set_payload_max_length(MAX_SUBMISSION_BYTES);
    server.set_keep_alive_max_count(REQUESTS_A_CONNECTION);
    // An answer goes out whole at once: otherwise its last part waits for the
    // peer's delayed acknowledgement (40 ms) of the headers.
    server.set_tcp_nodelay(true);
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
    server.set_socket_options([&listening](socket_t socket) {
        httplib::default_socket_options(socket);
        listening = socket;
    });
    if (!server.bind_to_port(settings.host.c_str(), settings.port) || ::listen(listening, LISTEN_QUEUE) != 0) {
        std::fprintf(stderr, "quarzo-board: cannot listen on %s:%d\n", settings.host.c_str(), settings.port);
        return false;
    }
    stopOnSignal(server);
    std::fprintf(stderr, "quarzo-board: listening on %s:%d\n", settings.host.c_str(), settings.port);
    return server.listen_after_bind();
}
