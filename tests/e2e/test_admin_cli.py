"""Command-line administration with the real executable, and logins with real FTP clients."""
import ftplib
import os
import subprocess
import tempfile
import time
import unittest

from tarnby import EXE, Server, run


def curl(*args, timeout=20):
    return subprocess.run(["curl", "--silent", "--show-error", "--max-time", "15"] + list(args),
                          capture_output=True, timeout=timeout)


class AdminCliTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.home = os.path.join(self.tmp.name, "data")
        self.files = os.path.join(self.tmp.name, "files")
        os.makedirs(self.files)
        with open(os.path.join(self.files, "hello.txt"), "w") as f:
            f.write("hello\n")

    def tearDown(self):
        self.tmp.cleanup()

    def cli(self, *args):
        return run("--home", self.home, *args)

    def test_account_from_the_command_line_logs_in_with_curl(self):
        out = self.cli("user", "add", "demo", "--password", "pw", "--dir", self.files,
                       "--perm", "RW---LS-")
        self.assertEqual(out.returncode, 0, out.stderr)
        out = self.cli("user", "add", "reader", "--password", "rd", "--dir", self.files,
                       "--perm", "R----LS-")
        self.assertEqual(out.returncode, 0, out.stderr)
        refused = self.cli("user", "add", "DEMO", "--password", "x", "--dir", self.files)
        self.assertEqual(refused.returncode, 1)
        self.assertIn("User already exists please choose a different account name",
                      refused.stderr)

        with Server(self.home) as server:
            url = "ftp://127.0.0.1:%d/" % server.port
            listing = curl("--user", "demo:pw", url)
            self.assertEqual(listing.returncode, 0, listing.stderr)
            self.assertIn(b"hello.txt", listing.stdout)
            got = curl("--user", "demo:pw", url + "hello.txt")
            self.assertEqual(got.stdout, b"hello\n")

            upload = os.path.join(self.tmp.name, "up.txt")
            with open(upload, "w") as f:
                f.write("up\n")
            sent = curl("--user", "demo:pw", "-T", upload, url)
            self.assertEqual(sent.returncode, 0, sent.stderr)
            self.assertTrue(os.path.exists(os.path.join(self.files, "up.txt")))

            # The account's rights hold: no W, no upload.
            os.remove(os.path.join(self.files, "up.txt"))
            denied = curl("--user", "reader:rd", "-T", upload, url)
            self.assertNotEqual(denied.returncode, 0)
            self.assertFalse(os.path.exists(os.path.join(self.files, "up.txt")))

            wrong = curl("--user", "demo:nope", url)
            self.assertNotEqual(wrong.returncode, 0)
            self.assertEqual(server.stop(), 0)
        self.assertIn("demo (127.0.0.1) has connected", server.output())

    def test_changes_reach_a_running_server(self):
        with Server(self.home) as server:
            started = time.time()
            deadline = started + 10
            self.assertEqual(self.cli("user", "list").stdout, "No accounts.\n")
            out = self.cli("user", "add", "late", "--password", "pw", "--dir", self.files)
            self.assertEqual(out.returncode, 0, out.stderr)
            while True:  # the server looks at changed files once a second
                ftp = ftplib.FTP()
                ftp.connect("127.0.0.1", server.port, timeout=10)
                try:
                    self.assertTrue(ftp.login("late", "pw").startswith("230"))
                    ftp.quit()
                    break
                except ftplib.error_perm:
                    ftp.close()
                    self.assertLess(time.time(), deadline)
                    time.sleep(0.2)

            self.assertEqual(self.cli("ban", "add", "late").returncode, 0)
            while True:
                ftp = ftplib.FTP()
                ftp.connect("127.0.0.1", server.port, timeout=10)
                try:
                    ftp.login("late", "pw")
                    ftp.quit()
                    self.assertLess(time.time(), deadline)
                    time.sleep(0.2)
                except ftplib.error_perm as refused:
                    self.assertEqual(str(refused), "530 Login incorrect.")
                    ftp.close()
                    break
            # A start without any account says how to make one, a second after start.
            time.sleep(max(0.0, started + 1.5 - time.time()))
            self.assertEqual(server.stop(), 0)
            self.assertIn("No account exists yet", server.proc.stderr.read())



# The command line as a new user meets it: arguments -> exit status, standard output, standard
# error, and the files it leaves. Each case runs in a fresh directory ("{t}" in a text stands for
# it) with HOME and the XDG directories inside it; "files" is there as a home directory, and the
# setup may add a data directory "data" holding the account "alice".
USAGE = "user add NAME --password P --dir PATH"
NONE = set()
MADE_DATA = {"data", "data/users.dat", "data/users.dat.lock"}
MADE_BANS = {"data", "data/bans.dat", "data/bans.dat.lock"}


def add(name, password="pw", *more):
    return ["--home", "data", "user", "add", name, "--password", password, "--dir", "files"] + \
        list(more)


CASES = [
    # (what, setup, args, status, stdout, stderr, files created)
    # Help, and words and options the program does not know: nothing starts.
    ("-h", None, ["-h"], 0, "Usage:", "", NONE),
    ("help", None, ["help"], 0, USAGE, "", NONE),
    ("--help", None, ["--help"], 0, "--create-dir", "", NONE),
    ("help after a command", None, ["user", "add", "--help"], 0, "Usage:", "", NONE),
    ("mistyped word", None, ["frob"], 2, "",
     "tarnby-ftp: unknown command: frob\n\nUsage:", NONE),
    ("mistyped command", None, ["--home", "data", "users", "list"], 2, "",
     "tarnby-ftp: unknown command: users\n\nUsage:", NONE),
    ("word in another case", None, ["Windows"], 2, "", "unknown command: Windows", NONE),
    ("unknown option", None, ["--bogus"], 2, "", "tarnby-ftp: unknown option --bogus", NONE),
    ("port out of range", None, ["--port", "70000"], 2, "",
     "invalid port for --port: 70000 (1-65535)", NONE),
    ("option without its value", None, ["--home"], 2, "", "option --home needs a value", NONE),
    ("server options with a command", None, ["--port", "21", "user", "list"], 2, "",
     "user list: --headless, --verbose, --port and --bind are for running the server", NONE),
    ("command without its verb", None, ["ban"], 2, "", "ban: missing command", NONE),
    ("missing option", None, ["user", "add", "x", "--password", "p"], 2, "",
     "user add: --dir is required", NONE),
    ("bad rights", None, add("x", "p", "--perm", "Z"), 2, "", "user add: invalid --perm Z", NONE),
    ("option given twice", None, add("x", "p", "--dir", "other"), 2, "",
     "user add: option --dir is given more than once", NONE),
    ("option of another command", None, ["user", "list", "--password", "p"], 2, "",
     "user list: unknown option --password", NONE),
    # Names and passwords the server could never use.
    ("name too long for USER", None, add("n" * 251), 2, "",
     "user add: the name is longer than 250 characters", NONE),
    ("name with a tab", None, add("a\tb"), 2, "", "user add: the name contains a tab", NONE),
    ("name with brackets", None, add("[x]"), 2, "", "users.dat cannot hold", NONE),
    ("name with =", None, add("a=b"), 2, "", "users.dat cannot hold", NONE),
    ("name with a trailing blank", None, add("bob "), 2, "",
     "user add: the name begins or ends with a blank", NONE),
    ("password with a leading blank", None, add("bob", " pw"), 2, "",
     "user add: the password begins or ends with a blank", NONE),
    # A data directory that does not exist is not an empty one.
    ("list without data directory", None, ["--home", "data", "user", "list"], 1, "",
     "tarnby-ftp: no data directory at {t}/data\n", NONE),
    ("delete without data directory", None, ["--home", "data", "user", "delete", "a"], 1, "",
     "no data directory at {t}/data", NONE),
    ("bans without data directory", None, ["--home", "data", "ban", "list"], 1, "",
     "no data directory at {t}/data", NONE),
    ("data directory that is a file", "plain", ["--home", "plain", "user", "list"], 1, "",
     "no data directory at {t}/plain", NONE),
    ("empty account list", "empty", ["--home", "data", "user", "list"], 0, "No accounts.\n", "",
     NONE),
    ("empty ban list", "empty", ["--home", "data", "ban", "list"], 0, "No bans.\n", "", NONE),
    ("empty list for scripts", "empty", ["--home", "data", "user", "list", "--format", "tsv"], 0,
     "", "", NONE),
    # Adding makes the data directory and says so; a refusal leaves nothing.
    ("first account", None, add("alice"), 0,
     "Created data directory {t}/data\nUser alice added\n", "", MADE_DATA),
    ("first ban", None, ["--home", "data", "ban", "add", "10.0.0.1"], 0,
     "Created data directory {t}/data\nBan 10.0.0.1 added\n", "", MADE_BANS),
    ("ban refused", None, ["--home", "data", "ban", "add", "carol"], 1, "",
     "carol is not a valid account or valid IP address", NONE),
    ("missing home directory", None,
     ["--home", "data", "user", "add", "b", "--password", "p", "--dir", "new"], 1, "",
     "tarnby-ftp: home directory {t}/new does not exist; create it first or pass --create-dir\n",
     NONE),
    ("home directory made", None,
     ["--home", "data", "user", "add", "b", "--password", "p", "--dir", "new/home",
      "--create-dir"], 0,
     "Created data directory {t}/data\nCreated home directory {t}/new/home\nUser b added\n", "",
     MADE_DATA | {"new", "new/home"}),
    ("blank password", None, add("b", ""), 1, "",
     "tarnby-ftp: a password is required (pass --allow-blank-password to allow none)\n", NONE),
    ("blank password allowed", None, add("b", "", "--allow-blank-password"), 0,
     "Created data directory {t}/data\nUser b added\n", "", MADE_DATA),
    ("existing name", "alice",
     ["--home", "data", "user", "add", "ALICE", "--password", "p", "--dir", "new",
      "--create-dir"], 1, "",
     "User already exists please choose a different account name", NONE),
    ("unknown group", "alice", add("b", "p", "--group", "staff"), 1, "",
     "Group staff doesn't exist", NONE),
    # Lists.
    ("account list", "alice", ["--home", "data", "user", "list"], 0,
     "Name   Enabled  Group  Home{pad}  Rights\nalice  yes      -      {t}/files  RW---LS-\n", "",
     NONE),
    ("account list for scripts", "alice", ["user", "list", "--home", "data", "--format", "tsv"],
     0, "alice\tyes\t\t{t}/files\tRW---LS-\n", "", NONE),
]


class CommandLineTableTest(unittest.TestCase):
    def run_case(self, tmp, setup, args):
        env = dict(os.environ, HOME=os.path.join(tmp, "home"),
                   XDG_DATA_HOME=os.path.join(tmp, "xdg-data"),
                   XDG_CONFIG_HOME=os.path.join(tmp, "xdg-config"))
        os.makedirs(os.path.join(tmp, "home"))
        os.makedirs(os.path.join(tmp, "files"))
        if setup == "plain":
            open(os.path.join(tmp, "plain"), "w").close()
        elif setup == "empty":
            os.makedirs(os.path.join(tmp, "data"))
        elif setup == "alice":
            made = subprocess.run([EXE, "--home", "data", "user", "add", "alice", "--password",
                                   "pw", "--dir", "files", "--perm", "RW---LS-"], cwd=tmp, env=env,
                                  capture_output=True, text=True, timeout=30)
            self.assertEqual(made.returncode, 0, made.stderr)
        before = self.tree(tmp)
        out = subprocess.run([EXE] + args, cwd=tmp, env=env, capture_output=True, text=True,
                             timeout=30)
        return out, self.tree(tmp) - before

    @staticmethod
    def tree(root):
        found = set()
        for folder, dirs, files in os.walk(root):
            for name in dirs + files:
                found.add(os.path.relpath(os.path.join(folder, name), root))
        return found

    def test_arguments_to_output_status_and_files(self):
        for what, setup, args, status, stdout, stderr, created in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as tmp:
                tmp = os.path.realpath(tmp)
                out, made = self.run_case(tmp, setup, args)
                fill = lambda text: text.replace("{t}", tmp).replace(
                    "{pad}", " " * (len(tmp + "/files") - len("Home")))
                self.assertEqual(out.returncode, status, out.stderr)
                for expected, got in ((fill(stdout), out.stdout), (fill(stderr), out.stderr)):
                    if expected.endswith("\n") or not expected:
                        self.assertEqual(got, expected)
                    else:
                        self.assertIn(expected, got)
                if status == 2:
                    self.assertIn(USAGE, out.stderr)
                self.assertEqual(made, created)


if __name__ == "__main__":
    unittest.main()
