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
  whatever the description says);
- the installer looks for the other kind's program component (wixl has no
  ComponentSearch), whose finding its launch condition refuses: one Salvane per
  machine (see windows_wxs.py);
- the uninstall entry gives the installed size and no empty link. Windows
  Installer writes that entry when it registers the product, an empty value
  for every link property the package leaves unset (help, about, updates) and,
  on Windows, the size it costed; Wine's writes the size as 0. After that
  registration the package writes EstimatedSize itself (the files' total, in
  KiB) and removes the empty links (wixl has no RemoveRegistryValue), in the
  product's entry of the installation's context: HKLM for every user, HKCU for
  the user alone.

Usage: windows_msi_finish.py MSI PACKAGE_CODE   (SOURCE_DATE_EPOCH set)
"""
import os
import struct
import subprocess
import sys

import olefile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from windows_wxs import KINDS  # noqa: E402

VERSION_MAX_INCLUSIVE = 0x200
MIGRATE_FEATURES = 0x1
SUMMARY = "\x05SummaryInformation"
PID_TEMPLATE, PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM = 7, 9, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64
LOCATOR_FILE_NAME = 1
APP_SEARCH = 50  # its place in both sequences, before LaunchConditions
REGISTER_PRODUCT = 6100
ROOT_OF_CONTEXT = -1  # HKLM for a per-machine installation, HKCU for a per-user one
UNINSTALL_ENTRY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\[ProductCode]"
LINKS = {"ARPHELPLINK": "HelpLink", "ARPURLINFOABOUT": "URLInfoAbout", "ARPURLUPDATEINFO": "URLUpdateInfo"}


def rows(msi: str, table: str) -> list[list[str]]:
    """The rows of a table, past its three lines of header."""
    text = subprocess.run(["msiinfo", "export", msi, table], check=True,
                          capture_output=True, text=True).stdout
    return [line.split("\t") for line in text.splitlines()[3:]]


def properties(msi: str) -> dict[str, str]:
    return {row[0]: row[1] for row in rows(msi, "Property")}


def run_queries(msi: str, queries: list[str]) -> None:
    for query in queries:
        subprocess.run(["msibuild", msi, "-q", query], check=True)


def fix_tables(msi: str) -> None:
    older = [row for row in rows(msi, "Upgrade") if row[-1] == "WIX_UPGRADE_DETECTED"]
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
    run_queries(msi, queries)


def search_other_kind(msi: str) -> None:
    """Sets the kind's property to where the other kind's salvane.exe is, if
    that kind is installed: Windows Installer finds a component of any
    product, whether installed for the machine or for the current user."""
    props = properties(msi)
    upgrade_code = props["UpgradeCode"].strip("{}").lower()
    kinds = [name for name, k in KINDS.items() if k["upgrade"] == upgrade_code]
    if len(kinds) != 1:
        sys.exit(f"{msi}: upgrade code {upgrade_code} is no kind's")
    kind = KINDS[kinds[0]]
    component = "{" + KINDS[kind["other"]]["components"]["PROGRAM"].upper() + "}"
    found = kind["other_found"]
    queries = [
        "CREATE TABLE `CompLocator` (`Signature_` CHAR(72) NOT NULL, "
        "`ComponentId` CHAR(38) NOT NULL, `Type` SHORT PRIMARY KEY `Signature_`)",
        "INSERT INTO `CompLocator` (`Signature_`, `ComponentId`, `Type`) "
        f"VALUES ('OtherKind', '{component}', {LOCATOR_FILE_NAME})",
        f"INSERT INTO `AppSearch` (`Property`, `Signature_`) VALUES ('{found}', 'OtherKind')",
        # Passed on from the interface's sequence to the installation's.
        f"UPDATE `Property` SET `Value` = '{props['SecureCustomProperties']};{found}' "
        "WHERE `Property` = 'SecureCustomProperties'",
    ]
    for sequence in ("InstallUISequence", "InstallExecuteSequence"):
        if not any(row[0] == "AppSearch" for row in rows(msi, sequence)):
            queries.append(f"INSERT INTO `{sequence}` (`Action`, `Sequence`) VALUES ('AppSearch', {APP_SEARCH})")
    run_queries(msi, queries)


def sequence(msi: str, actions: list[tuple[str, int]]) -> list[str]:
    """The queries that put each action at its place in the installation's
    sequence, whether or not wixl has put it there already."""
    present = {row[0] for row in rows(msi, "InstallExecuteSequence")}
    return [f"UPDATE `InstallExecuteSequence` SET `Sequence` = {number} WHERE `Action` = '{action}'"
            if action in present else
            f"INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('{action}', {number})"
            for action, number in actions]


def fix_uninstall_entry(msi: str) -> None:
    kib = -(-sum(int(row[3]) for row in rows(msi, "File")) // 1024)
    props = properties(msi)
    queries = [
        "INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Value`, `Component_`) "
        f"VALUES ('EstimatedSize', {ROOT_OF_CONTEXT}, '{UNINSTALL_ENTRY}', 'EstimatedSize', "
        f"'#{kib}', 'Program')",
        "CREATE TABLE `RemoveRegistry` (`RemoveRegistry` CHAR(72) NOT NULL, `Root` SHORT NOT NULL, "
        "`Key` CHAR(255) NOT NULL LOCALIZABLE, `Name` CHAR(255) LOCALIZABLE, "
        "`Component_` CHAR(72) NOT NULL PRIMARY KEY `RemoveRegistry`)",
    ]
    queries += ["INSERT INTO `RemoveRegistry` (`RemoveRegistry`, `Root`, `Key`, `Name`, `Component_`) "
                f"VALUES ('Empty{name}', {ROOT_OF_CONTEXT}, '{UNINSTALL_ENTRY}', '{name}', 'Program')"
                for prop, name in LINKS.items() if not props.get(prop)]
    queries += sequence(msi, [("RemoveRegistryValues", REGISTER_PRODUCT + 1),
                              ("WriteRegistryValues", REGISTER_PRODUCT + 2)])
    run_queries(msi, queries)


def product_language(msi: str) -> str:
    return properties(msi)["ProductLanguage"]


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
    search_other_kind(msi)
    fix_uninstall_entry(msi)
    fix_summary(msi, package_code, int(os.environ["SOURCE_DATE_EPOCH"]), product_language(msi))


if __name__ == "__main__":
    main()
