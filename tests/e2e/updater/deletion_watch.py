"""Names removed from one directory, as the kernel reports them (inotify): an installation's
end is the removal of its temporary directories, which a test waits for rather than sleeps."""
import ctypes
import ctypes.util
import os
import select
import struct
import time

IN_DELETE = 0x00000200
EVENT_HEAD = struct.Struct("iIII")  # watch, mask, cookie, length of the name


class DeletionWatch:
    def __init__(self, directory):
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1 failed")
        if libc.inotify_add_watch(self.fd, os.fsencode(directory), IN_DELETE) < 0:
            error = ctypes.get_errno()
            os.close(self.fd)
            raise OSError(error, f"cannot watch {directory}")
        self.deleted = []

    def close(self):
        os.close(self.fd)

    def wait_for(self, predicate, timeout, what):
        """Returns once predicate(names deleted so far) holds."""
        deadline = time.monotonic() + timeout
        while not predicate(self.deleted):
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"no {what} within {timeout} s; deleted: {self.deleted}")
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                self._read()

    def _read(self):
        try:
            data = os.read(self.fd, 65536)
        except BlockingIOError:
            return
        at = 0
        while at + EVENT_HEAD.size <= len(data):
            _, _, _, length = EVENT_HEAD.unpack_from(data, at)
            name = data[at + EVENT_HEAD.size:at + EVENT_HEAD.size + length].rstrip(b"\0")
            self.deleted.append(os.fsdecode(name))
            at += EVENT_HEAD.size + length
