#!/usr/bin/env python3
"""Writes the installer description of one kind of Salvane MSI from
packaging/windows/salvane.wxs.in.

Kinds: `machine` (Program Files, for every user, administrator rights) and
`user` (AppData\\Local\\Programs, for the user alone, no rights needed).

Every code is fixed, none random, so that two builds give the same MSI:
the upgrade code and the component codes of a kind never change (the machine
kind keeps those of the first installers); the product and package codes
follow from the kind and the version, so reinstalling a version installs it in
place and a new version is a new product that replaces the old one.

One Salvane per machine: each kind refuses to install while the other is
installed (a new version of a kind never replaces the other: Windows Installer
finds related products only in the context, per-machine or per-user, being
installed). The installer looks for the other kind's program component
(windows_msi_finish.py adds that search, which wixl cannot describe) and its
launch condition stops with the message below when it is found; a kind
already installed still repairs and uninstalls.

Usage: windows_wxs.py TEMPLATE OUT KIND VERSION STAGE ICON LICENCE_FILES [HELP_URL]
"""
import re
import sys
import uuid
from xml.sax.saxutils import escape, quoteattr

NAMESPACE = uuid.UUID("8f0d6c52-3b7e-4f3e-a1d4-6e2b9c5a7d10")

KINDS = {
    "machine": {
        "scope": "perMachine",
        "other": "user",
        # Set to where the other kind is installed, if it is.
        "other_found": "SALVANE_FOR_THIS_USER",
        "refusal": "Salvane est déjà installé pour vous seul sur ce poste. "
                   "Désinstallez-le avant d'installer cette version pour tous les utilisateurs.",
        "upgrade": "6956338b-546a-4455-9287-fb861fbc62c7",
        "parent_open": '      <Directory Id="ProgramFiles64Folder">',
        "parent_close": "      </Directory>",
        "components": {
            "PROGRAM": "54751a5b-a72a-4fc7-b366-f210e02338c2",
            "BIDI": "023933ec-4737-4a24-857e-eb90d115b407",
            "COMPANION": "a9643da3-e711-43b3-b404-c49ab31ef3a4",
            "NOTICE": "8b673487-2737-45c6-8892-1749d16793bb",
            "LICENCES": "3f1d2a64-5c1e-4d0b-9a57-6f0f2b7e9c21",
        },
    },
    "user": {
        "scope": "perUser",
        "other": "machine",
        "other_found": "SALVANE_FOR_ALL_USERS",
        "refusal": "Salvane est déjà installé pour tous les utilisateurs de ce poste. "
                   "Désinstallez-le avant d'installer cette version pour vous seul.",
        "upgrade": "c2b0a3e4-7d51-4a8f-9e36-1f5d8b2c4a97",
        "parent_open": '      <Directory Id="LocalAppDataFolder">\n'
                       '       <Directory Id="UserPrograms" Name="Programs">',
        "parent_close": "       </Directory>\n      </Directory>",
        "components": {
            "PROGRAM": "e3a1f5c8-2b64-4d97-8c10-5a7e9b3d6f21",
            "BIDI": "7b9d2e41-c6a3-4f58-b1e0-3d8c5a9f2e64",
            "COMPANION": "41f6c8a2-9e3b-4d75-a0c1-8b2e6d4f9a37",
            "NOTICE": "a5c3e9b7-1d28-4f6a-93e4-c7b1d5f8a206",
            "LICENCES": "d8e2b6f4-5a91-4c3d-b7a8-2f9e1c6d4b53",
        },
    },
}


def main() -> None:
    template, out, kind, version, stage, icon, licences = sys.argv[1:8]
    help_url = sys.argv[8] if len(sys.argv) > 8 else ""
    k = KINDS[kind]
    codes = {
        "@PRODUCT_CODE@": uuid.uuid5(NAMESPACE, f"product {kind} {version}"),
        "@PACKAGE_CODE@": uuid.uuid5(NAMESPACE, f"package {kind} {version}"),
    }
    text = open(template, encoding="utf-8").read()
    for key, value in codes.items():
        text = text.replace(key, str(value).upper())
    for name, guid in k["components"].items():
        text = text.replace(f"@GUID_{name}@", guid)
    help_link = (f'    <Property Id="ARPHELPLINK" Value={quoteattr(help_url)} />\n'
                 if help_url else "")
    text = (text.replace("@VERSION@", version).replace("@STAGE@", stage)
            .replace("@ICON@", icon).replace("@SCOPE@", k["scope"])
            .replace("@UPGRADE_CODE@", k["upgrade"])
            .replace("@INSTALL_PARENT_OPEN@", k["parent_open"])
            .replace("@INSTALL_PARENT_CLOSE@", k["parent_close"])
            .replace("@HELP_LINK@", help_link)
            .replace("@OTHER_FOUND@", k["other_found"])
            .replace("@REFUSAL@", escape(k["refusal"], {'"': "&quot;"}))
            .replace("@LICENCE_FILES@\n", licences))
    left = re.findall(r"@[A-Z_]+@", text)
    if left:
        sys.exit(f"{out}: placeholders left unfilled: {' '.join(left)}")
    open(out, "w", encoding="utf-8").write(text)


if __name__ == "__main__":
    main()
