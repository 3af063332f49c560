#!/usr/bin/python3
# A file system that stops answering, for the tests of the window and the scan
# against a hung drive: the root holds "fine" (a folder with one file) and
# "slow" (a folder whose listing and whose entries never answer: every call
# below it sleeps until the daemon is killed). Anything else answers at once.
#
#   hang_fs.py MOUNTPOINT     runs in the foreground until killed or unmounted
import errno
import os
import stat
import sys
import time

import fusepy as fuse


class HangFs(fuse.Operations):
    def __init__(self):
        now = time.time()
        self.dir = dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, st_size=0,
                        st_ctime=now, st_mtime=now, st_atime=now)
        self.file = dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=1234,
                         st_ctime=now, st_mtime=now, st_atime=now)

    def _hang(self):
        while True:
            time.sleep(3600)

    def getattr(self, path, fh=None):
        if path in ("/", "/fine", "/slow"):
            return self.dir
        if path == "/fine/file":
            return self.file
        if path.startswith("/slow/"):
            self._hang()
        raise fuse.FuseOSError(errno.ENOENT)

    def opendir(self, path):
        if path == "/slow":
            self._hang()
        return 0

    def readdir(self, path, fh):
        if path == "/slow":
            self._hang()
        if path == "/":
            return [".", "..", "fine", "slow"]
        if path == "/fine":
            return [".", "..", "file"]
        raise fuse.FuseOSError(errno.ENOENT)

    def statfs(self, path):
        return dict(f_bsize=4096, f_frsize=4096, f_blocks=1000, f_bfree=500, f_bavail=500,
                    f_files=100, f_ffree=50, f_namemax=255)


if __name__ == "__main__":
    fuse.FUSE(HangFs(), sys.argv[1], foreground=True, nothreads=False, ro=True)
