#!/usr/bin/env python3
"""Benchmarks of quarzo-board on SQLite or PostgreSQL (figures, not a test).

1. Submissions verified per second: two whole recorded games sent again and
   again by several clients; each is read, checked and played back in full
   by a worker process before its claimed score (altered, so that no row is
   made and the same game can be sent again) is found wrong. From the two
   lengths, the figures for games of 2 and 10 minutes (7,200 and 36,000 frame
   steps at 60 a second).
2. The table's read latency through nginx (the deploy's configuration): wrk
   asks GET /api/table at about 1,000 requests a second, idle and then while
   enough clients send the shorter game that every worker always has one to
   play (four per core the board may run on), a few rounds of each.

The board runs on the cores named by --cpus (default 0-3), the clients and
nginx on the others, as a host would pin it.

Measured 2027-01-04 on a 15-core machine shared with other work, the board on
cores 8-11, 10 s a measurement, 3 rounds of reads (median, then the range);
the recorded games' lengths follow their tickets' seeds, so playback is
compared in frame steps played a second (verified a second x the game's steps):

                         table p99, idle   table p99, workers busy  frame steps/s while busy
  SQLite, before         3.5 (3.3-3.5) ms  92.7 (86.7-107.4) ms     2.38 M (15 workers)
  SQLite, after          1.1 (0.8-1.2) ms   9.6 (8.9-9.9) ms        2.41 M (3 workers)
  PostgreSQL, before     3.5 (3.4-3.5) ms  36.2 (35.7-36.6) ms      1.78 M (15 workers)
  PostgreSQL, after      1.1 (0.7-1.2) ms   7.8 (6.4-10.5) ms       2.18 M (3 workers)
  SQLite, pool           1.5 (1.2-1.6) ms   5.0 (4.1-5.0) ms        4.10 M (3 workers)
  PostgreSQL, pool       1.5 (1.1-1.6) ms   4.1 (3.9-4.4) ms        4.28 M (3 workers)

Before, wrk reached only 600-830 of its 1,000 reads a second while the workers
were busy; after, 953-979. "After" is the table answered from memory, workers
counted from the board's affinity with one core kept free of playback; "pool"
adds the long-lived worker processes (1.7x the frame steps on SQLite, 2.4x on
PostgreSQL, on one core fewer). On PostgreSQL a few submissions were answered
503 in every run, before and after. The fitted 2- and 10-minute figures need
games of clearly different lengths: when the two seeds give nearly the same
length they mean nothing.

usage: bench.py BUILD_DIR [SECONDS] [--cpus LIST] [--rounds N] [--database sqlite|postgresql]
       (default 20 s for each measurement, 3 rounds of the reads, SQLite; PostgreSQL is a
       server of the bench's own, as server_test.py starts one)
"""

import argparse
import contextlib
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "cluster"))
from server_test import Board, Postgres, ReplayFile, ROOT  # noqa: E402
from cluster_test import Nginx  # noqa: E402

RATE = 1000
CONNECTIONS = 40
SUBMITTERS_PER_CORE = 4

WRK_SCRIPT = """
-- Every connection waits between its requests so that all of them together
-- ask about %d a second.
function delay()
  return %d * 1000 / %d
end
"""


def table_reads(work, port, seconds, connections, rate):
    """wrk asking GET /api/table on `connections` at about `rate` a second: its finished process."""
    script = os.path.join(work, "rate.lua")
    with open(script, "w") as f:
        f.write(WRK_SCRIPT % (rate, connections, rate))
    return subprocess.run(["wrk", "-t2", "-c%d" % connections, "-d%ds" % seconds, "--latency", "-s", script,
                           "http://127.0.0.1:%d/api/table" % port], capture_output=True, text=True)


def latency_ms(wrk_output, percentile):
    """The percentile's latency from wrk's --latency distribution, in milliseconds."""
    found = re.search(r"^\s*%d%%\s+([\d.]+)(us|ms|s)\s*$" % percentile, wrk_output, re.M)
    if not found:
        raise RuntimeError("wrk gave no %d%% latency:\n%s" % (percentile, wrk_output))
    return float(found.group(1)) * {"us": 0.001, "ms": 1, "s": 1000}[found.group(2)]


def requests_per_second(wrk_output):
    return float(re.search(r"Requests/sec:\s+([\d.]+)", wrk_output).group(1))


def pinned_build(build, work, cpus):
    """A build folder whose quarzo-board runs on the given cores (its workers too, started from
    it), the rest of it the real build's."""
    pinned = os.path.join(work, "pinned")
    os.makedirs(os.path.join(pinned, "board"))
    os.symlink(os.path.join(build, "dist"), os.path.join(pinned, "dist"))
    launcher = os.path.join(pinned, "board", "quarzo-board")
    with open(launcher, "w") as f:
        f.write('#!/bin/sh\nexec taskset -c %s %s "$@"\n' % (cpus, os.path.join(build, "board", "quarzo-board")))
    os.chmod(launcher, 0o755)
    return pinned


def cores_of(cpus):
    """The cores of a list such as 0-3,8."""
    cores = set()
    for part in cpus.split(","):
        low, _, high = part.partition("-")
        cores.update(range(int(low), int(high or low) + 1))
    return cores


# Two whole games where the ship only waits until the game ends: the step's
# length decides how many frame steps the game's timers take (about 20,000
# and 30,000, depending on the seed). A 2-minute game has 7,200 steps and a
# 10-minute one 36,000.
IDLE_SCRIPT = "15 down space\n16 up space\n"
GAMES = (("shorter", IDLE_SCRIPT, 0.1), ("longer", IDLE_SCRIPT, 0.045))


def record_game(build, work, ticket, name, script_text, dt):
    folder = os.path.join(work, name)
    os.makedirs(folder)
    os.symlink(os.path.join(build, "dist", "gfx"), os.path.join(folder, "gfx"))
    script = os.path.join(ROOT, "tests", "play", "scripts", "game.txt")
    if script_text:
        script = os.path.join(folder, "script.txt")
        with open(script, "w") as f:
            f.write(script_text)
    path = os.path.join(folder, "game.qzrp")
    return path, subprocess.Popen(
        [os.path.join(build, "tools", "headless", "quarzo-headless"), "--dir", folder, "--input", script,
         "--dt", "%.7f" % dt, "--frames", "60000", "--record", path, "--ticket", ticket["ticket"],
         "--seed", str(ticket["seed"])], stdout=subprocess.DEVNULL)


def recorded_games(build, work, ticket, games):
    """Each game recorded under a ticket from ticket(), its score then altered so that the board
    plays it back in full and makes no row, and it can be sent again: name -> (frame steps, bytes)."""
    recordings = [(name, record_game(build, work, ticket(), name, text, dt)) for name, text, dt in games]
    recorded = {}
    for name, (path, process) in recordings:
        if process.wait() != 0:
            raise RuntimeError("quarzo-headless could not record")
        with open(path, "rb") as f:
            replay = ReplayFile(f.read())
        frames = int.from_bytes(replay.data[replay.score_at + 8:replay.score_at + 12], "little")
        if not replay.finished:
            raise RuntimeError("the %s game did not end within its frames" % name)
        recorded[name] = (frames, replay.with_score(replay.score + 1))
        print("%s game: %d frame steps, %d bytes" % (name, frames, len(replay.data)), flush=True)
    return recorded


# The refusals that come after a whole playback (the idle game scores nothing;
# a board before the rule that such a game makes no row answered the other).
AFTER_PLAYBACK = (b"the score in the replay is not the score played back", b"a game without points makes no row")


def keep_sending(board, body, stop, counts):
    """Counts the answers that came after a whole playback."""
    while not stop.is_set():
        status, _, answer = board.request("POST", "/api/runs", body)
        counts.append("played" if any(reason in answer for reason in AFTER_PLAYBACK) else status)


@contextlib.contextmanager
def sending(board, body, clients):
    """`clients` threads sending `body` again and again until the block ends: their answers so far."""
    stop = threading.Event()
    counts = []
    threads = [threading.Thread(target=keep_sending, args=(board, body, stop, counts)) for _ in range(clients)]
    for t in threads:
        t.start()
    try:
        yield counts
    finally:
        stop.set()
        for t in threads:
            t.join()


def throughput(board, body, seconds, clients):
    start = time.monotonic()
    with sending(board, body, clients) as counts:
        time.sleep(seconds)
    elapsed = time.monotonic() - start
    verified = sum(1 for s in counts if s == "played")
    return verified / elapsed, counts


def fill_postgres(pg, rows):
    pg.run("psql", "-h", pg.dir, "-p", str(pg.port), "-U", "postgres", "-v", "ON_ERROR_STOP=1", "-c",
           "INSERT INTO runs (ticket_id, sha256, name, score, level, date, version, replay)"
           " SELECT 'bench' || i, lpad(to_hex(i), 64, '0'), 'row' || i, i * 7 %% 1000, 1 + i %% 9, 1800000000 + i,"
           " '1.1', decode(repeat('78', 3000), 'hex') FROM generate_series(0, %d) AS i" % (rows - 1))


def fill_table(db_path, rows):
    db = sqlite3.connect(db_path)
    with db:
        for i in range(rows):
            db.execute("INSERT INTO runs (ticket_id, sha256, name, score, level, date, version, replay)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       ("bench%d" % i, "%064x" % i, "row%d" % i, i * 7 % 1000, 1 + i % 9, 1800000000 + i, "1.1",
                        b"x" * 3000))
    db.close()


def spread(values):
    return "median %.1f (%.1f-%.1f)" % (sorted(values)[len(values) // 2], min(values), max(values))


def read_rounds(work, proxy, board, body, seconds, rounds, submitters):
    """p99 of table reads through the proxy, idle and with the workers saturated, round by round."""
    idle, busy, verified = [], [], []
    for _ in range(rounds):
        idle.append(latency_ms(table_reads(work, proxy.port, seconds, CONNECTIONS, RATE).stdout, 99))
        started = time.monotonic()
        with sending(board, body, submitters) as counts:
            out = table_reads(work, proxy.port, seconds, CONNECTIONS, RATE).stdout
        busy.append(latency_ms(out, 99))
        verified.append(sum(1 for s in counts if s == "played") / (time.monotonic() - started))
        print("round: idle p99 %.2f ms; busy p99 %.2f ms, p50 %.2f ms, %.0f reads/s, %.1f verified/s" %
              (idle[-1], busy[-1], latency_ms(out, 50), requests_per_second(out), verified[-1]), flush=True)
    print("GET /api/table through nginx at about %d a second, %d rounds:" % (RATE, rounds))
    print("  idle p99 ms: " + spread(idle))
    print("  while %d clients keep the workers busy, p99 ms: %s; verified a second: %s" %
          (submitters, spread(busy), spread(verified)))


def main():
    arguments = argparse.ArgumentParser()
    arguments.add_argument("build", nargs="?", default=os.path.join(ROOT, "build", "native"))
    arguments.add_argument("seconds", nargs="?", type=int, default=20)
    arguments.add_argument("--cpus", default="0-3")
    arguments.add_argument("--rounds", type=int, default=3)
    arguments.add_argument("--database", choices=("sqlite", "postgresql"), default="sqlite")
    options = arguments.parse_args()
    build = os.path.abspath(options.build)
    seconds = options.seconds
    submitters = SUBMITTERS_PER_CORE * len(cores_of(options.cpus))
    # The clients and nginx keep off the board's cores.
    os.sched_setaffinity(0, (os.sched_getaffinity(0) - cores_of(options.cpus)) or os.sched_getaffinity(0))
    work = tempfile.mkdtemp(prefix="quarzo-board-bench-")
    board = proxy = pg = None
    try:
        key_file = os.path.join(work, "board.key")
        with open(key_file, "w") as f:
            f.write(os.urandom(32).hex())
        page = os.path.join(work, "page")
        os.makedirs(page)
        with open(os.path.join(page, "index.html"), "w") as f:
            f.write("<!doctype html><title>quarzo</title>")
        db_path = os.path.join(work, "board.db")
        if options.database == "postgresql":
            pg = Postgres(work)
        board = Board(pinned_build(build, work, options.cpus), work, pg.url if pg else "sqlite:" + db_path, key_file,
                      page, "bench", "--no-time-check", "--rate-limits", "1000000,1000000,1000000", "--queue", "256")
        if pg:
            fill_postgres(pg, 500)
        else:
            fill_table(db_path, 500)
        proxy = Nginx(work, [board.port, board.port])
        games = recorded_games(build, work, board.ticket, GAMES)

        # Per core, a playback costs a fixed start plus a share per frame step: fit both.
        points = []
        for name, (frames, body) in games.items():
            rate, counts = throughput(board, body, seconds, submitters)
            points.append((frames, 1 / rate))
            print("%s game (%d steps): %.1f submissions verified a second (answers: %s)" %
                  (name, frames, rate, sorted(set(map(str, counts)))), flush=True)
        (f1, t1), (f2, t2) = points
        per_frame = (t2 - t1) / (f2 - f1)
        fixed = t1 - per_frame * f1
        for minutes in (2, 10):
            frames = minutes * 60 * 60
            print("a %d-minute game (%d steps): %.1f submissions verified a second (fitted)" %
                  (minutes, frames, 1 / (fixed + per_frame * frames)))

        read_rounds(work, proxy, board, games["shorter"][1], seconds, options.rounds, submitters)
    finally:
        if proxy:
            proxy.stop()
        if board:
            board.stop()
        if pg:
            pg.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
