"""Servers for transfer tests: the engine's test server (ftp_test_server) with a controlled
owner, and the real product (tarnby-ftp --headless) with an account made by its command line.
Both start, log in and stop the same way."""
import ftplib
import os
import socket
import subprocess
import tempfile

import tarnby

EXE = os.environ.get("TARNBY_TEST_SERVER", "")
USER = "tester"
PASSWORD = "pw"


def drive(path):
    """A POSIX path in the server's drive form: /tmp/x -> C:\\tmp\\x."""
    return "C:" + path.replace("/", "\\")


def free_port_run(count):
    """The first of count consecutive ports that are free right now."""
    for _ in range(50):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            base = s.getsockname()[1]
        if base + count > 65535:
            continue
        held = []
        try:
            for p in range(base, base + count):
                t = socket.socket()
                held.append(t)
                t.bind(("127.0.0.1", p))
            return base
        except OSError:
            continue
        finally:
            for t in held:
                t.close()
    raise RuntimeError("no run of free ports")


class _Client:
    """What the tests do with a running server: its process, and logins as the one account."""

    def alive(self):
        return self.proc.poll() is None

    def fd_count(self):
        return len(os.listdir("/proc/%d/fd" % self.proc.pid))

    def login(self, passive=True):
        ftp = ftplib.FTP()
        ftp.encoding = "latin-1"  # names are bytes on the server side
        ftp.connect("127.0.0.1", self.port, timeout=10)
        ftp.login(USER, PASSWORD)
        ftp.set_pasv(passive)
        return ftp

    def url(self, name=""):
        return "ftp://%s:%s@127.0.0.1:%d/%s" % (USER, PASSWORD, self.port, name)


class Server(_Client):
    """ftp_test_server on a free port of 127.0.0.1; use as a context manager."""

    def __init__(self, home, pasv_range=None, user=None, exe=None):
        self.home = home
        self.args = [exe or EXE, "--home", home, "--user", USER, "--pass", PASSWORD]
        if pasv_range:
            self.args += ["--pasv-start", str(pasv_range[0]), "--pasv-size", str(pasv_range[1])]
        self.run_as = user
        self.proc = None
        self.port = None

    def __enter__(self):
        kw = {"user": self.run_as} if self.run_as is not None else {}
        self.proc = subprocess.Popen(self.args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True, **kw)
        line = self.proc.stdout.readline()
        if not line.strip().isdigit():
            self.proc.kill()
            raise RuntimeError("server did not start: " + self.proc.stderr.read())
        self.port = int(line)
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()



class ProductServer(_Client):
    """tarnby-ftp --headless on 127.0.0.1 with its data in a temporary directory of its own and
    one account, made with the command line, that has every right in home and below it."""

    def __init__(self, home, perm="RWDAMLSK"):
        self.home = home
        self.perm = perm
        self.data = None
        self.server = None
        self.proc = None
        self.port = None

    def __enter__(self):
        self.data = tempfile.TemporaryDirectory()
        try:
            made = tarnby.run("--home", self.data.name, "user", "add", USER, "--password",
                              PASSWORD, "--dir", self.home, "--perm", self.perm)
            if made.returncode != 0:
                raise RuntimeError("user add failed: " + made.stderr)
            self.server = tarnby.Server(self.data.name, ["--bind", "127.0.0.1"]).__enter__()
        except BaseException:
            self.data.cleanup()
            raise
        self.proc = self.server.proc
        self.port = self.server.port
        return self

    def __exit__(self, *exc):
        try:
            status = self.server.stop()
            if status != 0 and exc[0] is None:
                raise RuntimeError("tarnby-ftp ended with status %d" % status)
        finally:
            self.server.__exit__(*exc)
            self.data.cleanup()


def raw(ftp, line):
    """Sends one command and returns its whole reply text, whatever its code."""
    ftp.putcmd(line)
    return ftp.getmultiline()
