#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The signing step with a throw-away certificate: every program file of the packages signed,
each signature checked by osslsigncode against that certificate as the root, at the pinned
signing time, and the same bytes from a second signing.

    signing_test.py PACKAGE_ARGUMENT...     (package.py's own arguments, without --out)

Makes a self-signed code-signing certificate with openssl (its password in a file, never on a
command line), packages the build into a temporary folder with it, then verifies cluewick.exe
and the DLLs from the zip, setup.exe, and the uninstaller that setup.exe writes, installed
silently in a Wine prefix of its own.
"""

import calendar
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

from support.wine import WinePrefix, run_bounded

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.join(HERE, "..", "..")

PACKAGE = os.path.join(REPO, "scripts", "windows", "package.py")
SIGN = os.path.join(REPO, "scripts", "windows", "sign.sh")
arguments = []


def run(*command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options)


class SigningTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="cluewick-signing-")
        password = os.path.join(cls.work, "password")
        with open(password, "w", encoding="utf-8") as out:
            out.write(os.urandom(18).hex() + "\n")
        key, cls.certificate = os.path.join(cls.work, "key.pem"), os.path.join(cls.work, "cert.pem")
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-noenc", "-keyout", key,
            "-out", cls.certificate, "-days", "2", "-subj", "/CN=Cluewick throw-away signing",
            "-addext", "extendedKeyUsage=codeSigning",
            "-addext", "keyUsage=critical,digitalSignature")
        pfx = os.path.join(cls.work, "cert.pfx")
        run("openssl", "pkcs12", "-export", "-in", cls.certificate, "-inkey", key,
            "-passout", "file:" + password, "-out", pfx)
        os.remove(key)
        cls.env = dict(os.environ, CLUEWICK_SIGN_PFX=pfx, CLUEWICK_SIGN_PASSWORD_FILE=password)
        cls.out = os.path.join(cls.work, "out")
        os.makedirs(cls.out)
        run(sys.executable, PACKAGE, *arguments, "--out", cls.out, env=cls.env)
        cls.epoch = int(run("git", "-C", REPO, "log", "-1", "--format=%ct").stdout)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def published(self, suffix):
        [name] = [name for name in os.listdir(self.out) if name.endswith(suffix)]
        return os.path.join(self.out, name)

    def assertSigned(self, path):
        result = subprocess.run(["osslsigncode", "verify", "-CAfile", self.certificate, "-in", path],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, "%s: %s" % (path, result.stdout + result.stderr))
        self.assertIn("Subject: /CN=Cluewick throw-away signing", result.stdout)
        signed = re.search(r"Signing time: (.*)", result.stdout).group(1).strip()
        self.assertEqual(calendar.timegm(time.strptime(signed, "%b %d %H:%M:%S %Y GMT")), self.epoch,
                         path)

    def test_program_files_in_the_zip(self):
        unpacked = os.path.join(self.work, "unpacked")
        with zipfile.ZipFile(self.published(".zip")) as archive:
            archive.extractall(unpacked)
            programs = [name for name in archive.namelist() if name.endswith((".exe", ".dll"))]
        self.assertGreaterEqual(len(programs), 8, programs)
        for name in programs:
            with self.subTest(name):
                self.assertSigned(os.path.join(unpacked, name))

    def test_installer_and_the_uninstaller_it_writes(self):
        setup = self.published("-setup.exe")
        self.assertSigned(setup)
        with WinePrefix() as prefix:
            status, output = run_bounded(["wine", setup, "/S", "/D=C:\\Cluewick"], prefix.env, 300, capture=True)
            self.assertEqual(status, 0, output)
            self.assertSigned(prefix.path("Cluewick", "uninstall.exe"))

    def test_signing_again_gives_the_same_bytes(self):
        copies = []
        for name in ("first.exe", "second.exe"):
            # In another second of the clock than the first signing: only the pinned time
            # makes the two the same.
            started = int(time.time())
            while copies and int(time.time()) == started:
                time.sleep(0.05)
            copy = os.path.join(self.work, name)
            shutil.copy(os.path.join(arguments[arguments.index("--build") + 1], "cluewick.exe"), copy)
            run(SIGN, copy, env=dict(self.env, SOURCE_DATE_EPOCH=str(self.epoch)))
            with open(copy, "rb") as data:
                copies.append(data.read())
        self.assertEqual(copies[0], copies[1])


def main():
    global arguments
    arguments = sys.argv[1:]
    unittest.main(argv=[sys.argv[0]], verbosity=2)


if __name__ == "__main__":
    main()
