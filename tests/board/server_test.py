#!/usr/bin/env python3
"""quarzo-board as a host runs it, on loopback, with real requests.

For each database (an SQLite file, then a PostgreSQL server this test starts
in a temporary folder and stops after), two boards share the database and
the key: one with the time check off (the games quarzo-headless records run
faster than real time) and one with it on. Genuine games recorded under
tickets the board issued are accepted with the score the board played back;
hostile submissions are each refused with the table unchanged; on
PostgreSQL the database is killed and started again under the running
board.

usage: server_test.py BUILD_DIR (the native build: build/native)
"""

from concurrent.futures import ThreadPoolExecutor
import http.client
import json
import os
import shutil
import signal
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PG_BIN = "/usr/lib/postgresql/15/bin"
DEADLINE = 60  # seconds any one awaited state may take

passed = 0
failed = 0


def check(condition, what):
    global passed, failed
    if condition:
        passed += 1
    else:
        failed += 1
        print("FAILED: " + what, flush=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(condition, what):
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.1)
    raise RuntimeError("gave up waiting for " + what)


# --- the replay file, as far as the test edits it -------------------------

class ReplayFile:
    """The header's fields with their offsets, and the tape unpacked."""

    def __init__(self, data):
        self.data = bytearray(data)
        assert data[:4] == b"QZRP"
        self.version = struct.unpack_from("<H", data, 4)[0]
        header_size = struct.unpack_from("<I", data, 6)[0]
        at = 10
        version_length = data[at]
        at += 1 + version_length + 1 + (1 if self.version >= 2 else 0) + 8 + 1
        self.finished = data[at - 1] == 1
        name_length = data[at]
        self.name_at = at
        at += 1 + name_length
        self.score_at = at
        self.score = struct.unpack_from("<i", data, at)[0]
        at += 4 + 4 + 4
        self.frequency = struct.unpack_from("<q", data, at)[0]
        self.start_counter = struct.unpack_from("<q", data, at + 8)[0]
        at += 16
        ticket_length = struct.unpack_from("<H", data, at)[0]
        self.ticket_at = at
        self.ticket = data[at + 2:at + 2 + ticket_length].decode()
        self.tape_at = 10 + header_size
        self.tape = zlib.decompress(bytes(data[self.tape_at + 4:]))
        # From version 2 the records come after their length, the clock's readings after them.
        self.records_at, self.records_end = 0, len(self.tape)
        if self.version >= 2:
            length, self.records_at = self.varint(0)
            self.records_end = self.records_at + length

    def varint(self, at):
        value, shift = 0, 0
        while True:
            byte = self.tape[at]
            at += 1
            value |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                return value, at

    def with_score(self, score):
        out = bytearray(self.data)
        struct.pack_into("<i", out, self.score_at, score)
        return bytes(out)

    def with_name(self, name):
        out = bytearray(self.data)
        old = out[self.name_at]
        out[self.name_at:self.name_at + 1 + old] = bytes([len(name)]) + name.encode()
        header_size = struct.unpack_from("<I", out, 6)[0] + len(name) - old
        struct.pack_into("<I", out, 6, header_size)
        return bytes(out)

    def with_ticket(self, ticket, data=None):
        """The file (this one, or data of the same header) under another ticket: the header's last field."""
        out = bytearray(data or self.data)
        old = len(self.ticket)
        out[self.ticket_at:self.ticket_at + 2 + old] = struct.pack("<H", len(ticket)) + ticket.encode()
        struct.pack_into("<I", out, 6, struct.unpack_from("<I", out, 6)[0] + len(ticket) - old)
        return bytes(out)

    def with_tape(self, tape):
        return bytes(self.data[:self.tape_at]) + struct.pack("<I", len(tape)) + zlib.compress(tape)

    def records(self):
        """(tag, value, offset) of each record of the tape; a reading's value only in version 1."""
        tape, at = self.tape, self.records_at
        inline = (2, 3, 6) if self.version == 1 else (6,)
        while at < self.records_end:
            tag, start = tape[at], at
            at += 1
            value = 0
            if tag in inline:
                value, at = self.varint(at)
                value = (value >> 1) ^ -(value & 1)
            elif tag in (4, 5, 7):
                value = tape[at]
                at += 1
            elif tag == 8:
                value = int.from_bytes(tape[at:at + 8], "little")
                at += 8
            yield tag, value, start

    def checkpoints(self):
        """(frame, hash) of each checkpoint, frames counted as the recorder does."""
        frame, out = 1, []
        for tag, value, _ in self.records():
            if tag == 1:
                frame += 1
            elif tag == 8:
                out.append((frame, value))
        return out

    def steering_flipped(self):
        """The tape with every held steering key read as not held."""
        tape = bytearray(self.tape)
        for tag, value, start in self.records():
            if tag == 5 and value in (0x25, 0x27):
                tape[start] = 4
        return bytes(tape)


# --- processes -------------------------------------------------------------

class Board:
    def __init__(self, build, work, database, key_file, page, name, *extra):
        self.port = free_port()
        self.log_path = os.path.join(work, name + ".log")
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen(
            [os.path.join(build, "board", "quarzo-board"), "--listen", "127.0.0.1:%d" % self.port,
             "--database", database, "--key-file", key_file, "--page", page,
             "--pictures", os.path.join(build, "dist"), *extra],
            stdout=self.log, stderr=subprocess.STDOUT)
        wait_for(lambda: self.process.poll() is not None or "listening on" in self.text(), name + " to listen")
        if self.process.poll() is not None:
            raise RuntimeError(name + " did not start:\n" + self.text())

    def text(self):
        with open(self.log_path) as f:
            return f.read()

    def request(self, method, path, body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=DEADLINE)
        connection.request(method, path, body=body, headers=headers or {})
        response = connection.getresponse()
        answer = (response.status, dict(response.getheaders()), response.read())
        connection.close()
        return answer

    def json(self, method, path, body=None):
        status, headers, data = self.request(method, path, body)
        return status, headers, json.loads(data) if data else None

    def ticket(self):
        status, _, answer = self.json("POST", "/api/tickets", b"")
        assert status == 201, (status, answer)
        return answer

    def table(self):
        status, _, data = self.request("GET", "/api/table")
        assert status == 200, (status, data)
        return data

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=DEADLINE)
        self.log.close()


class Postgres:
    """A PostgreSQL server of the test's own, as the postgres user when run as root."""

    def __init__(self, work):
        self.dir = os.path.join(work, "pg")
        os.mkdir(self.dir)
        self.port = free_port()
        self.as_user = []
        if os.geteuid() == 0:
            shutil.chown(work, "postgres")
            shutil.chown(self.dir, "postgres")
            self.as_user = ["runuser", "-u", "postgres", "--"]
        self.run("initdb", "-D", self.dir, "-A", "trust", "-U", "postgres", "--no-sync")
        self.start()
        self.url = "postgresql://postgres@127.0.0.1:%d/postgres?connect_timeout=3" % self.port

    def run(self, program, *arguments):
        subprocess.run(self.as_user + [os.path.join(PG_BIN, program), *arguments], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)

    def start(self):
        self.run("pg_ctl", "-D", self.dir, "-l", os.path.join(self.dir, "log"), "-w", "-o",
                 "-p %d -k %s -c listen_addresses=127.0.0.1 -c fsync=off" % (self.port, self.dir), "start")
        with open(os.path.join(self.dir, "postmaster.pid")) as f:
            self.pid = int(f.readline())

    def fresh_database(self, number):
        """A new empty database on this server, by URL."""
        name = "fresh%d" % number
        self.run("createdb", "-h", self.dir, "-p", str(self.port), "-U", "postgres", name)
        return "postgresql://postgres@127.0.0.1:%d/%s?connect_timeout=3" % (self.port, name)

    def kill(self):
        """An immediate shutdown, as when the server dies: no checkpoint, clients cut off."""
        os.kill(self.pid, signal.SIGQUIT)
        wait_for(lambda: not os.path.exists("/proc/%d" % self.pid), "PostgreSQL to stop")

    def stop(self):
        os.kill(self.pid, signal.SIGINT)
        wait_for(lambda: not os.path.exists("/proc/%d" % self.pid), "PostgreSQL to stop")


def record_games(build, work, tickets):
    """One game a ticket, recorded together by quarzo-headless; the files' bytes. The script's
    sweep along the floor ends at frame 12,000, and under some seeds the ship then waits there for
    minutes before the blocks take its last life: the frames are a bound past any game, and each
    run ends with its game."""
    script = os.path.join(ROOT, "tests", "play", "scripts", "game.txt")
    runs = []
    for i, ticket in enumerate(tickets):
        folder = os.path.join(work, "game%d" % i)
        os.makedirs(folder)
        os.symlink(os.path.join(build, "dist", "gfx"), os.path.join(folder, "gfx"))
        path = os.path.join(folder, "game.qzrp")
        runs.append((path, subprocess.Popen(
            [os.path.join(build, "tools", "headless", "quarzo-headless"), "--dir", folder, "--input", script,
             "--dt", "0.0333333", "--frames", "100000", "--record", path, "--ticket", ticket["ticket"],
             "--seed", str(ticket["seed"])], stdout=subprocess.DEVNULL)))
    games = []
    for path, process in runs:
        if process.wait() != 0:
            raise RuntimeError("quarzo-headless could not record a game")
        with open(path, "rb") as f:
            games.append(f.read())
    return games


def scoring_games(build, work, boards):
    """One game under a ticket of each board's, recorded again under a fresh ticket while it
    scores nothing (under some seeds the script's shots hit nothing), as the clients never send a
    game without points: the tickets and the games."""
    tickets = [board.ticket() for board in boards]
    games = record_games(build, work, tickets)
    for attempt in range(5):
        empty = [i for i, game in enumerate(games) if ReplayFile(game).score == 0]
        if not empty:
            break
        for i in empty:
            tickets[i] = boards[i].ticket()
        again = os.path.join(work, "again%d" % attempt)
        for i, game in zip(empty, record_games(build, again, [tickets[i] for i in empty])):
            games[i] = game
    return tickets, games


def played_back(build, work, data):
    """The score quarzo-headless plays back from the replay, as a second opinion."""
    path = os.path.join(work, "second-opinion.qzrp")
    with open(path, "wb") as f:
        f.write(data)
    out = subprocess.run([os.path.join(build, "tools", "headless", "quarzo-headless"), "--replay", path,
                          "--dir", os.path.join(build, "dist")], capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


# --- the scenarios ---------------------------------------------------------

def refused(board, body, status, reason, what):
    before = board.table()
    got, headers, answer = board.json("POST", "/api/runs", body)
    check(got == status, "%s: status %s, expected %s (%s)" % (what, got, status, answer))
    if reason is not None:
        check(answer == {"error": reason}, "%s: answer %s, expected %r" % (what, answer, reason))
    check(board.table() == before, what + ": the table changed")


def genuine_and_hostile(build, work, fast, timed, recorded):
    """recorded: the tickets and games of an earlier run on another database
    under the same key, or None to record them here."""
    if not recorded:
        recorded.extend(scoring_games(build, work, [fast, fast, timed]))
    tickets, (game, other, slow) = recorded
    replay = ReplayFile(game)
    check(replay.ticket == tickets[0]["ticket"], "the replay carries its ticket")

    # A genuine game: a row with the score the board played back.
    status, _, row = fast.json("POST", "/api/runs", game)
    check(status == 201, "a genuine game is accepted (%s %s)" % (status, row))
    second_opinion = played_back(build, work, game)
    check(second_opinion["matched"] and row["score"] == second_opinion["score"] == replay.score and
          row["level"] == second_opinion["level"], "the row holds the played-back score: %s" % row)
    rows = json.loads(fast.table())["rows"]
    check([r["id"] for r in rows].count(row["id"]) == 1, "the row is on the table")
    check(fast.request("GET", "/api/replays/" + row["sha256"])[2] == game, "the replay downloads as sent")
    check(row["place"] >= 1 and row["of"] >= row["place"] and row["program"] == "ddraw",  # as headless records
          "the answer says where the row stands: %s" % row)
    listed = {k: v for k, v in row.items() if k not in ("place", "of")}
    check(timed.json("GET", "/api/rows?ids=%d" % row["id"])[2]["rows"] == [listed], "another instance finds the row")

    # Sent again: the same row, never a second.
    before = fast.table()
    status, _, again = fast.json("POST", "/api/runs", game)
    check(status == 200 and again == row, "a replay sent twice answers with its row (%s %s)" % (status, again))
    check(fast.table() == before, "a replay sent twice makes no second row")

    refused(fast, replay.with_name("zz"), 409, "ticket already used", "another replay on a spent ticket")
    status, _, answer = fast.json("POST", "/api/progress", json.dumps(
        {"ticket": tickets[0]["ticket"], "frame": 60, "checkpoint": "%016x" % 0}))
    check(status == 409, "progress on a spent ticket is refused (%s)" % answer)

    # Edited replays of a game whose ticket is still unspent; then the game itself.
    edited = ReplayFile(other)
    refused(fast, edited.with_tape(edited.steering_flipped()), 400, None, "an edited tape")
    refused(fast, edited.with_score(edited.score + 1000), 400,
            "the score in the replay is not the score played back", "an edited score")
    mac_at = edited.ticket.rfind(".") + 1
    forged = edited.ticket[:mac_at] + ("0" if edited.ticket[mac_at] != "0" else "1") + edited.ticket[mac_at + 1:]
    refused(fast, edited.with_ticket(forged), 403, "ticket forged or damaged",
            "a forged ticket")
    refused(fast, b"QZRP" + b"\0" * 64, 400, None, "an unreadable replay")
    refused(fast, b"\0" * (1024 * 1024 + 1), 413, "request body too large", "an oversized body")
    status, _, _ = fast.json("POST", "/api/runs", other)
    check(status == 201, "refusals left the ticket unspent: the genuine game is accepted (%s)" % status)

    # A slowed clock: the game's reports reach the time-checked board at half speed.
    slow_replay = ReplayFile(slow)
    checkpoints = slow_replay.checkpoints()
    game_seconds = 60 / 30.0  # quarzo-headless steps 1/30 s a frame
    # Two reports 4 s of game apart, 8 s apart on the board's clock.
    for frame, hash_value in (checkpoints[0], checkpoints[2]):
        status, _, _ = timed.request("POST", "/api/progress", json.dumps(
            {"ticket": tickets[2]["ticket"], "frame": frame, "checkpoint": "%016x" % hash_value}))
        check(status == 204, "a progress report is noted (%s)" % status)
        if frame == checkpoints[0][0]:
            time.sleep(2 * 2 * game_seconds)
    # quarzo-headless recorded it in no time: more frames than real time allows
    # since its ticket (the pace itself is checked through the real worker in
    # tests/board/SubmittedGamesTest.cpp, with a clock that test moves).
    refused(timed, slow, 400, "more frames than the time since the ticket allows", "a game played in no time")
    status, _, answer = timed.json("POST", "/api/progress", json.dumps(
        {"ticket": tickets[2]["ticket"], "frame": 60 * 5000, "checkpoint": "%016x" % 1}))
    check(status == 409 and answer == {"error": "progress reported ahead of time"},
          "a report far ahead of the game is refused (%s %s)" % (status, answer))
    for body in (b"{", json.dumps({"ticket": tickets[2]["ticket"], "frame": 61, "checkpoint": "0" * 16}),
                 json.dumps({"ticket": "1.x", "frame": 60, "checkpoint": "0" * 16})):
        status, _, _ = timed.request("POST", "/api/progress", body)
        check(status in (400, 403), "a malformed report is refused (%s)" % status)


def moderation(build, database):
    board = os.path.join(build, "board", "quarzo-board")
    verify = [board, "verify", "--database", database, "--pictures", os.path.join(build, "dist")]
    out = subprocess.run(verify, capture_output=True, text=True)
    check(out.returncode == 0 and "0 no longer match" in out.stdout, "verify finds every replay matching: " +
          out.stdout + out.stderr)
    if database.startswith("sqlite:"):
        # A row whose score no longer is its replay's is named.
        db = sqlite3.connect(database[len("sqlite:"):])
        with db:
            row = db.execute("SELECT id FROM runs ORDER BY id LIMIT 1").fetchone()[0]
            db.execute("UPDATE runs SET score = score + 1 WHERE id = ?", (row,))
        out = subprocess.run(verify, capture_output=True, text=True)
        check(out.returncode == 1 and ("row %d " % row) in out.stdout and "1 no longer match" in out.stdout,
              "verify names a row that no longer matches: " + out.stdout + out.stderr)
        with db:
            db.execute("UPDATE runs SET score = score - 1 WHERE id = ?", (row,))
        db.close()


def hide_a_row(build, database, board):
    rows = json.loads(board.table())["rows"]
    out = subprocess.run([os.path.join(build, "board", "quarzo-board"), "hide", str(rows[0]["id"]), "--database",
                          database], capture_output=True, text=True)
    check(out.returncode == 0, "hide succeeds: " + out.stderr)
    # Every instance reads the database's count of changes at most once a second.
    gone = lambda: rows[0]["id"] not in [r["id"] for r in json.loads(board.table())["rows"]]
    wait_for(gone, "a hidden row to leave the table")
    check(gone(), "a hidden row leaves the table")
    check(board.request("GET", "/api/replays/" + rows[0]["sha256"])[0] == 404, "a hidden row's replay is gone")


def connections(board):
    """What a proxy in front relies on: connections kept open for many requests, and a listen
    queue long enough for a burst of new ones (a dropped connection waits a second to retry)."""
    connection = http.client.HTTPConnection("127.0.0.1", board.port, timeout=DEADLINE)
    closing = []
    for _ in range(20):
        connection.request("GET", "/api/table")
        response = connection.getresponse()
        response.read()
        closing.append(response.getheader("Connection", "keep-alive").lower() == "close")
    connection.close()
    check(not any(closing), "one connection carries 20 requests: %s" % closing)
    listening = subprocess.run(["ss", "-Hltn", "sport = :%d" % board.port], capture_output=True,
                               text=True).stdout.split()
    check(len(listening) >= 3 and int(listening[2]) >= 128, "the listen queue holds a burst: %s" % listening)


def rate_limited(board):
    # The counts start afresh each minute: a run that crossed one is taken again.
    while True:
        minute = int(time.time() // 60)
        statuses = [board.request("POST", "/api/tickets", b"")[0] for _ in range(6)]
        if int(time.time() // 60) == minute:
            break
    first = statuses.index(429) if 429 in statuses else len(statuses)
    check(first < len(statuses) and all(s == 429 for s in statuses[first:]) and
          all(s == 201 for s in statuses[:first]), "tickets over the minute's limit get 429: %s" % statuses)
    status, headers, _ = board.request("POST", "/api/tickets", b"")
    check(status == 429 and "Retry-After" in headers, "a 429 says when to try again")


def queue_full(build, work, database, key_file, page, recorded):
    """One worker, room for one more: of several playbacks sent at once, the
    ones beyond that are answered 503 with Retry-After at once."""
    board = Board(build, work, database, key_file, page, "narrow", "--no-time-check", "--workers", "1",
                  "--queue", "1", "--rate-limits", "1000,1000,1000")
    try:
        edited = ReplayFile(recorded[1][2])  # the slowed game: its ticket was never spent
        body = edited.with_score(edited.score + 1)  # played in full, then refused: the ticket stays unspent
        answers = []
        threads = [threading.Thread(target=lambda: answers.append(board.request("POST", "/api/runs", body)))
                   for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        busy = [a for a in answers if a[0] == 503]
        check(busy and all("Retry-After" in a[1] for a in busy), "a full queue answers 503 with Retry-After")
        check(all(a[0] in (400, 503) for a in answers), "the others were played back: %s" % [a[0] for a in answers])
    finally:
        board.stop()


def peak_memory_kb(process):
    with open("/proc/%d/status" % process.pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM for the board")


def memory_bounded(build, work, database, key_file, page, recorded):
    """Small bodies that unpack to 31.5 MB of checkpoints, 20 at once: under a
    made-up ticket, under a real one claiming a three-hour game, and under a
    real one for the game's own frames. Each is refused before its tape is
    unpacked, and the board's peak memory hardly moves."""
    board = Board(build, work, database, key_file, page, "bombed", "--rate-limits", "1000,1000,1000")
    try:
        game = ReplayFile(recorded[1][2])
        bomb = bytearray(game.with_tape((b"\x08" + b"\x00" * 8) * 3500000))
        own_frames = bytes(bomb)
        struct.pack_into("<I", bomb, game.score_at + 8, 60 * 60 * 60 * 3)
        made_up = game.ticket.rsplit(".", 1)[0] + "." + "0" * 64
        fresh = board.ticket()["ticket"]
        bodies = [game.with_ticket(made_up, bomb), game.with_ticket(fresh, bomb), game.with_ticket(fresh, own_frames)]
        check(all(len(b) < 64 * 1024 for b in bodies), "the bodies are small: %s" % [len(b) for b in bodies])
        before = peak_memory_kb(board.process)
        started = time.monotonic()
        with ThreadPoolExecutor(20) as pool:
            answers = list(pool.map(lambda body: board.json("POST", "/api/runs", body), bodies * 20))
        seconds = time.monotonic() - started
        after = peak_memory_kb(board.process)
        statuses = sorted(set(a[0] for a in answers))
        check(statuses and all(400 <= s < 500 for s in statuses), "every bomb is refused: %s" % statuses)
        print("   60 bombs answered in %.2f s; the board's peak memory %d KB before, %d KB after" %
              (seconds, before, after), flush=True)
        check(after - before < 64 * 1024, "the board's peak memory grew by %d KB" % (after - before))
    finally:
        board.stop()


def answers_on(sockets):
    """The status and JSON body each socket is answered before the board closes it (None for a
    socket it never answered within the test's deadline), all read against one deadline."""
    end = time.monotonic() + DEADLINE
    answers = []
    for s in sockets:
        data = b""
        try:
            while True:
                s.settimeout(max(0.01, end - time.monotonic()))
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        except OSError:
            pass  # reset after the answer, or no answer in time
        s.close()
        # An interim 100 Continue comes before the answer.
        while data.startswith(b"HTTP/1.1 100"):
            data = data[data.find(b"\r\n\r\n") + 4:]
        head, _, body = data.partition(b"\r\n\r\n")
        if not head.startswith(b"HTTP/1.1 "):
            answers.append(None)
            continue
        try:
            answers.append((int(head.split()[1]), json.loads(body)))
        except ValueError:
            answers.append((int(head.split()[1]), body))
    return answers


def connected(board, data):
    s = socket.create_connection(("127.0.0.1", board.port), timeout=DEADLINE)
    s.sendall(data)
    return s


def refused_at_the_head(board):
    """What the head shows is refused before any of the body is read or sent: a body of no stated
    length (chunked), one over 1 MB, two lengths, a head over 16 KB. A client that asks first
    (Expect: 100-continue) is told to go on, and answered."""
    api = b"POST /api/runs HTTP/1.1\r\nHost: board\r\n"
    cases = [
        ("a chunked body", api + b"Transfer-Encoding: chunked\r\n\r\n10\r\n", 413, "request body too large"),
        ("a chunked body with a length", api + b"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", 413,
         "request body too large"),
        ("a body over 1 MB", api + b"Content-Length: 1048577\r\n\r\n", 413, "request body too large"),
        ("a body of an absurd length", api + b"Content-Length: 99999999999999999999999\r\n\r\n", 413,
         "request body too large"),
        ("two lengths", api + b"Content-Length: 5\r\nContent-Length: 6\r\n\r\n", 400, "refused"),
        ("a head over 16 KB", b"GET /api/table HTTP/1.1\r\nX-Long: " + b"a" * 17000, 431, "request header too large"),
        ("a client that asks first", b"POST /api/progress HTTP/1.1\r\nHost: board\r\nExpect: 100-continue\r\n"
         b"Content-Length: 1\r\nConnection: close\r\n\r\n", 400, None),
    ]
    sockets = [connected(board, data) for _, data, _, _ in cases]
    asked_first = sockets[-1]
    asked_first.settimeout(DEADLINE)
    check(asked_first.recv(100).startswith(b"HTTP/1.1 100 Continue\r\n\r\n"), "a client that asks first is told to go on")
    asked_first.sendall(b"{")
    for (what, _, status, reason), answer in zip(cases, answers_on(sockets)):
        check(answer is not None and answer[0] == status and (reason is None or answer[1] == {"error": reason}),
              "%s: answered %s, expected %s %s" % (what, answer, status, reason))


def chunked_bodies_bounded(board):
    """Three 64 MB bodies sent chunked at once, beside real requests: each refused at its head
    while the rest is still coming, and the board's peak memory stays where it was."""
    chunk = b"10000\r\n" + bytes(65536) + b"\r\n"

    def send_chunked():
        s = connected(board, b"POST /api/runs HTTP/1.1\r\nHost: board\r\nTransfer-Encoding: chunked\r\n\r\n")
        try:
            for _ in range(1024):
                s.sendall(chunk)
            s.sendall(b"0\r\n\r\n")
        except OSError:
            pass  # the board stopped reading
        return answers_on([s])[0]
    before = peak_memory_kb(board.process)
    with ThreadPoolExecutor(3) as pool:
        bodies = [pool.submit(send_chunked) for _ in range(3)]
        tables = [board.request("GET", "/api/table")[0] for _ in range(10)]
        answers = [body.result() for body in bodies]
    after = peak_memory_kb(board.process)
    print("   3 chunked bodies of 64 MB: the board's peak memory %d KB before, %d KB after" % (before, after),
          flush=True)
    check(answers == [(413, {"error": "request body too large"})] * 3, "chunked bodies are refused: %s" % answers)
    check(tables == [200] * 10, "the table is answered beside them: %s" % tables)
    check(after - before < 16 * 1024, "the board's peak memory grew by %d KB" % (after - before))


def slow_clients(board):
    """80 connections that send a byte every 2 s, half of them in their heads and half in their
    bodies, hold none of the board's threads: the table is answered meanwhile, and each slow
    request is cut off at its deadline (20 s from its first byte) with 408."""
    slow = [connected(board, b"GET /api/table HTTP/1.1\r\nHost: board\r\nX-Slow: ") for _ in range(40)]
    slow += [connected(board, b"POST /api/progress HTTP/1.1\r\nHost: board\r\nContent-Length: 1000\r\n\r\n{")
             for _ in range(40)]
    stop = threading.Event()
    rounds = [0]

    def trickle():
        while not stop.is_set():
            for s in slow:
                try:
                    s.send(b"a")
                except OSError:
                    pass  # cut off already
            rounds[0] += 1
            stop.wait(2)
    trickling = threading.Thread(target=trickle)
    trickling.start()
    try:
        wait_for(lambda: rounds[0] >= 2, "the slow clients to send")
        started = time.monotonic()
        try:
            statuses = [board.request("GET", "/api/table")[0] for _ in range(10)]
        except OSError as error:
            statuses = [repr(error)]
        seconds = time.monotonic() - started
        check(statuses == [200] * 10, "the table is answered among slow clients: %s" % statuses)
        print("   10 table requests among 80 slow clients answered in %.3f s" % seconds, flush=True)
        answers = answers_on(slow)
    finally:
        stop.set()
        trickling.join()
    cut = [a for a in answers if a == (408, {"error": "the request came too slowly"})]
    check(len(cut) == len(slow), "every slow request is cut off with 408: %d of %d" % (len(cut), len(slow)))


def start_together(build, work, fresh_database, key_file, page, count=4, rounds=5):
    """Several instances started at once on an empty database: every one starts."""
    for round_number in range(rounds):
        database = fresh_database(round_number)
        boards, errors = [], []

        def start(i):
            try:
                boards.append(Board(build, work, database, key_file, page, "together%d-%d" % (round_number, i)))
            except RuntimeError as error:
                errors.append(str(error))
        threads = [threading.Thread(target=start, args=(i,)) for i in range(count)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for board in boards:
            board.stop()
        check(not errors, "instances starting together on a fresh database all start: %s" % errors)


def database_killed(pg, board):
    pg.kill()
    status, headers, _ = board.request("GET", "/api/table")
    check(status == 503 and "Retry-After" in headers, "an unreachable database answers 503 (%s)" % status)
    status, _, _ = board.request("POST", "/api/tickets", b"")
    check(status == 503, "no ticket without the database (%s)" % status)
    check(board.request("GET", "/index.html")[0] == 200, "the page is served while the database is away")
    pg.start()
    wait_for(lambda: board.request("GET", "/api/table")[0] == 200, "the board to find its database again")
    check(board.request("POST", "/api/tickets", b"")[0] == 201, "tickets again once the database is back")


def database_restarted(pg, board):
    """Connections the board kept open from before a restart are dead after it: found so
    before use, so that no request fails for them."""
    with ThreadPoolExecutor(8) as pool:  # several at once leave several connections in the pool
        list(pool.map(lambda _: board.request("GET", "/api/table"), range(8)))
    pg.kill()
    pg.start()
    statuses = [board.request("GET", "/api/table")[0] for _ in range(12)]
    check(statuses == [200] * 12, "every read after the database restarted answers 200: %s" % statuses)


def table_etag(board):
    """The table carries an ETag; asked with it, an unchanged table is a 304 without a body."""
    status, headers, _ = board.request("GET", "/api/table?period=week")
    tag = headers.get("ETag", "")
    check(status == 200 and tag.startswith('"'), "the table carries an ETag: %s" % headers)
    status, _, data = board.request("GET", "/api/table?period=week", headers={"If-None-Match": tag})
    check(status == 304 and data == b"", "asked with its ETag, an unchanged table answers 304: %s" % status)
    status, _, _ = board.request("GET", "/api/table?period=year")
    check(status == 400, "a period the board does not know is refused: %s" % status)


def port_held(build, work, database, key_file, page, board):
    """A second board on a port another holds exits with a clear error, and
    the first goes on answering every request alone."""
    log_path = os.path.join(work, "second.log")
    with open(log_path, "w") as log:
        second = subprocess.Popen(
            [os.path.join(build, "board", "quarzo-board"), "--listen", "127.0.0.1:%d" % board.port,
             "--database", database, "--key-file", key_file, "--page", page,
             "--pictures", os.path.join(build, "dist")],
            stdout=log, stderr=subprocess.STDOUT)
    said = lambda: open(log_path).read()
    wait_for(lambda: second.poll() is not None or "listening on" in said(), "the second board to end or listen")
    if second.poll() is None:
        second.kill()
        second.wait()
    check(second.returncode not in (0, None) and "listening on" not in said(),
          "a second board on a held port exits with an error")
    check("another program holds the port" in said(), "it says the port is held: " + said().strip()[-200:])
    check(all(board.request("GET", "/api/table")[0] == 200 for _ in range(12)), "the first board answers alone")


def scenario(build, work, database, key_file, recorded, pg=None):
    page = os.path.join(work, "page")
    os.makedirs(page)
    with open(os.path.join(page, "index.html"), "w") as f:
        f.write("<!doctype html><title>quarzo</title>")
    fast = Board(build, work, database, key_file, page, "fast", "--no-time-check")
    timed = Board(build, work, database, key_file, page, "timed", "--rate-limits", "4,240,20,10")
    try:
        check("THE TIME CHECK IS OFF" in fast.text(), "the board says loudly that the time check is off")
        check("TIME CHECK" not in timed.text(), "the time check is on by default")
        genuine_and_hostile(build, work, fast, timed, recorded)
        moderation(build, database)
        hide_a_row(build, database, timed)
        rate_limited(timed)
        connections(fast)
        port_held(build, work, database, key_file, page, fast)
        table_etag(fast)
        memory_bounded(build, work, database, key_file, page, recorded)
        if pg:
            database_restarted(pg, fast)
            database_killed(pg, fast)
            start_together(build, work, pg.fresh_database, key_file, page)
        else:
            queue_full(build, work, database, key_file, page, recorded)
            refused_at_the_head(fast)
            chunked_bodies_bounded(fast)
            slow_clients(fast)
            start_together(build, work, lambda n: "sqlite:" + os.path.join(work, "fresh%d.db" % n), key_file, page)
    finally:
        fast.stop()
        timed.stop()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "native"))
    # One key for both databases: the games recorded on the first are sent
    # to the second too, whose tables have never seen them.
    key = os.urandom(32).hex()
    recorded = []
    for name, use_postgres in (("sqlite", False), ("postgresql", True)):
        work = tempfile.mkdtemp(prefix="quarzo-board-test-")
        pg = None
        try:
            if use_postgres:
                pg = Postgres(work)
                database = pg.url
            else:
                database = "sqlite:" + os.path.join(work, "board.db")
            print("== board on " + name, flush=True)
            key_file = os.path.join(work, "board.key")
            with open(key_file, "w") as f:
                f.write(key)
            os.chmod(key_file, 0o600)
            scenario(build, work, database, key_file, recorded, pg)
        finally:
            if pg:
                pg.stop()
            shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
