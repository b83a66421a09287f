"""Log lines as the owner gets them from tarnby-ftp --headless: whatever bytes a client puts in
its user name or a file name reach the log files and the screen escaped; a standard output
whose reader has gone (a closed "| tee") stops screen output, not the server."""
import ftplib
import os
import re
import signal
import socket
import subprocess
import tempfile
import unittest

import tarnby


def make_account(data, home, name="bob", password="pw"):
    made = tarnby.run("--home", data, "user", "add", name, "--password", password, "--dir", home,
                      "--perm", "R----LS-")
    if made.returncode != 0:
        raise RuntimeError(made.stderr)


def final_line(f):
    """The last line of the next reply (multi-line replies read whole)."""
    while True:
        line = f.readline()
        if len(line) < 4 or line[3:4] != b"-":
            return line


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class LogEscapingTest(unittest.TestCase):
    # Name bytes as sent, and how they must appear in a log line.
    NAMES = [
        (b"a\xe2\x80\xaetxt.exe", b"a\\u202Etxt.exe"),  # right-to-left override
        (b"b\xe2\x81\xa6c", b"b\\u2066c"),  # isolate
        (b"c\xc2\x85d", b"c\\u0085d"),  # C1 control as a code point (NEL)
        (b"d\x9be", b"d\\x9Be"),  # raw C1 byte: not UTF-8
        (b"e\xe9f", b"e\\xE9f"),  # Latin-1: not UTF-8
        ("café".encode(), "café".encode()),  # valid UTF-8 stays as it is
    ]

    def test_client_bytes_reach_files_and_screen_escaped(self):
        with tempfile.TemporaryDirectory() as tmp:
            data, home = os.path.join(tmp, "data"), os.path.join(tmp, "home")
            os.makedirs(home)
            for raw, _ in self.NAMES:
                with open(os.path.join(home.encode(), raw), "wb") as f:
                    f.write(b"x")
            make_account(data, home)
            with tarnby.Server(data, ["--bind", "127.0.0.1"]) as server:
                # A lone CR inside the line: the line reader ends lines at LF only.
                with socket.create_connection(("127.0.0.1", server.port), timeout=10) as s:
                    f = s.makefile("rb")
                    final_line(f)
                    s.sendall(b"USER a\rb\r\n")
                    self.assertTrue(final_line(f).startswith(b"331 "))
                    s.sendall(b"PASS pw\r\n")
                    self.assertEqual(final_line(f), b"530 Login incorrect.\r\n")

                ftp = ftplib.FTP(encoding="latin-1")
                ftp.connect("127.0.0.1", server.port, timeout=10)
                ftp.login("bob", "pw")
                for raw, _ in self.NAMES:
                    got = []
                    ftp.retrbinary("RETR " + raw.decode("latin-1"), got.append)
                    self.assertEqual(b"".join(got), b"x")
                ftp.quit()
                self.assertEqual(server.stop(), 0)
                screen = server.output()

            logs = os.path.join(data, "logs")
            simple = read_bytes(os.path.join(logs, "Tarnby.log"))
            raw_log = read_bytes(os.path.join(logs, "FTP.log"))
            self.assertIn(b"USER a\\rb \r\n", raw_log)
            for sent, shown in self.NAMES:
                self.assertIn(b"has downloaded: ", simple)
                self.assertIn(shown + b"\r\n", simple)
                self.assertIn(b"RETR " + shown + b" \r\n", raw_log)
                self.assertIn(shown.decode(), screen)
            for text in (simple, raw_log):
                for bad in (b"\xe2\x80\xae", b"\xe2\x81\xa6", b"\xc2\x85", b"\x9b", b"\xe9f",
                            b"a\rb"):
                    self.assertNotIn(bad, text)
                # Every line is well-formed UTF-8 and ends with CR LF only where it ends.
                text.decode("utf-8")
                self.assertEqual(text.count(b"\r"), text.count(b"\n"))


class ClosedStandardOutputTest(unittest.TestCase):
    def test_server_outlives_a_closed_output_pipe(self):
        with tempfile.TemporaryDirectory() as tmp:
            data, home = os.path.join(tmp, "data"), os.path.join(tmp, "home")
            os.makedirs(home)
            make_account(data, home)
            for _ in range(5):  # a free port can be taken between the probe and the bind
                port = tarnby.free_port()
                proc = subprocess.Popen(
                    [tarnby.EXE, "--headless", "--home", data, "--port", str(port), "--bind",
                     "127.0.0.1"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                started = any(re.search(rb"listening on port", line) for line in proc.stdout)
                if started:
                    break
                proc.wait(timeout=10)
            self.assertTrue(started)
            try:
                proc.stdout.close()  # the reader goes away
                for _ in range(3):  # each login writes log lines to the screen
                    ftp = ftplib.FTP()
                    ftp.connect("127.0.0.1", port, timeout=10)
                    self.assertEqual(ftp.login("bob", "pw"), "230 User bob logged in.")
                    self.assertEqual(ftp.sendcmd("NOOP"), "200 Ok. Parameter was ''.")
                    ftp.quit()
                self.assertIsNone(proc.poll())
                proc.send_signal(signal.SIGTERM)
                self.assertEqual(proc.wait(timeout=10), 0)
                err = proc.stderr.read().decode()
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
                proc.stderr.close()
            self.assertEqual(err.count("standard output failed (Broken pipe)"), 1, err)
            simple = read_bytes(os.path.join(data, "logs", "Tarnby.log"))
            self.assertEqual(simple.count(b"bob (127.0.0.1) has connected"), 3)


if __name__ == "__main__":
    unittest.main()
