"""The headless executable: arguments, greeting, refused login, clean end on signals, and what
it prints: the simple log, each event once; the protocol trace only with --verbose."""
import ftplib
import io
import os
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from tarnby import EXE, Server, free_port
from tarnby import run as run_tarnby


class MistypedWordsStartNothingTest(unittest.TestCase):
    """Help and words the program does not know print and end: no port is opened, no data
    directory is created (HOME and XDG_DATA_HOME point into an empty temporary directory)."""

    def run_alone(self, args, tmp):
        env = dict(os.environ, HOME=os.path.join(tmp, "home"),
                   XDG_DATA_HOME=os.path.join(tmp, "xdg-data"),
                   XDG_CONFIG_HOME=os.path.join(tmp, "xdg-config"))
        port = free_port()
        proc = subprocess.Popen([EXE] + args + ["--port", str(port)], env=env, cwd=tmp,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # A server would keep running and answer; this must end by itself and never listen.
        deadline = time.time() + 10
        while proc.poll() is None and time.time() < deadline:
            with socket.socket() as probe:
                probe.settimeout(0.2)
                self.assertNotEqual(probe.connect_ex(("127.0.0.1", port)), 0,
                                    "something listens on the port")
            time.sleep(0.01)
        if proc.poll() is None:
            proc.kill()
        out, err = proc.communicate(timeout=10)
        return proc.returncode, out, err

    def test_help_and_mistyped_words(self):
        for args, status, text in ((["-h"], 0, "Usage:"), (["help"], 0, "Usage:"),
                                   (["frob"], 2, "unknown command: frob"),
                                   (["users", "list"], 2, "unknown command: users"),
                                   (["--headless", "windows", "Minimize"], 2,
                                    "unknown command: Minimize")):
            with self.subTest(args=args), tempfile.TemporaryDirectory() as tmp:
                os.makedirs(os.path.join(tmp, "home"))
                code, out, err = self.run_alone(args, tmp)
                self.assertEqual(code, status, err)
                self.assertIn(text, out if status == 0 else err)
                if status == 2:
                    self.assertEqual(out, "")
                    self.assertIn("Usage:", err)
                self.assertEqual(sorted(os.listdir(tmp)), ["home"])
                self.assertEqual(os.listdir(os.path.join(tmp, "home")), [])


class HeadlessServerTest(unittest.TestCase):
    def test_session_with_ftplib_and_clean_stop(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig), tempfile.TemporaryDirectory() as home, \
                    Server(home) as server:
                ftp = ftplib.FTP()
                welcome = ftp.connect("127.0.0.1", server.port, timeout=10)
                self.assertTrue(welcome.startswith("220"))
                self.assertEqual(ftp.sendcmd("NOOP hello"), "200 Ok. Parameter was 'hello'.")
                with self.assertRaises(ftplib.error_perm) as refused:
                    ftp.login("nobody", "secret")
                self.assertEqual(str(refused.exception), "530 Login incorrect.")
                with self.assertRaises(ftplib.error_perm) as pwd:
                    ftp.sendcmd("PWD")
                self.assertEqual(str(pwd.exception), "530 Please login with USER and PASS.")
                self.assertEqual(ftp.quit(), "221 Goodbye.")
                self.assertEqual(server.stop(sig), 0)


class HeadlessOutputTest(unittest.TestCase):
    def session(self, extra):
        """Standard output of a server a client logged in to, uploaded to and downloaded from."""
        with tempfile.TemporaryDirectory() as tmp:
            data, home = os.path.join(tmp, "data"), os.path.join(tmp, "home")
            os.makedirs(home)
            made = run_tarnby("--home", data, "user", "add", "bob", "--password", "pw", "--dir",
                              home, "--perm", "RW---LS-")
            self.assertEqual(made.returncode, 0, made.stderr)
            with Server(data, ["--bind", "127.0.0.1"] + extra) as server:
                ftp = ftplib.FTP()
                ftp.connect("127.0.0.1", server.port, timeout=10)
                ftp.login("bob", "pw")
                ftp.storbinary("STOR up.txt", io.BytesIO(b"payload"))
                got = io.BytesIO()
                ftp.retrbinary("RETR up.txt", got.write)
                self.assertEqual(got.getvalue(), b"payload")
                ftp.quit()
                self.assertEqual(server.stop(), 0)
                return server.output()

    EVENTS = ["Server is online", "bob (127.0.0.1) has connected", "has uploaded: ",
              "has downloaded: ", "bob (127.0.0.1) has disconnected", "Server is offline"]
    TRACE = ["] USER bob", "] 230 User bob logged in.", "] STOR up.txt", "] 226 "]

    def test_simple_log_once_and_the_trace_only_when_verbose(self):
        for extra, traced in (([], False), (["--verbose"], True)):
            with self.subTest(extra=extra):
                out = self.session(extra)
                simple = [line for line in out.splitlines() if not line.startswith("raw: ")]
                for event in self.EVENTS:
                    self.assertEqual(sum(event in line for line in simple), 1, event + "\n" + out)
                for text in self.TRACE:
                    self.assertEqual(text in out, traced, text + "\n" + out)
                    self.assertFalse(any(text in line for line in simple), text)
                self.assertEqual("Server online" in out, traced)


if __name__ == "__main__":
    unittest.main()
