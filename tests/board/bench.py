#!/usr/bin/env python3
"""Benchmarks of quarzo-board on SQLite (figures, not a test).

1. Submissions verified per second: two whole recorded games sent again and
   again by several clients; each is read, checked and played back in full
   by a worker process before its claimed score (altered, so that no row is
   made and the same game can be sent again) is found wrong. From the two
   lengths, the figures for games of 2 and 10 minutes (7,200 and 36,000 frame
   steps at 60 a second).
2. The table's read latency: wrk asks GET /api/table at about 500 requests a
   second while the shorter game keeps arriving for playback.

usage: bench.py BUILD_DIR [SECONDS]   (default 20 s for each measurement)
"""

import contextlib
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from server_test import Board, ReplayFile, ROOT  # noqa: E402

RATE = 500
CONNECTIONS = 40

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


WRONG_SCORE = b"the score in the replay is not the score played back"


def keep_sending(board, body, stop, counts):
    """Counts the answers that came after a whole playback."""
    while not stop.is_set():
        status, _, answer = board.request("POST", "/api/runs", body)
        counts.append(status if WRONG_SCORE not in answer else "played")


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


def throughput(board, body, seconds, clients=4):
    start = time.monotonic()
    with sending(board, body, clients) as counts:
        time.sleep(seconds)
    elapsed = time.monotonic() - start
    verified = sum(1 for s in counts if s == "played")
    return verified / elapsed, counts


def fill_table(db_path, rows):
    db = sqlite3.connect(db_path)
    with db:
        for i in range(rows):
            db.execute("INSERT INTO runs (ticket_id, sha256, name, score, level, date, version, replay)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       ("bench%d" % i, "%064x" % i, "row%d" % i, i * 7 % 1000, 1 + i % 9, 1800000000 + i, "1.1",
                        b"x" * 3000))
    db.close()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "native"))
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    work = tempfile.mkdtemp(prefix="quarzo-board-bench-")
    board = None
    try:
        key_file = os.path.join(work, "board.key")
        with open(key_file, "w") as f:
            f.write(os.urandom(32).hex())
        page = os.path.join(work, "page")
        os.makedirs(page)
        db_path = os.path.join(work, "board.db")
        board = Board(build, work, "sqlite:" + db_path, key_file, page, "bench", "--no-time-check",
                      "--rate-limits", "1000000,1000000,1000000", "--queue", "64")
        fill_table(db_path, 500)
        games = recorded_games(build, work, board.ticket, GAMES)

        # Per core, a playback costs a fixed start plus a share per frame step: fit both.
        points = []
        for name, (frames, body) in games.items():
            rate, counts = throughput(board, body, seconds)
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

        with sending(board, games["shorter"][1], 2) as counts:
            out = table_reads(work, board.port, seconds, CONNECTIONS, RATE)
        print("GET /api/table (100 rows of 500) at about %d requests a second while %d submissions were "
              "played back:" % (RATE, sum(1 for s in counts if s == "played")))
        print(out.stdout)
    finally:
        if board:
            board.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
