"""A real FTP client for the window tests (Python's ftplib).

    ftp_client.py get PORT USER PASSWORD REMOTE LOCAL   download REMOTE into LOCAL, print "done"
    ftp_client.py stay PORT USER PASSWORD               log in, print the reply, stay until stdin ends
"""
import ftplib
import sys


def main():
    mode, port, user, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    ftp = ftplib.FTP()
    ftp.connect("127.0.0.1", port, timeout=60)
    if mode == "get":
        ftp.login(user, password)
        with open(sys.argv[6], "wb") as out:
            ftp.retrbinary("RETR " + sys.argv[5], out.write, blocksize=65536)
        ftp.quit()
        print("done", flush=True)
        return
    try:
        reply = ftp.login(user, password)
    except (ftplib.Error, EOFError) as refused:
        reply = str(refused) or "closed"
    print(reply.replace("\n", " | "), flush=True)
    sys.stdin.readline()
    try:
        ftp.quit()
    except (ftplib.Error, OSError):
        pass


if __name__ == "__main__":
    main()
