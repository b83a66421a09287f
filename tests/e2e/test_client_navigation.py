"""Every common client finds its way: lftp, curl (each --ftp-method), wget and Python's ftplib
change directories, list, download and upload below a home directory a few levels deep. Clients
that walk a path one component at a time from "/C:" pass through the ancestors of what the
account may list (passage directories), which show only the way on and allow nothing else."""
import ftplib
import os
import subprocess
import tempfile
import time
import unittest

import tarnby
from xfer_server import drive

PAYLOAD = bytes(range(256)) * 40 + b"tail"


class Navigation(unittest.TestCase):
    """root/a/b/c/home is the account's home (all rights); its group may list root/shared/pub.
    root/a holds a file and a directory that lead nowhere."""

    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.root = os.path.realpath(tmp.name)
        self.data = self.path("data")
        self.local = self.path("local")
        self.home = self.path("a/b/c/home")
        for d in ("data", "local", "a/other", "a/b/c/home/sub/deeper", "a/b/c/home/sub/tree/inner",
                  "shared/pub", "shared/hidden"):
            os.makedirs(self.path(d))
        self.files = {
            "a/secret.txt": b"secret\n",
            "a/b/c/home/sub/readme.txt": b"readme\n",
            "a/b/c/home/sub/deeper/d.txt": b"deep\n",
            "a/b/c/home/sub/tree/x.txt": b"x\n",
            "a/b/c/home/sub/tree/inner/y.bin": PAYLOAD,
            "shared/pub/note.txt": b"note\n",
            "shared/loose.txt": b"loose\n",
            "local/up.bin": PAYLOAD,
        }
        for name, content in self.files.items():
            with open(self.path(name), "wb") as f:
                f.write(content)
        with open(os.path.join(self.data, "groups.dat"), "w", newline="") as f:
            f.write("[readers]\r\ndirnum=1\r\ndir0=%s\r\nperm0=R----LS-\r\n"
                    % drive(self.path("shared/pub")))
        made = tarnby.run("--home", self.data, "user", "add", "nav", "--password", "npw",
                          "--dir", self.home, "--perm", "RWDAMLSK", "--group", "readers")
        self.assertEqual(made.returncode, 0, made.stderr)
        self.server = tarnby.Server(self.data, ["--bind", "127.0.0.1"]).__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        # No client reads or writes the real user's configuration.
        self.env = dict(os.environ, HOME=self.local, XDG_CONFIG_HOME=self.local,
                        XDG_DATA_HOME=self.local, XDG_CACHE_HOME=self.local)

    def path(self, rel):
        return os.path.join(self.root, rel)

    def shown(self, rel):
        """A directory as clients see it: /C:/tmp/x/rel (without a final slash)."""
        return "/" + drive(os.path.join(self.root, rel) if rel else self.root).replace("\\", "/")

    def read(self, rel):
        with open(self.path(rel), "rb") as f:
            return f.read()

    def login(self):
        ftp = ftplib.FTP()
        ftp.encoding = "latin-1"
        ftp.connect("127.0.0.1", self.server.port, timeout=10)
        ftp.login("nav", "npw")
        self.addCleanup(ftp.close)
        return ftp

    def activity(self, text):
        """Waits for an activity line of nav's ending in text."""
        line = ") nav (127.0.0.1) %s\n" % text
        log = os.path.join(self.data, "logs", "Tarnby.log")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if os.path.exists(log):
                with open(log, encoding="latin-1") as f:
                    if line in f.read():
                        return True
            time.sleep(0.05)
        return False

    def lftp(self, commands):
        script = ("set net:max-retries 1; set net:timeout 10; set ftp:passive-mode on; "
                  "set ftp:ssl-allow no; set cmd:fail-exit no; open -u nav,npw ftp://127.0.0.1:%d; "
                  % self.server.port)
        return subprocess.run(["lftp", "-c", script + "; ".join(commands)], capture_output=True,
                              text=True, timeout=120, env=self.env, cwd=self.local)

    def run_client(self, *args):
        return subprocess.run(list(args), capture_output=True, timeout=120, env=self.env,
                              cwd=self.local)

    def url(self, rel):
        """A path below the login directory, or an absolute one (%2F keeps it absolute)."""
        if rel.startswith("/"):
            rel = "%2F" + rel[1:]
        return "ftp://127.0.0.1:%d/%s" % (self.server.port, rel)


class Lftp(Navigation):
    def test_a_session_of_cd_ls_get_mirror_and_put(self):
        sub = self.shown("a/b/c/home/sub")
        steps = [
            # (command, where pwd says the session is afterwards, if it is asked)
            ("cd sub", None),
            ("ls", None),
            ("get readme.txt -o got-readme.txt", None),
            ("cd deeper", None),
            ("pwd", sub + "/deeper"),
            ("cd ..", None),
            ("pwd", sub),
            ("cd %s/deeper" % sub, None),
            ("pwd", sub + "/deeper"),
            ("get d.txt -o got-d.txt", None),
            ("cd ..", None),
            ("mirror tree got-tree", None),
            ("put up.bin -o deeper/put.bin", None),
            ("cd missing", None),
            ("pwd", sub),
            ("cd readme.txt", None),
            ("pwd", sub),
        ]
        done = self.lftp([s[0] for s in steps])
        # Only the two cd commands into what is not a directory fail, and they say why.
        errors = done.stderr.splitlines()
        self.assertEqual(len(errors), 2, done.stderr)
        for error in errors:
            self.assertIn("501 CWD failed. Directory not found", error)
        # lftp's pwd shows a URL; its path is the directory, "/" written %2F.
        prefix = "ftp://nav:npw@127.0.0.1:%d/%%2F" % self.server.port
        lines = done.stdout.splitlines()
        self.assertEqual(["/" + line[len(prefix):] for line in lines if line.startswith(prefix)],
                         [s[1] for s in steps if s[1]])
        self.assertTrue(any(line.endswith(" readme.txt") for line in lines), done.stdout)
        self.assertEqual(self.read("local/got-readme.txt"), b"readme\n")
        self.assertEqual(self.read("local/got-d.txt"), b"deep\n")
        self.assertEqual(self.read("local/got-tree/x.txt"), b"x\n")
        self.assertEqual(self.read("local/got-tree/inner/y.bin"), PAYLOAD)
        self.assertEqual(self.read("a/b/c/home/sub/deeper/put.bin"), PAYLOAD)
        self.assertTrue(self.activity("has changed directory to: %s\\" % drive(self.path("a"))))

    def test_cd_through_passages_to_the_groups_directory(self):
        done = self.lftp(["cd %s" % self.shown("shared/pub"), "ls", "get note.txt -o n.txt",
                          "cd ..", "echo passage:", "ls", "get loose.txt -o l.txt", "cd hidden"])
        pub, passage = done.stdout.split("passage:\n")
        self.assertEqual(sorted(line.split()[-1] for line in pub.splitlines()),
                         [".", "..", "note.txt"])
        self.assertEqual(self.read("local/n.txt"), b"note\n")
        # shared/ is a passage: its listing shows pub alone, and nothing else is allowed there.
        self.assertEqual([line.split()[-1] for line in passage.splitlines()], ["pub"])
        self.assertFalse(os.path.exists(self.path("local/l.txt")))
        self.assertIn("500 Cannot RETR.", done.stderr)
        self.assertIn("501 CWD failed. No permission", done.stderr)


class Curl(Navigation):
    def test_every_ftp_method_downloads_and_uploads_in_subdirectories(self):
        for method in ("multicwd", "nocwd", "singlecwd"):
            for rel in ("sub/deeper/d.txt", self.shown("a/b/c/home/sub/deeper") + "/d.txt"):
                with self.subTest(method=method, url=rel):
                    got = self.run_client("curl", "-q", "-sS", "--max-time", "20", "--user",
                                          "nav:npw", "--ftp-method", method, self.url(rel))
                    self.assertEqual((got.returncode, got.stdout), (0, b"deep\n"), got.stderr)
            with self.subTest(method=method, upload=True):
                name = "sub/tree/inner/up-%s.bin" % method
                sent = self.run_client("curl", "-q", "-sS", "--max-time", "20", "--user",
                                       "nav:npw", "--ftp-method", method, "-T", "up.bin",
                                       self.url(name))
                self.assertEqual(sent.returncode, 0, sent.stderr)
                self.assertEqual(self.read("a/b/c/home/" + name), PAYLOAD)

    def test_listing_of_a_passage_directory(self):
        got = self.run_client("curl", "-q", "-sS", "--max-time", "20", "--user", "nav:npw",
                              "--list-only", self.url(self.shown("a") + "/"))
        self.assertEqual(got.returncode, 0, got.stderr)
        self.assertEqual(got.stdout.replace(b"\r\n", b"\n"), b"b\n")


class Wget(Navigation):
    def test_recursive_download(self):
        got = self.run_client("wget", "-q", "-r", "-nH", "--no-remove-listing",
                              "ftp://nav:npw@127.0.0.1:%d/sub/tree/" % self.server.port)
        self.assertEqual(got.returncode, 0, got.stderr)
        self.assertEqual(self.read("local/sub/tree/x.txt"), b"x\n")
        self.assertEqual(self.read("local/sub/tree/inner/y.bin"), PAYLOAD)


class Ftplib(Navigation):
    def test_down_and_up_and_what_is_refused(self):
        ftp = self.login()
        home = self.shown("a/b/c/home")
        self.assertEqual(ftp.pwd(), home + "/")
        ftp.cwd("sub")
        self.assertEqual(sorted(ftp.nlst()), [".", "..", "deeper", "readme.txt", "tree"])
        with self.assertRaises(ftplib.error_perm) as refused:
            list(ftp.mlsd())
        self.assertTrue(str(refused.exception).startswith("500 "), refused.exception)
        ftp.cwd("deeper")
        self.assertEqual(ftp.pwd(), home + "/sub/deeper/")
        # Up, past the home directory, to the drive's root; then down again.
        expected_up = [home + "/sub/", home + "/"] + [
            self.shown(p) + "/" for p in ("a/b/c", "a/b", "a", "")]
        for expected in expected_up:
            ftp.sendcmd("CDUP")
            self.assertEqual(ftp.pwd(), expected)
        parts = self.root.strip("/").split("/")
        while ftp.pwd() != "/C:/":
            ftp.cwd("..")
        for part in parts + ["a", "b", "c", "home", "sub", "deeper"]:
            ftp.cwd(part)
        self.assertEqual(ftp.pwd(), home + "/sub/deeper/")
        for missing in ("nothing", "d.txt", self.shown("a/b/c/home/gone")):
            with self.subTest(cwd=missing):
                with self.assertRaises(ftplib.error_perm) as refused:
                    ftp.cwd(missing)
                self.assertEqual(str(refused.exception), "501 CWD failed. Directory not found")
                self.assertEqual(ftp.pwd(), home + "/sub/deeper/")
        self.assertTrue(self.activity("was denied permission to: %s\\gone\\ (directory not found)"
                                      % drive(self.home)))
        # Without the right, the answer does not tell whether the directory exists.
        for elsewhere in (self.shown("a/other"), self.shown("a/none")):
            with self.assertRaises(ftplib.error_perm) as refused:
                ftp.cwd(elsewhere)
            self.assertEqual(str(refused.exception), "501 CWD failed. No permission")


class Passages(Navigation):
    def test_listings_show_exactly_the_subdirectories_on_the_way(self):
        ftp = self.login()
        parts = self.root.strip("/").split("/")
        expected = {"/C:/": [parts[0]]}
        for i in range(1, len(parts)):
            expected["/C:/" + "/".join(parts[:i]) + "/"] = [parts[i]]
        expected.update({
            self.shown("") + "/": ["a", "shared"],
            self.shown("a") + "/": ["b"],
            self.shown("a/b") + "/": ["c"],
            self.shown("a/b/c") + "/": ["home"],
            self.shown("shared") + "/": ["pub"],
        })
        for directory, names in expected.items():
            with self.subTest(directory=directory):
                self.assertTrue(ftp.sendcmd("CWD " + directory).startswith("250 "))
                self.assertEqual(sorted(ftp.nlst()), sorted(names))
                lines = []
                ftp.retrlines("LIST", lines.append)
                self.assertEqual(sorted(line[54:] for line in lines), sorted(names))
                self.assertTrue(all(line.startswith("d") for line in lines), lines)
        self.assertTrue(self.activity("has changed directory to: C:\\"))
        # Directories the account may list show everything.
        ftp.cwd(self.shown("shared/pub"))
        self.assertEqual(sorted(ftp.nlst()), [".", "..", "note.txt"])
        ftp.cwd(self.shown("a/b/c/home"))
        self.assertEqual(sorted(ftp.nlst()), [".", "..", "sub"])

    def test_nothing_else_is_allowed_in_a_passage_directory(self):
        ftp = self.login()
        before = tarnby.snapshot(self.path("a"))
        ftp.cwd(self.shown("a"))

        def transfer(command, data=b""):
            try:
                conn = ftp.transfercmd(command)
            except ftplib.error_perm as e:
                return str(e)
            with conn:
                if data:
                    conn.sendall(data)
                else:
                    while conn.recv(65536):
                        pass
            return ftp.voidresp()

        cases = [
            ("RETR secret.txt", lambda: transfer("RETR secret.txt"), "500 Cannot RETR."),
            ("STOR new.txt", lambda: transfer("STOR new.txt", b"new"), "501 Permission Denied"),
            ("APPE secret.txt", lambda: transfer("APPE secret.txt", b"more"), "500 Cannot APPE."),
            ("STOU", lambda: transfer("STOU", b"u"), "501 Permission Denied"),
            ("DELE secret.txt", None, "550 Cannot delete."),
            ("RNFR secret.txt", None, "500 Cannot RNFR."),
            ("MKD made", None, "550 '%s': can't create directory." % drive(self.path("a/made"))),
            ("RMD other", None, "500 Cannot remove directory."),
            # Refused alike whether the file exists or not.
            ("SIZE secret.txt", None, "501 Permission Denied"),
            ("SIZE missing.txt", None, "501 Permission Denied"),
            ("MDTM secret.txt", None,
             "550 '%s': no such file or directory." % drive(self.path("a/secret.txt"))),
            ("CWD other", None, "501 CWD failed. No permission"),
        ]
        for command, run, reply in cases:
            with self.subTest(command=command):
                if run is None:
                    with self.assertRaises(ftplib.error_perm) as refused:
                        ftp.sendcmd(command)
                    got = str(refused.exception)
                else:
                    got = run()
                self.assertEqual(got, reply)
                self.assertEqual(ftp.pwd(), self.shown("a") + "/")
        self.assertEqual(tarnby.snapshot(self.path("a")), before)


if __name__ == "__main__":
    unittest.main()
