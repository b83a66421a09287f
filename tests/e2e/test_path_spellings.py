"""Doubled separators and "." components lead where the file system takes them: a group entry
that refuses pub/private, under one that grants pub, holds for every command that takes a path,
however the path is spelled; spellings of granted paths work, and the replies show the path in
its plain form (one separator, no "." component)."""
import ftplib
import os
import shutil
import tempfile
import unittest

import tarnby
from xfer_server import drive

NOTE = b"note\n"
SECRET = b"secret\n"


class PathSpellings(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        root = os.path.realpath(tmp.name)
        data = os.path.join(root, "data")
        self.home = os.path.join(root, "home")
        self.pub = os.path.join(self.home, "pub")
        self.private = os.path.join(self.pub, "private")
        os.makedirs(data)
        self.lay_out()
        # The account itself may only list its home; its group refuses everything in
        # pub\private and grants everything in the rest of pub (the first entry that covers a
        # path decides).
        with open(os.path.join(data, "groups.dat"), "w", newline="") as f:
            f.write("[sharers]\r\ndirnum=2\r\ndir0=%s\r\nperm0=--------\r\n"
                    "dir1=%s\r\nperm1=RWDAMLSK\r\n" % (drive(self.private), drive(self.pub)))
        made = tarnby.run("--home", data, "user", "add", "walker", "--password", "wpw",
                          "--dir", self.home, "--perm", "-----L--", "--group", "sharers")
        self.assertEqual(made.returncode, 0, made.stderr)
        self.server = tarnby.Server(data, ["--bind", "127.0.0.1"]).__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        # The home directory as clients name it: /C:/tmp/x/home and \C:\tmp\x\home.
        self.abs_slash = "/" + drive(self.home).replace("\\", "/")
        self.abs_back = "\\" + drive(self.home)

    def lay_out(self):
        """pub with note.txt and sub/, pub/private with secret.txt and empty/, afresh."""
        shutil.rmtree(self.pub, ignore_errors=True)
        for d in (os.path.join(self.private, "empty"), os.path.join(self.pub, "sub")):
            os.makedirs(d)
        for path, content in ((os.path.join(self.pub, "note.txt"), NOTE),
                              (os.path.join(self.private, "secret.txt"), SECRET)):
            with open(path, "wb") as f:
                f.write(content)

    def login(self):
        ftp = ftplib.FTP()
        ftp.encoding = "latin-1"
        ftp.connect("127.0.0.1", self.server.port, timeout=10)
        ftp.login("walker", "wpw")
        self.addCleanup(ftp.close)
        return ftp

    def refused(self, call):
        """The reply of a call that must fail with a 5xx reply."""
        with self.assertRaises(ftplib.error_perm) as caught:
            call()
        return str(caught.exception)

    def transfer(self, ftp, command, data=b""):
        """Runs a transfer command; returns its reply (a refusal, or the final reply)."""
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

    def spellings(self):
        """(directory to change into first or None, spelling of pub/private from there)."""
        return [
            (None, "pub//private"),
            (None, "pub\\\\private"),
            (None, self.abs_slash + "/pub//private"),
            (None, self.abs_back + "\\pub\\\\private"),
            (None, "pub///private"),
            ("pub/.", "private"),
            ("pub\\.", "private"),
            ("pub//", "private"),
            (self.abs_slash + "/pub/.", "private"),
        ]

    def commands(self):
        """(name, run(ftp, p) -> reply, expected reply code) with p spelling pub/private."""

        def cwd_then_list(ftp, p):
            reply = self.refused(lambda: ftp.cwd(p))
            lines = []
            ftp.retrlines("LIST", lines.append)
            self.assertFalse(any("secret.txt" in line for line in lines), lines)
            return reply

        def stou(ftp, p):
            try:
                ftp.cwd(p)
            except ftplib.error_perm:
                pass  # wherever the session stays, nothing may land in pub/private
            return self.transfer(ftp, "STOU", b"unique\n")

        def rnto(ftp, p):
            self.assertEqual(ftp.sendcmd("RNFR %s/pub/note.txt" % self.abs_slash)[:3], "350")
            return self.refused(lambda: ftp.sendcmd("RNTO %s/moved.txt" % p))

        def send(command):
            return lambda ftp, p: self.refused(lambda: ftp.sendcmd(command % p))

        return [
            ("CWD+LIST", cwd_then_list, "501"),
            ("RETR", lambda ftp, p: self.transfer(ftp, "RETR %s/secret.txt" % p), "500"),
            ("STOR", lambda ftp, p: self.transfer(ftp, "STOR %s/new.txt" % p, b"new\n"), "501"),
            ("APPE", lambda ftp, p: self.transfer(ftp, "APPE %s/secret.txt" % p, b"more\n"),
             "500"),
            ("STOU", stou, None),
            ("DELE", send("DELE %s/secret.txt"), "550"),
            ("RNFR", send("RNFR %s/secret.txt"), "500"),
            ("RNTO", rnto, "500"),
            ("MKD", send("MKD %s/made"), "550"),
            ("RMD", send("RMD %s/empty"), "500"),
            ("SIZE", send("SIZE %s/secret.txt"), "501"),
            ("MDTM", send("MDTM %s/secret.txt"), "550"),
        ]

    def test_refused_entry_holds_for_every_spelling(self):
        before = tarnby.snapshot(self.private)
        for name, run, code in self.commands():
            for first, spelled in self.spellings():
                with self.subTest(command=name, cwd=first, path=spelled):
                    self.lay_out()
                    ftp = self.login()
                    if first:
                        self.assertEqual(ftp.sendcmd("CWD " + first)[:3], "250")
                    reply = run(ftp, spelled)
                    if code:
                        self.assertEqual(reply[:3], code, reply)
                    # Whatever path a reply names, it names it plainly.
                    self.assertNotIn("\\\\", reply)
                    self.assertNotIn("\\.\\", reply)
                    self.assertEqual(tarnby.snapshot(self.private), before)
                    with open(os.path.join(self.pub, "note.txt"), "rb") as f:
                        self.assertEqual(f.read(), NOTE)
                    ftp.quit()

    def test_directory_rename_never_carries_an_entry_away(self):
        """pub holds the refusing pub/private entry: renamed to pub2, private's files would be
        free under pub's rights. pub/sub holds no entry and renames like a file."""
        before = tarnby.snapshot(self.pub)
        ftp = self.login()
        for spelled in ("pub", "pub/", "pub/.", self.abs_slash + "/pub", self.abs_back + "\\pub"):
            with self.subTest(rnfr=spelled):
                self.assertEqual(self.refused(lambda: ftp.sendcmd("RNFR " + spelled)),
                                 "500 Cannot RNFR.")
                self.assertEqual(self.refused(lambda: ftp.rename(spelled, "pub2"))[:3], "500")
                self.assertEqual(self.refused(lambda: ftp.sendcmd("RNTO pub/pub2")),
                                 "550 '': no such file or directory.")
        self.assertEqual(tarnby.snapshot(self.pub), before)
        self.assertEqual(self.transfer(ftp, "RETR pub2/private/secret.txt")[:1], "5")
        self.assertEqual(self.refused(lambda: ftp.rename("pub/private", "pub/open"))[:3], "500")

        self.assertEqual(ftp.rename("pub/sub", "pub/sub2")[:3], "250")
        self.assertTrue(os.path.isdir(os.path.join(self.pub, "sub2")))
        self.assertFalse(os.path.exists(os.path.join(self.pub, "sub")))
        self.assertEqual(ftp.sendcmd("CWD pub/sub2")[:3], "250")
        ftp.cwd(self.abs_slash)
        # Out of pub into the home directory: the account may not write there.
        self.assertEqual(self.refused(lambda: ftp.rename("pub/sub2", "sub2")),
                         "500 Cannot RNTO.")
        self.assertTrue(os.path.isdir(os.path.join(self.pub, "sub2")))

    def test_spellings_of_granted_paths_work_and_replies_are_plain(self):
        home = drive(self.home)
        shown = home.replace("\\", "/")
        ftp = self.login()
        self.assertEqual(ftp.sendcmd("CWD pub//sub"),
                         '250 CWD command successful. "%s/pub/sub/" is current directory.' % shown)
        self.assertEqual(ftp.sendcmd("CWD %s\\pub\\." % self.abs_back),
                         '250 CWD command successful. "%s/pub/" is current directory.' % shown)
        self.assertEqual(ftp.sendcmd("PWD"), '257 "/%s/pub/" is current directory.' % shown)
        got = []
        ftp.retrbinary("RETR %s//pub///note.txt" % self.abs_slash, got.append)
        self.assertEqual(b"".join(got), NOTE)
        self.assertEqual(ftp.sendcmd("SIZE %s\\pub\\\\note.txt" % self.abs_back), "213 5")
        self.assertEqual(ftp.sendcmd("MKD sub//made/."),
                         "257 '%s\\pub\\sub\\made\\': directory created." % home)
        self.assertTrue(os.path.isdir(os.path.join(self.pub, "sub", "made")))
        self.assertEqual(ftp.sendcmd("DELE %s\\pub\\\\note.txt" % self.abs_back),
                         "250 File '%s\\pub\\note.txt' deleted." % home)
        self.assertFalse(os.path.exists(os.path.join(self.pub, "note.txt")))


if __name__ == "__main__":
    unittest.main()
