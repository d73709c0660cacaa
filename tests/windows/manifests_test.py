#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The manifests a Windows build published, as winget's and Scoop's tools read them: winget's
three against winget's own 1.10.0 schemas (tests/windows/winget-schemas, checked by Debian's
python3-jsonschema), each naming its schema on its first line and none giving a switch that
only repeats winget's own for an NSIS installer; Scoop's checkver and autoupdate, worked as
Scoop works them, finding this release again from its own files.

    manifests_test.py --published build-windows --facts build-windows/data/windows/facts.json
"""

import argparse
import copy
import json
import os
import re
import sys
import unittest

import jsonschema
import manifests
import yaml
from facts import Facts
from files import sha256

SCHEMAS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "winget-schemas")
# What winget passes to a nullsoft installer of itself.
WINGET_NSIS_SWITCHES = {"Silent": "/S", "SilentWithProgress": "/S", "InstallLocation": "/D=<INSTALLPATH>"}
# Scoop's own patterns for a hash and a file's name in an autoupdate's regex.
SCOOP_PLACEHOLDERS = {"$sha256": "([a-fA-F0-9]{64})"}

options: argparse.Namespace = None
project: Facts = None


class YamlAsWinget(yaml.SafeLoader):
    """YAML as winget reads it: a date is a string."""


YamlAsWinget.yaml_implicit_resolvers = {
    first: [(tag, pattern) for tag, pattern in resolvers if tag != "tag:yaml.org,2002:timestamp"]
    for first, resolvers in yaml.SafeLoader.yaml_implicit_resolvers.items()}


def published(relative):
    return os.path.join(options.published, relative)


def winget_files():
    """{manifest type: (first line, fields)} of the published winget manifests."""
    folder = published(manifests.winget_folder(project.version))
    found = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), encoding="utf-8") as text:
            first, rest = text.read().split("\n", 1)
        fields = yaml.load(rest, Loader=YamlAsWinget)
        found[fields["ManifestType"]] = (first, fields)
    return found


def schema_errors(manifest_type, fields):
    with open(os.path.join(SCHEMAS, "manifest.%s.%s.json" % (manifest_type, manifests.MANIFEST_VERSION)),
              encoding="utf-8") as text:
        schema = json.load(text)
    validator = jsonschema.Draft7Validator(schema, format_checker=jsonschema.FormatChecker())
    return [error.message for error in validator.iter_errors(fields)]


class WingetManifestsTest(unittest.TestCase):
    def test_each_is_valid_against_its_schema_and_names_it(self):
        found = winget_files()
        self.assertEqual(sorted(found), ["defaultLocale", "installer", "version"])
        for manifest_type, (first, fields) in found.items():
            with self.subTest(manifest_type):
                self.assertEqual(first, "# yaml-language-server: $schema=https://aka.ms/winget-manifest."
                                 "%s.1.10.0.schema.json" % manifest_type)
                self.assertEqual(fields["ManifestVersion"], "1.10.0")
                self.assertEqual(schema_errors(manifest_type, fields), [])

    def test_the_schemas_refuse_what_winget_refuses(self):
        """Each fault put into a published manifest: the check is alive."""
        found = winget_files()
        rows = [("defaultLocale", "PrivacyUrl", "mailto:privacy@example.org"),
                ("defaultLocale", "ShortDescription", None),
                ("installer", "ReleaseDate", "3 January 2027"),
                ("installer", "Installers", [{"Architecture": "x64", "InstallerUrl": "https://a.example/s.exe",
                                              "InstallerSha256": "not a digest"}]),
                ("installer", "ExpectedReturnCodes", [{"InstallerReturnCode": 0, "ReturnResponse": "custom"}]),
                ("version", "ManifestType", "singleton")]
        for manifest_type, field, value in rows:
            with self.subTest(manifest_type=manifest_type, field=field):
                fields = copy.deepcopy(found[manifest_type][1])
                if value is None:
                    del fields[field]
                else:
                    fields[field] = value
                self.assertNotEqual(schema_errors(manifest_type, fields), [])

    def test_a_privacy_page_of_the_home_pages_site(self):
        locale = winget_files()["defaultLocale"][1]
        self.assertEqual(locale["PrivacyUrl"], project.privacy_url)
        self.assertTrue(project.privacy_url.startswith(project.about_url) and project.privacy_url != project.about_url)

    def test_no_switch_repeats_wingets_own(self):
        installer = winget_files()["installer"][1]
        for switches in [installer.get("InstallerSwitches", {})] + [
                entry.get("InstallerSwitches", {}) for entry in installer["Installers"]]:
            self.assertEqual({key: value for key, value in switches.items()
                              if WINGET_NSIS_SWITCHES.get(key) == value}, {})


class ScoopManifestTest(unittest.TestCase):
    def setUp(self):
        with open(published("manifests/scoop/cluewick.json"), encoding="utf-8") as text:
            self.manifest = json.load(text)
        self.release = self.manifest["architecture"]["64bit"]

    def later(self, version):
        """What Scoop's autoupdate writes for version: the address, the folder and the regex."""
        text = json.dumps(self.manifest["autoupdate"]).replace("$version", version)
        update = json.loads(text)
        return update["architecture"]["64bit"], update["hash"]

    def test_autoupdate_finds_this_release_again(self):
        """For this release's own version: its address and folder as published, and its hash from
        the SHA256SUMS beside it, found by Scoop's regex."""
        entry, hashing = self.later(project.version)
        self.assertEqual((entry["url"], entry["extract_dir"]), (self.release["url"], self.release["extract_dir"]))
        base_url, base_name = entry["url"].rsplit("/", 1)
        self.assertEqual(hashing["url"].replace("$baseurl", base_url), project.download_url + "SHA256SUMS")
        pattern = hashing["regex"].replace("$basename", re.escape(base_name))
        for placeholder, meaning in SCOOP_PLACEHOLDERS.items():
            pattern = pattern.replace(placeholder, meaning)
        with open(published("SHA256SUMS"), encoding="utf-8") as sums:
            [found] = re.findall(pattern, sums.read())
        self.assertEqual(found, self.release["hash"])
        self.assertEqual(found, sha256(published(base_name)))

    def test_checkver_reads_a_releases_version(self):
        checkver = self.manifest["checkver"]
        self.assertEqual(checkver["url"], project.about_url)
        base_name = self.release["url"].rsplit("/", 1)[1]
        for page, version in [('<a href="download/%s/%s">' % (project.version, base_name), project.version),
                              ("cluewick-2.13.1-windows-x64.zip", "2.13.1")]:
            with self.subTest(page):
                self.assertEqual(re.search(checkver["regex"], page).group(1), version)
        self.assertIsNone(re.search(checkver["regex"], "cluewick-2.0-windows-x64-setup.exe"))
        entry, _ = self.later("2.13.1")
        self.assertEqual(entry["url"], project.download_url.replace(project.version, "2.13.1")
                         + "cluewick-2.13.1-windows-x64.zip")


def main():
    global options, project
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--published", required=True)
    parser.add_argument("--facts", required=True)
    options, rest = parser.parse_known_args()
    project = Facts.read(options.facts)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
