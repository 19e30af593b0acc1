"""Plays the user's browser (through BROWSER) and mail program (through a desktop file):
writes one JSON line with its arguments and where it runs to the FIFO named by
KORVANDEL_STAND_IN_LOG, then keeps running until it is ended (at most two minutes), the way
a browser outlives the request that started it."""
import json
import os
import signal
import sys

with open(f"/proc/{os.getppid()}/stat") as f:
    grandparent = int(f.read().rsplit(")", 1)[1].split()[2])
record = {"argv": sys.argv[1:], "pid": os.getpid(), "sid": os.getsid(0), "parent": os.getppid(),
          "grandparent": grandparent}
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})
fd = os.open(os.environ["KORVANDEL_STAND_IN_LOG"], os.O_WRONLY)
os.write(fd, (json.dumps(record) + "\n").encode())
os.close(fd)
signal.sigtimedwait({signal.SIGTERM}, 120)
