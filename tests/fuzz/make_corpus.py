#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpus of each fuzz target into corpus/<target>/.

    make_corpus.py

Each seed is one input as the targets read it: UTF-16 code units, low byte first, the texts of
a multi-text target separated by U+FFFF (a doubled U+FFFF is one U+FFFF within a text). The
seeds are the hostile texts of the unit tests, long texts, lone surrogates, NUL, control
characters and right-to-left marks. Run it again after changing the seeds; the files are
committed so that the fuzz tests need nothing but the sources.
"""

import hashlib
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))

RLM, LRM, RLO, PDF = "\u200f", "\u200e", "\u202e", "\u202c"
HIGH, LOW = "\ud800", "\udfff"
SMILE = "\U0001F600"
# The last and first code points of each UTF-8 length.
BOUNDARIES = "\x7f\x80\u07ff\u0800\ud7ff\ue000\uffff\U00010000\U0010ffff"

NUMBERS = [
    "", "abc", "5 sec", "1 5", " \t\n4\t2\n.\n5", "\r5", "1\u00a05", "007", "+7", "- 7", "--7", "-", ".", "-.",
    "2.5", ".5", "5.", "1.2.3", "1,5", "1e3", "2.5E+2", "-2.5e-3", "1 e - 3", "1e", "1e+x", "e5", "1e3.5",
    "1d3", "0x10", "inf", "nan", "\uff11\uff12", "\u0663", "4" + HIGH + "2", "-0.000", "9007199254740993",
    "0.1000000000000000055511151231257827021181583404541015625", "1e00000000000000000000000003",
    "1.7976931348623157e308", "1.8e308", "1e999", "-1e999", "9" * 400, "1e4294967297",
    "1e999999999999999999999999999999", "4.9406564584124654e-324", "1e-320", "1e-999", "-1e-999",
    "1e-4294967296", "1" + "0" * 400 + "e-400", "0." + "0" * 400 + "1e400", "0e999999",
    # Delays and totals of the entry checks.
    "0.5", "0.999", "3000000", "2147483.001", "2147483", "1.0625", "1.1875", "2147483647", "2147483648",
    "2.4703282292062327e-324", "2.4703282292062328e-324", "1" + "0" * 1500 + "e-1500",
    # Long, control characters, NUL, right-to-left marks, surrogates.
    "1" + " " * 1000 + "2", "7" * 2000 + "." + "3" * 1000, "1e" + "9" * 1500,
    "1\x005", "\x0b5", "\x0c5", "\x1b[5", RLM + "12", RLO + "-3" + PDF, "3" + LRM + "4",
    LOW + "5", "5" + HIGH, SMILE + "5", "-" + SMILE, "\uffff\uffff1",
]

# Names, phones and e-mails.
DETAILS = [
    ("Ann & Bob=Lee", "+44 (0)20 #7946", "a%41b@x.org?q=1"),
    ("a+b;c=d", "%%25+", "x@y;z=1&w#"),
    ("Zo\u00eb \u00d1\u00fa\u00f1ez", "\u96fb\u8a71 03 1234", "\u6771\u4eac@\u4f8b\u3048.jp"),
    ("  Ann Lee  ", " 01 2 ", " @ "),
    ("Ann\tLee\n\x00", SMILE + " 1", "a\r@b"),
    ("", "", ""),
    (" a&b=c#d+e%f%41 ", "Zo\u00eb \u03a9mega \u6771\u4eac " + SMILE + " " + RLM, "a" + HIGH + "b" + LOW),
    (LOW + HIGH, HIGH, LOW + "x"),
    ("-._~*", "&=#+%?/:", "ann@example.org"),
    ("\x01\x02\x1f\x7f", "\x80\xff\u0100", "\ufffd\ufffe\uffff"),
    (RLO + "eiL nnA" + PDF, RLM + "020 7946" + LRM, "\u202b@\u202a"),
    ("Ann Lee " * 300, "0" * 2000, "x@" + "\u00e9" * 1000),
    (BOUNDARIES, BOUNDARIES[::-1], "a@" + BOUNDARIES),
    ("".join(chr(c) for c in range(1, 0x80)), "".join(chr(c) for c in range(0x80, 0x800, 7)),
     "".join(chr(c) for c in range(0xD7F0, 0xE010))),
]

LETTERS = [
    "ltcrea", "cat s", "", "a&n=9#", "a" + SMILE, " +&=#%; \u00e9 \u8a9e " + SMILE + " ", "claret",
    "e\u0301", HIGH + "ab", "a" + LOW, LOW + HIGH, "\x00\t\n", RLM + "abc" + RLO, "\uffff",
    "x" * 3000, SMILE * 1000, BOUNDARIES,
]
HOME_PAGES = ["http://cluewick.example.org/", "http://home.example.org/a b", "", "http://h/?a=1&b=2#c",
              "http://" + HIGH + "/" + RLM]

FULL_NAME, PHONE, EMAIL = "Ann Lee", "01632 960123", "ann@example.org"
CHECKS = [
    ("", "", "", "", ""),
    (FULL_NAME, "", "", "15", "5"),
    (FULL_NAME, PHONE, "", "15", "5"),
    ("", PHONE, "", "15", "5"),
    ("Ann", "", EMAIL, "15", "5"),
    ("Ann", PHONE, EMAIL, "15", "5"),
    ("Ann", "01632960123", EMAIL, "15", "5"),
    (FULL_NAME, "01632960123", EMAIL, "15", "5"),
    (FULL_NAME, PHONE, "annlee", "15", "0"),
    (" ", PHONE, EMAIL, "15", "5"),
] + [(FULL_NAME, PHONE, EMAIL, "15", delay) for delay in
     ("0.5", "0.999", "0", "abc", "", "-1e999", "1e999", "3000000", "2147483.001", "1", "2.5", "5 sec",
      "1 5", "1.0625", "1.1875", "2147483", "1.0005", "1.0015", "2147482.9995", "0.9995",
      "1" + HIGH, RLM + "2", "\x003")] + [(FULL_NAME, PHONE, EMAIL, total, "5") for total in
     ("0", "abc", "0.5", "1e999", "2147483648", "1.5", "2147483647", "2147483647.4", "1e9" + LOW)] + [
    ("Ann\x00Lee", "0\u00a01", "@", "1", "1"),
    (HIGH + " " + LOW, RLO + " ", LRM + "@", RLM + "1", "\n1\t"),
    ("Ann Lee " * 200, PHONE, EMAIL, "9" * 1000, "1" + "0" * 500 + "e-500"),
]


def encode(texts):
    joined = "\uffff".join(text.replace("\uffff", "\uffff\uffff") for text in texts)
    return joined.encode("utf-16-le", "surrogatepass")


def write(target, inputs):
    folder = os.path.join(HERE, "corpus", target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for texts in inputs:
        data = encode(texts)
        # Named by content, as libFuzzer names the inputs it keeps.
        with open(os.path.join(folder, hashlib.sha1(data).hexdigest()), "wb") as out:
            out.write(data)


def main():
    write("leadingnumber", [(text,) for text in NUMBERS])
    write("entryaddress", DETAILS)
    write("anagramquery", [(letters, home) for letters in LETTERS for home in HOME_PAGES[:1]]
          + [(letters, home) for letters in LETTERS[:6] for home in HOME_PAGES[1:]])
    write("entrycheck", CHECKS)


if __name__ == "__main__":
    main()
