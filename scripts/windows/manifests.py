# SPDX-License-Identifier: MIT
"""The manifests of the Windows packages as published at the download address: winget's three
for the installer (schema 1.10.0, in the folders of winget's public repository) and Scoop's for
the zip, whose checkver and autoupdate find a later release by the home page and its checksums in
that release's SHA256SUMS."""

import json
import os
import shutil
import time

import facts
import installer
import yaml
from files import sha256, write_text

MANIFEST_VERSION = "1.10.0"
PACKAGE_IDENTIFIER = "Cluewick.Cluewick"
TAGS = ["puzzle", "anagram", "word-finder", "quiz", "competition"]


def schema_line(manifest_type):
    """The first line of a winget manifest: the schema editors and winget's checks read it by."""
    return "# yaml-language-server: $schema=https://aka.ms/winget-manifest.%s.%s.schema.json\n" % (
        manifest_type, MANIFEST_VERSION)


def winget_folder(version):
    """Where winget's public repository keeps a version's manifests: by the identifier's
    first letter, then each of its parts."""
    publisher, name = PACKAGE_IDENTIFIER.split(".", 1)
    return "/".join(["manifests", "winget", publisher[0].lower(), publisher, name, version])


def release_date():
    return time.strftime("%Y-%m-%d", time.gmtime(facts.source_date_epoch()))


def winget_manifests(project, setup_path):
    """{file name suffix: fields} of the three manifests."""
    common = {"PackageIdentifier": PACKAGE_IDENTIFIER, "PackageVersion": project.version}
    setup = {"Architecture": "x64", "InstallerUrl": project.download_url + os.path.basename(setup_path),
             "InstallerSha256": sha256(setup_path).upper()}
    codes = []
    for code, _, _, _, response in installer.EXIT_CODES:
        if response:
            codes.append({"InstallerReturnCode": code, "ReturnResponse": response})
            if response == "custom":
                codes[-1]["ReturnResponseUrl"] = project.help_url + "#exit-codes"
    return {
        "": dict(common, DefaultLocale="en-US", ManifestType="version"),
        ".locale.en-US": dict(
            common, PackageLocale="en-US", Publisher=facts.PUBLISHER, PublisherUrl=project.about_url,
            PublisherSupportUrl=project.help_url, PrivacyUrl=project.privacy_url,
            PackageName=project.product, PackageUrl=project.about_url, License=facts.LICENCE,
            LicenseUrl=project.help_url + "#licence", Copyright=project.copyright,
            ShortDescription=project.summary, Description=facts.text("description.txt"), Tags=TAGS,
            ManifestType="defaultLocale"),
        # winget's own switches for a nullsoft installer are /S and /D=<INSTALLPATH>: none given.
        ".installer": dict(
            common, MinimumOSVersion=facts.OLDEST_WINDOWS, InstallerType="nullsoft",
            InstallModes=["interactive", "silent", "silentWithProgress"],
            UpgradeBehavior="install", ProductCode=facts.PRODUCT_CODE, ReleaseDate=release_date(),
            ExpectedReturnCodes=codes,
            # One file for both: winget puts the mode's switch before /D=, which must be last.
            Installers=[dict(setup, Scope="user", InstallerSwitches={"Custom": "/CurrentUser"}),
                        dict(setup, Scope="machine", ElevationRequirement="elevatesSelf",
                             InstallerSwitches={"Custom": "/AllUsers"})],
            ManifestType="installer"),
    }


def scoop_manifest(project, zip_path):
    zip_name = os.path.basename(zip_path)
    if project.version not in project.download_url:
        raise SystemExit("the download address %s does not name the version, which Scoop's "
                         "autoupdate puts in for a later one" % project.download_url)
    later = {"url": project.download_url.replace(project.version, "$version")
             + zip_name.replace(project.version, "$version"),
             "extract_dir": zip_name[:-len(".zip")].replace(project.version, "$version")}
    return {
        "version": project.version, "description": project.summary,
        "homepage": project.about_url, "license": facts.LICENCE,
        "notes": facts.text("scoop-notes.txt", settings_key=facts.SETTINGS_KEY),
        # Only 64-bit Windows gets this build.
        "architecture": {"64bit": {"url": project.download_url + zip_name, "hash": sha256(zip_path),
                                   "extract_dir": zip_name[:-len(".zip")]}},
        # A window program: a Start-menu shortcut, and no console shim on PATH.
        "shortcuts": [["cluewick.exe", "Cluewick"]],
        # A later release: its version from the zip the home page offers, its checksum from the
        # SHA256SUMS published beside it.
        "checkver": {"url": project.about_url,
                     "regex": zip_name.replace(project.version, "([\\d.]+)").replace(".zip", "\\.zip")},
        "autoupdate": {"architecture": {"64bit": later},
                       "hash": {"url": "$baseurl/SHA256SUMS", "regex": "$sha256\\s+$basename"}},
    }


def write_manifests(project, out, names):
    """The manifests for the installer and the zip (names, in out); their paths, relative to
    out."""
    # Only what this build writes is published: no manifest of an earlier one stays.
    shutil.rmtree(os.path.join(out, "manifests"), ignore_errors=True)
    folder = winget_folder(project.version)
    os.makedirs(os.path.join(out, folder))
    written = []
    for kind, fields in winget_manifests(project, os.path.join(out, names["setup"])).items():
        fields["ManifestVersion"] = MANIFEST_VERSION
        written.append("%s/%s%s.yaml" % (folder, PACKAGE_IDENTIFIER, kind))
        write_text(os.path.join(out, written[-1]), schema_line(fields["ManifestType"])
                   + yaml.safe_dump(fields, sort_keys=False, allow_unicode=True, width=100))
    os.makedirs(os.path.join(out, "manifests", "scoop"))
    written.append("manifests/scoop/cluewick.json")
    write_text(os.path.join(out, written[-1]),
               json.dumps(scoop_manifest(project, os.path.join(out, names["zip"])), indent=4) + "\n")
    return written
