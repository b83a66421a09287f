"""Starting and stopping the built tarnby-ftp for end-to-end tests."""
import os
import re
import signal
import socket
import subprocess
import threading

EXE = os.environ.get("TARNBY_EXE", "")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(*args, timeout=30):
    """Runs tarnby-ftp with the arguments; returns the CompletedProcess (text output)."""
    return subprocess.run([EXE] + [str(a) for a in args], capture_output=True, text=True,
                          timeout=timeout)


def snapshot(top):
    """Every path under top with the contents of its files."""
    found = {}
    for d, dirs, files in os.walk(top):
        for name in dirs:
            found[os.path.join(d, name)] = None
        for name in files:
            with open(os.path.join(d, name), "rb") as f:
                found[os.path.join(d, name)] = f.read()
    return found


class Server:
    """tarnby-ftp --headless on a free port; use as a context manager.

    Standard output is read all the time (log lines come before and after the "listening"
    line); the lines are kept in `lines`."""

    def __init__(self, home, extra=()):
        self.home = home
        self.extra = list(extra)
        self.port = None
        self.proc = None
        self.lines = []
        self._reader = None

    def __enter__(self):
        for _ in range(5):  # a free port can be taken between the probe and the bind
            self.port = free_port()
            self.proc = subprocess.Popen(
                [EXE, "--headless", "--home", self.home, "--port", str(self.port)] + self.extra,
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            self.lines = []
            for line in self.proc.stdout:
                self.lines.append(line)
                if re.search(r"listening on port (\d+)", line):
                    self._reader = threading.Thread(target=self._drain, daemon=True)
                    self._reader.start()
                    return self
            self.proc.wait(timeout=10)
        raise RuntimeError("server did not start: " + self.proc.stderr.read())

    def _drain(self):
        for line in self.proc.stdout:
            self.lines.append(line)

    def output(self):
        """Standard output so far (all of it once the server has ended)."""
        if self.proc.poll() is not None and self._reader:
            self._reader.join(timeout=10)
        return "".join(self.lines)

    def stop(self, sig=signal.SIGTERM, timeout=10):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        return self.proc.wait(timeout=timeout)

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self._reader:
            self._reader.join(timeout=10)
        self.proc.stdout.close()
        self.proc.stderr.close()
