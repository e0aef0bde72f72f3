/*
 * Reads requests from many connections on one epoll thread and hands each over once it is whole. A
 * connection has one owner at a time: admit or giveBack puts it in arriving under the mutex, the
 * loop moves it to watched, which belongs to its thread alone, and handOver takes it away. Whoever
 * receives it returns it through giveBack or ends it through forget, which keeps the counts of
 * connections and body bytes right.
 */
#include "board/Gatekeeper.h"

#include "board/RequestHead.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

// A request's head and body must all arrive within this of its first byte:
// a megabyte in 20 s is a slow phone's upload.
constexpr auto REQUEST_DEADLINE = std::chrono::seconds(20);
// After a refusal the rest of what the client sends is read and dropped for
// this long, so that closing does not reset the connection before it has the answer.
constexpr auto DRAIN_TIME = std::chrono::seconds(2);
// The longest sleep in epoll_wait, so a deadline may be noticed about this much late.
constexpr auto DEADLINE_TICK = std::chrono::milliseconds(250);
// Open connections, and bytes of bodies being read, at once: together they
// bound what clients can make the board hold.
constexpr size_t MAX_CONNECTIONS = 512;
constexpr size_t BODY_BUDGET = 64u << 20;
constexpr size_t READ_CHUNK = 64 * 1024;
// Chunks read from one connection before the others get their turn.
constexpr int CHUNKS_A_TURN = 16;
constexpr int BUSY_RETRY_SECONDS = 5;

// On failure the connection's peer is left as it was. The numeric flags spare a DNS lookup, which
// could stall the caller.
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

}  // namespace

Connection::Connection(int s) : socket(s) {}
Connection::~Connection() { ::close(socket); }

int millisecondsUntil(SteadyClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

Gatekeeper::Gatekeeper(HandOver h) : handOver(std::move(h)), poller(epoll_create1(EPOLL_CLOEXEC)), chunk(READ_CHUNK) {
    wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event event{EPOLLIN, {}};
    event.data.fd = wake;
    epoll_ctl(poller, EPOLL_CTL_ADD, wake, &event);
    // Started last, since the loop uses poller, wake and chunk from its first pass. wake is
    // non-blocking because takeArrivals reads it on each pass, signalled or not.
    thread = std::thread([this] { run(); });
}

Gatekeeper::~Gatekeeper() {
    stop();
    ::close(wake);
    ::close(poller);
}

void Gatekeeper::admit(int socket) {
    auto connection = std::make_unique<Connection>(socket);
    if (++open > MAX_CONNECTIONS) {
        // The 513th connection gets this answer, and returning destroys it, which closes its
        // socket. The socket has not been made non-blocking yet, hence MSG_DONTWAIT.
        const std::string busy = refusalText(503, "the board is busy; try again later", BUSY_RETRY_SECONDS);
        ::send(socket, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        --open;
        return;
    }
    fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_NONBLOCK);
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    describePeer(*connection);
    connection->deadline = SteadyClock::now() + IDLE_LIMIT;
    arrive(std::move(connection));
}

void Gatekeeper::giveBack(std::unique_ptr<Connection> connection) {
    releaseBody(*connection);
    // Bytes past the request belong to the client's next one and are kept: with 500 in the buffer
    // and a request of 300, 200 stay, and the deadline is that of a request already begun.
    connection->in.erase(0, connection->requestBytes);
    connection->requestBytes = 0;
    connection->started = !connection->in.empty();
    connection->deadline = SteadyClock::now() + (connection->started ? REQUEST_DEADLINE : IDLE_LIMIT);
    arrive(std::move(connection));
}

void Gatekeeper::forget(std::unique_ptr<Connection> connection) {
    releaseBody(*connection);
    connection.reset();
    --open;
}

void Gatekeeper::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A second call, such as the destructor's after an explicit stop, returns here. Because of
        // the join below, stop must not be called on the loop's own thread, so not from inside
        // handOver.
        if (stopping) return;
        stopping = true;
    }
    signal();
    thread.join();
}

void Gatekeeper::arrive(std::unique_ptr<Connection> connection) {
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

void Gatekeeper::signal() {
    const uint64_t one = 1;
    if (::write(wake, &one, sizeof one) < 0) {
        // already signalled: the counter is full
    }
}

void Gatekeeper::run() {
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
bool Gatekeeper::takeArrivals() {
    uint64_t count = 0;
    // Resets the counter before the list is taken. A connection that arrives after the swap raises
    // it again, so the next epoll_wait returns at once instead of leaving it for the tick.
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
        // Swapped out so that the mutex is free while advance runs: handOver may lead straight to
        // giveBack, which locks it.
        taken.swap(arriving);
    }
    for (auto& connection : taken) {
        const int socket = connection->socket;
        epoll_event event{EPOLLIN | EPOLLRDHUP, {}};
        event.data.fd = socket;
        epoll_ctl(poller, EPOLL_CTL_ADD, socket, &event);
        watched[socket] = std::move(connection);
        // Bytes kept by giveBack raise no event, so a request already in the buffer has to be
        // looked at here.
        advance(socket);
    }
    return true;
}

void Gatekeeper::readFrom(int socket) {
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
            // Set by the first byte alone: later ones do not move the deadline, so trickling gains
            // no time.
            connection.started = true;
            connection.deadline = SteadyClock::now() + REQUEST_DEADLINE;
        }
        connection.in.append(chunk.data(), static_cast<size_t>(n));
        // After false the connection has been handed away, and the reference must not be touched
        // again.
        if (!advance(socket)) return;
    }
}

// Reads the head once it is in and hands the request over once it is
// whole; false when the connection left the watch.
bool Gatekeeper::advance(int socket) {
    Connection& connection = *watched[socket];
    if (connection.draining) return true;
    // 0 means the head has not been read; once it has, its own bytes keep the total above 0 even
    // without a body.
    if (connection.requestBytes == 0) {
        if (connection.in.empty()) return true;
        const RequestHead head = readRequestHead(connection.in);
        if (head.state == RequestHead::State::partial) return true;
        if (head.state == RequestHead::State::refused) return refuse(socket, head.status, head.reason);
        if (!reserveBody(connection, head.bodyBytes))
            return refuse(socket, 503, "the board is busy; try again later", BUSY_RETRY_SECONDS);
        size_t headBytes = head.headBytes;
        if (head.expectBytes) {
            // The board answers the Expect line itself, so the line is cut out and the head
            // shrinks with it: a head of 400 bytes with a line of 22 and a body of 1000 makes a
            // request of 1378. The 100 is skipped when the body is already in.
            connection.in.erase(head.expectAt, head.expectBytes);
            headBytes -= head.expectBytes;
            static const char CONTINUE[] = "HTTP/1.1 100 Continue\r\n\r\n";
            if (connection.in.size() < headBytes + head.bodyBytes)
                ::send(socket, CONTINUE, sizeof CONTINUE - 1, MSG_NOSIGNAL);
        }
        connection.requestBytes = headBytes + head.bodyBytes;
    }
    if (connection.in.size() < connection.requestBytes) return true;
    // Taken off the watch before handOver, since the connection may come back through giveBack, or
    // be closed, before that call returns.
    epoll_ctl(poller, EPOLL_CTL_DEL, socket, nullptr);
    auto whole = std::move(watched[socket]);
    watched.erase(socket);
    handOver(std::move(whole));
    return false;
}

// The answer, then the rest of the request dropped until the client closes or the drain time ends.
bool Gatekeeper::refuse(int socket, int status, const char* reason, int retryAfter) {
    Connection& connection = *watched[socket];
    const std::string answer = refusalText(status, reason, retryAfter);
    ::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::shutdown(socket, SHUT_WR);
    releaseBody(connection);
    connection.in.clear();
    connection.draining = true;
    connection.deadline = SteadyClock::now() + DRAIN_TIME;
    return true;
}

void Gatekeeper::expire() {
    const auto now = SteadyClock::now();
    // Collected first, as close erases from watched and would break the loop over it.
    std::vector<int> late;
    for (const auto& each : watched)
        if (each.second->deadline <= now) late.push_back(each.first);
    for (const int socket : late) {
        Connection& connection = *watched[socket];
        // A client late in mid-request is told so; an idle connection, or one whose drain time is
        // up, is just closed.
        if (connection.started && !connection.draining)
            refuse(socket, 408, "the request came too slowly");
        else
            close(socket);
    }
}

void Gatekeeper::close(int socket) {
    epoll_ctl(poller, EPOLL_CTL_DEL, socket, nullptr);
    auto connection = std::move(watched[socket]);
    watched.erase(socket);
    forget(std::move(connection));
}

bool Gatekeeper::reserveBody(Connection& connection, size_t bytes) {
    // Test and addition are separate steps but cannot overshoot together: the loop's thread alone
    // adds, while other threads subtract.
    if (bodyBytes.load() + bytes > BODY_BUDGET) return false;
    bodyBytes += bytes;
    connection.reserved = bytes;
    return true;
}

void Gatekeeper::releaseBody(Connection& connection) {
    bodyBytes -= connection.reserved;
    // Zeroed so that a second release subtracts nothing: after giveBack's, forget releases again
    // if arrive finds the gatekeeper stopping.
    connection.reserved = 0;
}
