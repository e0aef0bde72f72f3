#include "shell/win32/board/Client.h"

#include "replay/ReplayFile.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t REPORT_EVERY = 300;                   // frames
constexpr int64_t EARLY_RENEWAL_SECONDS = 1800;          // a ticket this close to expiring is replaced
constexpr int64_t SENT_AFTER_EXPIRY_SECONDS = 4 * 3600;  // the board takes a game this long after
constexpr int STOP_WAIT_MILLISECONDS = 500;
// The board takes a game whose first report comes within 120 s of its
// ticket's issue; a ticket held longer than a minute is never played.
constexpr int64_t TICKET_RENEWAL_MILLISECONDS = 40000;
constexpr int64_t TICKET_WITHDRAWAL_MILLISECONDS = 50000;
constexpr uintmax_t MAX_FILE_BYTES = 8u << 20;
// The top 100, where the line on the last game sent finds its place.
const char TABLE_PATH[] = "/api/table";
constexpr size_t TABLE_ROWS = 100;

struct Job {
    enum class Kind { ticket, report, send, resend, table } kind;
    // Each kind of wait runs on a lane of its own.
    enum Lane { reports, tickets, files, lanes };
    Lane lane() const { return kind == Kind::report ? reports : kind == Kind::ticket ? tickets : files; }
    std::string ticket;  // report
    uint32_t frame = 0;
    uint64_t hash = 0;
    fs::path file;  // send
};

// Sixteen digits and the closing zero fill the buffer. Leading zeros stay: 255 becomes
// 00000000000000ff.
std::string hex16(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Kept files are named KEEPUNTIL-N.qzr: the Unix second after which the
// board no longer takes them.
bool keptUntil(const fs::path& file, int64_t& until) {
    // "15400-900-1.qzr" gives 15400. Names of another form return false, and resend() leaves those
    // files alone.
    const std::string name = file.filename().string();
    const size_t dash = name.find('-');
    if (dash == 0 || dash == std::string::npos || file.extension() != ".qzr") return false;
    until = 0;
    for (size_t i = 0; i < dash; ++i) {
        // The bound on until keeps the next multiplication by ten and the added digit within
        // int64_t.
        if (name[i] < '0' || name[i] > '9' || until > INT64_MAX / 100) return false;
        until = until * 10 + (name[i] - '0');
    }
    return true;
}

// The size is tested before the file is loaded, so one over 8 MiB costs no memory.
bool readFile(const fs::path& file, std::string& bytes) {
    std::error_code error;
    const uintmax_t size = fs::file_size(file, error);
    if (error || size > MAX_FILE_BYTES) return false;
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return static_cast<bool>(in) || in.eof();
}

// A game without points makes no row: the board refuses it, so it is not sent.
bool withoutPoints(const std::string& file) {
    PackedReplay replay;
    std::string error;
    return decodeReplayFile(reinterpret_cast<const uint8_t*>(file.data()), file.size(), replay, error) &&
           replay.header.score == 0;
}

}  // namespace

struct BoardClient::Shared {
    Shared(std::unique_ptr<BoardTransport> t, BoardClientOptions o) : transport(std::move(t)), options(std::move(o)) {}

    std::unique_ptr<BoardTransport> transport;
    const BoardClientOptions options;

    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    int threadsRunning = 0;
    std::deque<Job> jobs[Job::lanes];

    // Tickets: the one offered for the next game, the one handed over, when
    // each was asked for (on the elapsed clock), and when asking last failed.
    bool asking = false;
    bool offeredFresh = false;
    BoardTicket offered;
    BoardTicket handed;
    int64_t offeredAt = 0;
    int64_t handedAt = 0;
    // Long ago, so the first request need not wait; half the minimum keeps now() - failedAt from
    // overflowing.
    int64_t failedAt = INT64_MIN / 2;

    // The game under way, if it runs under a ticket.
    BoardTicket current;
    uint32_t sentFrame = 0;
    uint32_t lastFrame = 0;
    uint64_t lastHash = 0;
    bool afterGap = false;
    bool wasAway = false;
    uint64_t filesKept = 0;
    uint64_t reportsPosted = 0;
    uint64_t reportsDone = 0;

    bool tableRead = false;
    std::vector<WorldTableRow> rows;
    std::string tableEtag;  // of the rows read; used on the files lane only
    std::string outcome;
    SubmissionAnswer lastSent;  // the last file sent, whose line follows the rows; verdict later for none

    int64_t elapsed() const {
        if (options.elapsedMilliseconds) return options.elapsedMilliseconds();
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void post(Job job) {
        jobs[job.lane()].push_back(std::move(job));
        changed.notify_all();
    }

    // A round not yet begun is not queued twice: a board that hangs must not pile them up.
    void postOnce(Job::Kind kind) {
        const Job job{kind, {}, 0, 0, {}};
        for (const Job& queued : jobs[job.lane()])
            if (queued.kind == kind) return;
        post(job);
    }

    void report(uint32_t frame, uint64_t hash) {
        post({Job::Kind::report, current.ticket, frame, hash, {}});
        ++reportsPosted;
        sentFrame = frame;
        afterGap = false;
    }

    void askForTicket() {
        const BoardTicket& next = offeredFresh ? offered : handed;
        const int64_t age = elapsed() - (offeredFresh ? offeredAt : handedAt);
        const bool needed = next.ticket.empty() || next.expires - options.now() < EARLY_RENEWAL_SECONDS ||
                            age >= TICKET_RENEWAL_MILLISECONDS;
        if (!needed || asking || options.now() - failedAt < options.retryMilliseconds / 1000) return;
        asking = true;
        post({Job::Kind::ticket, {}, 0, 0, {}});
    }

    // The ticket for the next game when it changes: a fresh one offered, or
    // none when the one handed over grew too old.
    bool nextTicket(BoardTicket& ticket) {
        const int64_t now = elapsed();
        if (offeredFresh && now - offeredAt >= TICKET_WITHDRAWAL_MILLISECONDS) offeredFresh = false;
        if (offeredFresh) {
            offeredFresh = false;
            handed = ticket = offered;
            handedAt = offeredAt;
            return true;
        }
        if (handed.ticket.empty() || now - handedAt < TICKET_WITHDRAWAL_MILLISECONDS) return false;
        handed = ticket = BoardTicket{};
        return true;
    }

    // Runs each job of one lane in turn, outside the lock.
    void sender(Job::Lane lane) {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            if (jobs[lane].empty()) {
                changed.wait(lock);
                continue;
            }
            Job job = std::move(jobs[lane].front());
            jobs[lane].pop_front();
            lock.unlock();
            run(job);
            lock.lock();
        }
        threadEnds();
    }

    // Looks at away, sends kept files again every retry period and reads the table every table period.
    void watcher() {
        std::unique_lock<std::mutex> lock(mutex);
        auto nextRound = std::chrono::steady_clock::now();
        auto nextTable = nextRound;
        while (!stopping) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= nextRound) {
                postOnce(Job::Kind::resend);
                nextRound += std::chrono::milliseconds(options.retryMilliseconds);
            }
            if (now >= nextTable) {
                postOnce(Job::Kind::table);
                nextTable = now + std::chrono::milliseconds(options.tableMilliseconds);
            }
            lock.unlock();
            const bool away = options.away && options.away();
            lock.lock();
            watchAway(away);
            changed.wait_for(lock, std::chrono::milliseconds(options.watchMilliseconds));
        }
        threadEnds();
    }

    // A gap in the game's time (a pause, a minimised window) is framed by
    // reports: the last checkpoint as it begins, the first after it ends.
    void watchAway(bool away) {
        // Acts only on the change to away, and only if a checkpoint newer than the last report
        // exists.
        if (away && !wasAway && !current.ticket.empty() && lastFrame > sentFrame) report(lastFrame, lastHash);
        // Makes progress() report the next new checkpoint without waiting for REPORT_EVERY frames.
        if (!away && wasAway) afterGap = true;
        wasAway = away;
    }

    void threadEnds() {
        --threadsRunning;
        changed.notify_all();
    }

    void run(const Job& job) {
        switch (job.kind) {
            case Job::Kind::ticket: fetchTicket(); break;
            case Job::Kind::report: {
                const std::string body = "{\"ticket\":\"" + job.ticket + "\",\"frame\":" + std::to_string(job.frame) +
                                         ",\"checkpoint\":\"" + hex16(job.hash) + "\"}";
                transport->request("POST", "/api/progress", body, "application/json");
                std::lock_guard<std::mutex> lock(mutex);
                ++reportsDone;
                changed.notify_all();
                break;
            }
            case Job::Kind::send:
                if (send(job.file) == Verdict::later) answered(SubmissionAnswer{});
                break;
            case Job::Kind::resend: resend(); break;
            case Job::Kind::table: fetchTable(tableEtag); break;
        }
    }

    // Its age counts from the asking: the board issued it at some time after.
    void fetchTicket() {
        const int64_t askedAt = elapsed();
        const HttpAnswer answer = transport->request("POST", "/api/tickets", "", "application/octet-stream");
        BoardTicket ticket;
        const bool read = answer.status == 201 && readTicket(answer.body, options.now(), ticket);
        std::lock_guard<std::mutex> lock(mutex);
        asking = false;
        if (!read) {
            failedAt = options.now();
            return;
        }
        offered = ticket;
        offeredAt = askedAt;
        offeredFresh = true;
        // One that comes near its expiry already is used, and replaced no sooner than a failed one.
        if (ticket.expires - options.now() < EARLY_RENEWAL_SECONDS) failedAt = options.now();
    }

    // 304: nothing changed since the rows read with that ETag.
    void fetchTable(const std::string& etag) {
        const HttpAnswer answer = transport->get(TABLE_PATH, etag);
        std::vector<WorldTableRow> read;
        if (answer.status != 200 || !readTableRows(answer.body, read)) return;
        tableEtag = answer.etag;
        std::lock_guard<std::mutex> lock(mutex);
        rows = std::move(read);
        tableRead = true;
        if (lastSent.verdict == Verdict::sent && lastSent.id) outcome = sentLine(lastSent, rows, TABLE_ROWS, outcome);
    }

    void answered(const SubmissionAnswer& answer) {
        std::lock_guard<std::mutex> lock(mutex);
        outcome = outcomeLine(answer);
        lastSent = answer;
    }

    // One kept file to the board; it goes once the board has answered finally.
    Verdict send(const fs::path& file) {
        waitForReports();
        std::string bytes;
        std::error_code error;
        if (!readFile(file, bytes)) return Verdict::refused;  // gone, sent by an earlier round
        if (withoutPoints(bytes)) {                           // kept by an earlier version
            fs::remove(file, error);
            return Verdict::refused;
        }
        const HttpAnswer answer = transport->request("POST", "/api/runs", bytes, "application/octet-stream");
        const SubmissionAnswer read = readSubmissionAnswer(answer.status, answer.body);
        if (read.verdict == Verdict::later) return Verdict::later;
        fs::remove(file, error);
        answered(read);
        fetchTable("");  // whole, so that the line and the rows come from the same table
        return read.verdict;
    }

    // The board times a game by its reports, its last one too: a file goes
    // once the reports posted before it have been answered.
    void waitForReports() {
        std::unique_lock<std::mutex> lock(mutex);
        const uint64_t posted = reportsPosted;
        changed.wait(lock, [&] { return stopping || reportsDone >= posted; });
    }

    // Every kept file in turn until the board does not answer; those past use go.
    void resend() {
        // The paths are collected first because files are removed while the list is worked
        // through. A missing folder sets error and gives an empty list.
        std::error_code error;
        std::vector<fs::path> files;
        for (fs::directory_iterator it(options.unsentFolder, error), end; !error && it != end; it.increment(error))
            files.push_back(it->path());
        for (const fs::path& file : files) {
            int64_t until = 0;
            if (!keptUntil(file, until)) continue;  // not one of ours
            if (until < options.now()) {
                fs::remove(file, error);
                continue;
            }
            // The remaining files would probably meet the same silence, each for a full timeout;
            // the next round tries them.
            if (send(file) == Verdict::later) return;
            // Held just to the end of this pass, since send() takes the same mutex in the next
            // one.
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) return;
        }
    }

    // Written before the first try, so a program that ends meanwhile keeps it.
    bool keep(const std::string& file, int64_t expires, fs::path& path) {
        std::error_code error;
        fs::create_directories(options.unsentFolder, error);
        // A ticket expiring at 1000, kept at 900 as the first file, gives "15400-900-1.qzr", as
        // 1000 + 14400 is 15400. The counter separates files kept within one second.
        const std::string name = std::to_string(expires + SENT_AFTER_EXPIRY_SECONDS) + "-" +
                                 std::to_string(options.now()) + "-" + std::to_string(++filesKept) + ".qzr";
        path = fs::path(options.unsentFolder) / name;
        std::ofstream out(path, std::ios::binary);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
        // Flushing here brings out a failed write, such as a full disk, while gameEnded can still
        // report it.
        return static_cast<bool>(out.flush());
    }
};

BoardClient::BoardClient(std::unique_ptr<BoardTransport> transport, BoardClientOptions options)
    : shared(std::make_shared<Shared>(std::move(transport), std::move(options))) {
    shared->threadsRunning = Job::lanes + 1;
    for (const Job::Lane lane : {Job::reports, Job::tickets, Job::files})
        std::thread([s = shared, lane] { s->sender(lane); }).detach();
    std::thread([s = shared] { s->watcher(); }).detach();
}

BoardClient::~BoardClient() {
    std::unique_lock<std::mutex> lock(shared->mutex);
    // The waits below release the mutex, which lets both threads see this and finish. After 500 ms
    // the destructor goes on, and a thread that still hangs keeps Shared alive through its own
    // pointer.
    shared->stopping = true;
    shared->changed.notify_all();
    shared->changed.wait_for(lock, std::chrono::milliseconds(STOP_WAIT_MILLISECONDS),
                             [this] { return shared->threadsRunning == 0; });
}

bool BoardClient::ticketForNextGame(BoardTicket& ticket) {
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->askForTicket();
    return shared->nextTicket(ticket);
}

void BoardClient::gameStarted() {
    std::lock_guard<std::mutex> lock(shared->mutex);
    // The ticket is moved, so no second game runs under it. If none was handed over, current is
    // empty, and progress() and gameEnded() send nothing.
    shared->current = shared->handed;
    shared->handed = BoardTicket{};
    shared->sentFrame = shared->lastFrame = 0;
    shared->afterGap = false;
}

void BoardClient::progress(uint32_t frame, uint64_t hash) {
    std::lock_guard<std::mutex> lock(shared->mutex);
    Shared& s = *shared;
    s.lastFrame = frame;
    s.lastHash = hash;
    if (s.current.ticket.empty() || frame <= s.sentFrame) return;
    // A sentFrame of 0 means nothing has been reported yet. After a report at 300 the next is due
    // at 600, or at the first new checkpoint after a gap.
    if (s.sentFrame == 0 || frame >= s.sentFrame + REPORT_EVERY || s.afterGap) s.report(frame, hash);
}

void BoardClient::gameEnded(uint32_t frame, uint64_t hash, const std::string& file) {
    std::lock_guard<std::mutex> lock(shared->mutex);
    Shared& s = *shared;
    if (s.current.ticket.empty()) return;
    if (frame > s.sentFrame) s.report(frame, hash);
    const int64_t expires = s.current.expires;
    s.current = BoardTicket{};
    if (withoutPoints(file)) return;  // no row to make: nothing sent, nothing said
    fs::path kept;
    if (s.keep(file, expires, kept)) {
        s.post({Job::Kind::send, {}, 0, 0, kept});
        return;
    }
    s.outcome = "not sent: the replay could not be kept";
    s.lastSent = SubmissionAnswer{};
}

// False until a table has been read once; later failures do not turn it back.
bool BoardClient::view(WorldTableView& view) {
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (!shared->tableRead) return false;
    view.rows = shared->rows;
    view.outcome = shared->outcome;
    return true;
}
