#!/usr/bin/python3
"""Finishes an MSI written by wixl where wixl falls short of the description:

- the same version installs over itself (the upgrade row that finds older
  versions also finds the same one: the installer's AllowSameVersionUpgrades);
- ARPINSTALLLOCATION is set once the folders are resolved (wixl puts custom
  actions first or last whatever their After says);
- the summary's package code is the one the description gives (wixl draws a
  random one) and its dates are SOURCE_DATE_EPOCH (wixl writes the time of the
  build), so that two builds give the same bytes;
- the summary's language is the product's, French (wixl writes 1033, English,
  whatever the description says).

Usage: windows_msi_finish.py MSI PACKAGE_CODE   (SOURCE_DATE_EPOCH set)
"""
import os
import struct
import subprocess
import sys

import olefile

VERSION_MAX_INCLUSIVE = 0x200
MIGRATE_FEATURES = 0x1
SUMMARY = "\x05SummaryInformation"
PID_TEMPLATE, PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM = 7, 9, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64


def fix_tables(msi: str) -> None:
    rows = subprocess.run(["msiinfo", "export", msi, "Upgrade"], check=True,
                          capture_output=True, text=True).stdout.splitlines()[3:]
    older = [row.split("\t") for row in rows if row.endswith("\tWIX_UPGRADE_DETECTED")]
    if len(older) != 1:
        sys.exit(f"{msi}: no single upgrade row for older versions")
    upgrade_code, _, version_max = older[0][:3]
    queries = [
        # The key of a row cannot be updated: the row is written anew.
        "DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'",
        "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) "
        f"VALUES ('{upgrade_code}', '{version_max}', {MIGRATE_FEATURES | VERSION_MAX_INCLUSIVE}, "
        "'WIX_UPGRADE_DETECTED')",
        "UPDATE `InstallExecuteSequence` SET `Sequence` = 1001 "
        "WHERE `Action` = 'SetInstallLocation'",
    ]
    for query in queries:
        subprocess.run(["msibuild", msi, "-q", query], check=True)


def product_language(msi: str) -> str:
    rows = subprocess.run(["msiinfo", "export", msi, "Property"], check=True,
                          capture_output=True, text=True).stdout.splitlines()[3:]
    languages = [row.split("\t")[1] for row in rows if row.startswith("ProductLanguage\t")]
    if len(languages) != 1:
        sys.exit(f"{msi}: no single product language")
    return languages[0]


def replace_string(msi: str, data: bytearray, at: int, what: str, value: bytes) -> None:
    """Writes `value` over the string property at `at`, of the same length."""
    (length,) = struct.unpack_from("<I", data, at + 4)
    if len(value) != length:
        sys.exit(f"{msi}: unexpected {what} field of {length} bytes")
    data[at + 8:at + 8 + length] = value


def fix_summary(msi: str, package_code: str, epoch: int, language: str) -> None:
    """Rewrites the template's language, the revision number and the two
    dates in place: the stream keeps its size, so nothing else of the file
    moves."""
    filetime = (epoch + 11644473600) * 10_000_000
    with olefile.OleFileIO(msi, write_mode=True) as ole:
        data = bytearray(ole.openstream(SUMMARY).read())
        (section,) = struct.unpack_from("<I", data, 44)
        _, count = struct.unpack_from("<II", data, section)
        seen = set()
        for i in range(count):
            pid, offset = struct.unpack_from("<II", data, section + 8 + 8 * i)
            at = section + offset
            (vtype,) = struct.unpack_from("<I", data, at)
            if pid == PID_TEMPLATE and vtype == VT_LPSTR:
                (length,) = struct.unpack_from("<I", data, at + 4)
                platform = bytes(data[at + 8:at + 8 + length]).split(b";")[0]
                replace_string(msi, data, at, "template", platform + b";" + language.encode("ascii") + b"\0")
                seen.add(pid)
            elif pid == PID_REVNUMBER and vtype == VT_LPSTR:
                value = ("{" + package_code.upper() + "}").encode("ascii") + b"\0"
                replace_string(msi, data, at, "package code", value)
                seen.add(pid)
            elif pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM) and vtype == VT_FILETIME:
                struct.pack_into("<Q", data, at + 4, filetime)
                seen.add(pid)
        if seen != {PID_TEMPLATE, PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM}:
            sys.exit(f"{msi}: the summary lacks a template, a package code or a date")
        ole.write_stream(SUMMARY, bytes(data))


def main() -> None:
    msi, package_code = sys.argv[1:3]
    fix_tables(msi)
    fix_summary(msi, package_code, int(os.environ["SOURCE_DATE_EPOCH"]), product_language(msi))


if __name__ == "__main__":
    main()
