"""Starting and stopping the built tarnby-ftp for end-to-end tests."""
import os
import re
import signal
import socket
import subprocess

EXE = os.environ.get("TARNBY_EXE", "")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """tarnby-ftp --headless on a free port; use as a context manager."""

    def __init__(self, home, extra=()):
        self.home = home
        self.extra = list(extra)
        self.port = None
        self.proc = None

    def __enter__(self):
        for _ in range(5):  # a free port can be taken between the probe and the bind
            self.port = free_port()
            self.proc = subprocess.Popen(
                [EXE, "--headless", "--home", self.home, "--port", str(self.port)] + self.extra,
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            line = self.proc.stdout.readline()
            if re.search(r"listening on port (\d+)", line):
                return self
            self.proc.wait(timeout=10)
        raise RuntimeError("server did not start: " + self.proc.stderr.read())

    def stop(self, sig=signal.SIGTERM, timeout=10):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        return self.proc.wait(timeout=timeout)

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()
