#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The signing step, offline, with throw-away keys: the key in a PKCS#11 token (SoftHSM2, in a
private token store), each signature time-stamped (RFC 3161) by a time-stamping server on
127.0.0.1 that the test runs (OpenSSL's "ts -reply"), and a PKCS#12 file without a time stamp.

    signing_test.py PACKAGE_ARGUMENT...     (package.py's own arguments, without --out)

Packages the build into a temporary folder with the token's key, then checks with osslsigncode
every signature and its time stamp: cluewick.exe and the DLLs from the zip, setup.exe, and the
uninstaller that setup.exe writes, installed silently in a Wine prefix of its own; the
Authenticode digest of cluewick.exe and each DLL is the unsigned build's. A PKCS#12 signature
at the pinned time gives the same bytes twice; a signature that fails, or that does not verify
against the roots named, fails the installer's build. Uses whichever osslsigncode is installed:
Debian 12's is 2.5, which every option here must work with.
"""

import calendar
import glob
import hashlib
import http.server
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile
from typing import Any

from facts import Facts
from support.wine import WinePrefix, run_bounded

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.join(HERE, "..", "..")

PACKAGE = os.path.join(REPO, "scripts", "windows", "package.py")
SIGN = os.path.join(REPO, "scripts", "windows", "sign.sh")
SOFTHSM = "/usr/lib/softhsm/libsofthsm2.so"
SUBJECT = "/CN=Cluewick throw-away signing"
arguments = []


def run(*command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options)


def certificate(folder, name, subject, *extensions):
    """A self-signed certificate and its key (PEM) in folder: their paths."""
    key, cert = os.path.join(folder, name + "-key.pem"), os.path.join(folder, name + ".pem")
    extra = [argument for extension in extensions for argument in ("-addext", extension)]
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-noenc", "-keyout", key, "-out", cert,
        "-days", "2", "-subj", subject, *extra)
    return key, cert


class TimeStampServer:
    """An RFC 3161 time-stamping server on 127.0.0.1: each POSTed query is answered by
    "openssl ts -reply" with a throw-away TSA certificate; counts the stamps it gave."""

    def __init__(self, folder):
        self.key, self.certificate = certificate(
            folder, "tsa", "/CN=Cluewick throw-away time stamps",
            "extendedKeyUsage=critical,timeStamping", "keyUsage=critical,digitalSignature")
        self.config = os.path.join(folder, "tsa.cnf")
        with open(self.config, "w", encoding="utf-8") as out:
            out.write("[tsa]\ndefault_tsa = stamps\n[stamps]\nserial = %s\n"
                      "signer_cert = %s\nsigner_key = %s\nsigner_digest = sha256\n"
                      "default_policy = 1.2.3.4.1\ndigests = sha256, sha1\naccuracy = secs:1\n"
                      % (os.path.join(folder, "tsa-serial"), self.certificate, self.key))
        with open(os.path.join(folder, "tsa-serial"), "w", encoding="utf-8") as out:
            out.write("01\n")
        self.stamps = 0
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers["Content-Length"]))
                result = subprocess.run(["openssl", "ts", "-reply", "-config", server.config,
                                         "-section", "stamps", "-queryfile", "/dev/stdin"],
                                        input=query, capture_output=True)
                self.send_response(200 if result.returncode == 0 else 500)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(result.stdout)))
                self.end_headers()
                self.wfile.write(result.stdout)
                server.stamps += result.returncode == 0

            def log_message(self, *_):
                pass

        self.http = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/" % self.http.server_address[1]
        self.thread = threading.Thread(target=self.http.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.http.shutdown()
        self.http.server_close()
        self.thread.join()


def token_with_key(folder, key):
    """A SoftHSM2 token in a private store holding key: (the environment that reaches it, the
    key's PKCS#11 URI, the PIN's file)."""
    store = os.path.join(folder, "tokens")
    os.makedirs(store)
    conf = os.path.join(folder, "softhsm2.conf")
    with open(conf, "w", encoding="utf-8") as out:
        out.write("directories.tokendir = %s\nobjectstore.backend = file\n" % store)
    env = dict(os.environ, SOFTHSM2_CONF=conf)
    pin = os.urandom(6).hex()
    run("softhsm2-util", "--init-token", "--free", "--label", "cluewick", "--pin", pin,
        "--so-pin", os.urandom(6).hex(), env=env)
    pkcs8 = os.path.join(folder, "key.p8")
    run("openssl", "pkcs8", "-topk8", "-nocrypt", "-in", key, "-out", pkcs8)
    run("softhsm2-util", "--import", pkcs8, "--token", "cluewick", "--label", "signing",
        "--id", "01", "--pin", pin, env=env)
    os.remove(pkcs8)
    pin_file = os.path.join(folder, "pin")
    with open(pin_file, "w", encoding="utf-8") as out:
        out.write(pin + "\n")
    return env, "pkcs11:token=cluewick;object=signing;type=private", pin_file


def authenticode_digest(path):
    """The SHA-256 of a PE file as Authenticode signs it: the file without its checksum, the
    certificate table's entry and the certificate table itself, padded to 8 bytes as a
    signature pads it."""
    with open(path, "rb") as data:
        image = data.read()
    header = struct.unpack_from("<I", image, 0x3C)[0]
    optional = header + 24
    magic = struct.unpack_from("<H", image, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    checksum, security = optional + 64, directories + 4 * 8
    table, size = struct.unpack_from("<II", image, security)
    end = table if table else len(image)
    digest = hashlib.sha256()
    digest.update(image[:checksum])
    digest.update(image[checksum + 4:security])
    digest.update(image[security + 8:end])
    digest.update(bytes(-end % 8))
    return digest.hexdigest()


class SigningTest(unittest.TestCase):
    # Made by setUpClass.
    certificate: Any
    env: Any
    epoch: Any
    out: Any
    pfx: Any
    pkcs12_env: Any
    tsa: Any
    work: Any
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="cluewick-signing-")
        try:
            cls.set_up()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def set_up(cls):
        key, cls.certificate = certificate(cls.work, "signer", SUBJECT,
                                           "extendedKeyUsage=codeSigning",
                                           "keyUsage=critical,digitalSignature")
        cls.tsa = TimeStampServer(cls.work)
        token_env, uri, pin = token_with_key(cls.work, key)
        # The build's own time, as its record gives it: the unsigned files were made at it.
        build = arguments[arguments.index("--build") + 1]
        [record] = glob.glob(os.path.join(build, "cluewick-*-buildinfo.txt"))
        with open(record, encoding="utf-8") as text:
            cls.epoch = int(re.search(r"^SOURCE_DATE_EPOCH (\d+)", text.read(), re.MULTILINE).group(1))
        password = os.path.join(cls.work, "password")
        with open(password, "w", encoding="utf-8") as out:
            out.write(os.urandom(18).hex() + "\n")
        cls.pfx = os.path.join(cls.work, "signer.pfx")
        run("openssl", "pkcs12", "-export", "-in", cls.certificate, "-inkey", key,
            "-passout", "file:" + password, "-out", cls.pfx)
        os.remove(key)
        cls.pkcs12_env = dict(os.environ, CLUEWICK_SIGN_PFX=cls.pfx,
                              CLUEWICK_SIGN_PASSWORD_FILE=password,
                              CLUEWICK_SIGN_CHAIN=cls.certificate, SOURCE_DATE_EPOCH=str(cls.epoch),
                              CLUEWICK_PRODUCT=Facts.read(arguments[arguments.index("--facts") + 1]).product)
        cls.env = dict(token_env, SOURCE_DATE_EPOCH=str(cls.epoch),
                       CLUEWICK_SIGN_PKCS11_MODULE=SOFTHSM, CLUEWICK_SIGN_PKCS11_KEY=uri,
                       CLUEWICK_SIGN_CERTS=cls.certificate, CLUEWICK_SIGN_PASSWORD_FILE=pin,
                       CLUEWICK_SIGN_CHAIN=cls.certificate,
                       CLUEWICK_SIGN_TIMESTAMP_URL=cls.tsa.url,
                       CLUEWICK_SIGN_TIMESTAMP_CHAIN=cls.tsa.certificate)
        cls.out = os.path.join(cls.work, "out")
        os.makedirs(cls.out)
        run(sys.executable, PACKAGE, *arguments, "--out", cls.out, env=cls.env)

    @classmethod
    def tearDownClass(cls):
        if hasattr(cls, "tsa"):
            cls.tsa.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    def published(self, suffix):
        [name] = [name for name in os.listdir(self.out) if name.endswith(suffix)]
        return os.path.join(self.out, name)

    def verify(self, path, *options):
        result = subprocess.run(["osslsigncode", "verify", "-CAfile", self.certificate, *options,
                                 "-in", path], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, "%s: %s" % (path, result.stdout + result.stderr))
        self.assertIn("Subject: " + SUBJECT, result.stdout)
        return result.stdout

    def assertTimeStamped(self, path):
        output = self.verify(path, "-TSA-CAfile", self.tsa.certificate)
        self.assertIn("Timestamp Server Signature verification: ok", output, path)
        # Named as its issuer by osslsigncode 2.5, as its subject by later ones: it signs itself.
        self.assertIn("/CN=Cluewick throw-away time stamps", output, path)

    def test_program_files_in_the_zip(self):
        """Each signed with the token's key and time-stamped, its Authenticode digest the
        unsigned build's."""
        unpacked = os.path.join(self.work, "unpacked")
        with zipfile.ZipFile(self.published(".zip")) as archive:
            archive.extractall(unpacked)
            programs = [name for name in archive.namelist() if name.endswith((".exe", ".dll"))]
        self.assertGreaterEqual(len(programs), 8, programs)
        unsigned = os.path.join(arguments[arguments.index("--build") + 1], "package")
        for name in programs:
            with self.subTest(name):
                signed = os.path.join(unpacked, name)
                self.assertTimeStamped(signed)
                self.assertEqual(authenticode_digest(signed),
                                 authenticode_digest(os.path.join(unsigned, name)))
        readme = self.read_readme(unpacked)
        self.assertIn("time-stamped (RFC 3161) by " + self.tsa.url, readme)

    def read_readme(self, unpacked):
        [folder] = os.listdir(unpacked)
        with open(os.path.join(unpacked, folder, "README.txt"), encoding="utf-8") as readme:
            return readme.read()

    def test_installer_and_the_uninstaller_it_writes(self):
        setup = self.published("-setup.exe")
        self.assertTimeStamped(setup)
        with WinePrefix() as prefix:
            status, output = run_bounded(["wine", setup, "/S", "/D=C:\\Cluewick"], prefix.env, 300, capture=True)
            self.assertEqual(status, 0, output)
            self.assertTimeStamped(prefix.path("Cluewick", "uninstall.exe"))
        # The program files, the uninstaller and the installer: one stamp each.
        self.assertGreaterEqual(self.tsa.stamps, 10)

    def test_pkcs12_at_the_pinned_time_gives_the_same_bytes(self):
        copies = []
        for name in ("first.exe", "second.exe"):
            # In another second of the clock than the first signing: only the pinned time
            # makes the two the same.
            started = int(time.time())
            while copies and int(time.time()) == started:
                time.sleep(0.05)
            copy = os.path.join(self.work, name)
            shutil.copy(os.path.join(arguments[arguments.index("--build") + 1], "cluewick.exe"), copy)
            run(SIGN, copy, env=self.pkcs12_env)
            with open(copy, "rb") as data:
                copies.append(data.read())
        self.assertEqual(copies[0], copies[1])
        signed = re.search(r"Signing time: (.*)", self.verify(copy)).group(1).strip()
        self.assertEqual(calendar.timegm(time.strptime(signed, "%b %d %H:%M:%S %Y GMT")), self.epoch)

    def test_a_failed_signature_fails_the_installer_build(self):
        """Through makensis's !finalize and !uninstfinalize, on an installer of one file."""
        wrong_pin = os.path.join(self.work, "wrong-pin")
        with open(wrong_pin, "w", encoding="utf-8") as out:
            out.write("000000\n")
        _, other_root = certificate(self.work, "other", "/CN=Someone else")
        folder = os.path.join(self.work, "small")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "file.txt"), "w", encoding="utf-8") as out:
            out.write("one file\n")
        icon = arguments[arguments.index("--icon") + 1]
        # Each fails where it should: the PKCS#11 engine's login, and sign.sh's check.
        rows = [("the token refuses the PIN", {"CLUEWICK_SIGN_PASSWORD_FILE": wrong_pin}, "Login failed"),
                ("the signature does not verify against the roots named",
                 {"CLUEWICK_SIGN_CHAIN": other_root}, "does not verify")]
        for name, change, said in rows:
            with self.subTest(name):
                setup = os.path.join(self.work, "small-setup.exe")
                command = [sys.executable, "-c", "import sys, facts, installer; installer.write_installer("
                           "facts.Facts.read(sys.argv[1]), *sys.argv[2:])",
                           arguments[arguments.index("--facts") + 1], folder, icon, setup]
                result = subprocess.run(command, env=dict(self.env, PYTHONPATH=os.path.dirname(PACKAGE),
                                                          **change), capture_output=True, text=True)
                self.assertNotEqual(result.returncode, 0, "the build went on: " + result.stdout)
                self.assertIn(said, result.stdout + result.stderr)
        # The same installer with the key as it should be builds: the failures were the key's.
        subprocess.run(command, env=dict(self.env, PYTHONPATH=os.path.dirname(PACKAGE)), check=True,
                       capture_output=True)
        self.assertTimeStamped(setup)


def main():
    global arguments
    arguments = sys.argv[1:]
    unittest.main(argv=[sys.argv[0]], verbosity=2)


if __name__ == "__main__":
    main()
