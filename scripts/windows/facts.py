# SPDX-License-Identifier: MIT
"""What the Windows packages say of the project, each fact given once: the version, the product's
name, its summary, the copyright line, the Qt plugins, the word list and the addresses, as the
build writes them (data/windows/CMakeLists.txt, into the build folder's data/windows/facts.json);
the prose the packages carry (data/windows/texts/); and the time and the signing key the build
is given through the environment, read and never changed.
"""

import dataclasses
import json
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
TEXTS = os.path.join(REPO, "data", "windows", "texts")
# The uninstall entry's key, which winget takes as the product code.
PRODUCT_CODE = "Cluewick"
PUBLISHER = "Cluewick"
LICENCE = "MIT"
# Where the viewer's details stay after an uninstall.
SETTINGS_KEY = "HKEY_CURRENT_USER\\Software\\Cluewick\\cluewick"
OLDEST_WINDOWS = "10.0.17763.0"


@dataclasses.dataclass(frozen=True)
class Facts:
    version: str
    product: str
    summary: str
    copyright: str
    plugins: tuple
    word_list: str
    word_list_source: str
    about_url: str
    help_url: str
    privacy_url: str
    download_url: str

    @classmethod
    def read(cls, path):
        with open(path, encoding="utf-8") as facts:
            fields = json.load(facts)
        return cls(**dict(fields, plugins=tuple(fields["plugins"])))

    def names(self):
        """The published files' names: {"zip", "setup", "qt_source", "buildinfo"}."""
        base = "cluewick-%s-windows-x64" % self.version
        return {"zip": base + ".zip", "setup": base + "-setup.exe",
                "qt_source": "cluewick-%s-qt-source.tar.xz" % self.version,
                "buildinfo": "cluewick-%s-buildinfo.txt" % self.version}


def text(name, **fields):
    """A text of data/windows/texts, without its licence line and last line break, with fields
    put in."""
    with open(os.path.join(TEXTS, name), encoding="utf-8") as template:
        licence_line, content = template.read().split("\n", 1)
    assert "SPDX-License-Identifier" in licence_line, name
    return content.rstrip("\n").format(**fields)


def source_date_epoch():
    """Every time stamp of the packages: SOURCE_DATE_EPOCH, or the commit's time when unset."""
    if "SOURCE_DATE_EPOCH" in os.environ:
        return int(os.environ["SOURCE_DATE_EPOCH"])
    return int(subprocess.run(["git", "-C", REPO, "log", "-1", "--format=%ct"], check=True,
                              capture_output=True, text=True).stdout)


def tool_environment(facts):
    """The environment of the tools the packaging runs: the time stamp they write (strip, the
    signing) and the name a signature gives the program (sign.sh)."""
    return dict(os.environ, SOURCE_DATE_EPOCH=str(source_date_epoch()), CLUEWICK_PRODUCT=facts.product)


def signing():
    return bool(os.environ.get("CLUEWICK_SIGN_PFX") or os.environ.get("CLUEWICK_SIGN_PKCS11_KEY"))


def signature_text():
    if not signing():
        return text("unsigned.txt")
    server = os.environ.get("CLUEWICK_SIGN_TIMESTAMP_URL")
    return text("signed.txt", time_stamp=text("time-stamped.txt", server=server) if server
                else text("not-time-stamped.txt"))
