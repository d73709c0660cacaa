# SPDX-License-Identifier: MIT
"""The program's settings file on Linux, $XDG_CONFIG_HOME/Cluewick/<program>.conf (named after
the executable), written and read as a viewer's editor would.

The values written and read here are plain text that QSettings keeps as it is (letters, digits,
blanks, ".", ":", "/" and "@"), but for the doubled "@" it writes before a leading one; it writes
a blank in a key's name as %20.
"""

import os


def path(config_home, program="cluewick"):
    return os.path.join(config_home, "Cluewick", program + ".conf")


def write(config_home, sections, program="cluewick"):
    """Writes the file afresh: sections maps each section's name to its values by key."""
    os.makedirs(os.path.dirname(path(config_home, program)), exist_ok=True)
    lines = []
    for section, values in sections.items():
        lines.append("[%s]" % section)
        lines += ["%s=%s" % (key.replace(" ", "%20"), value) for key, value in values.items()]
    with open(path(config_home, program), "w", encoding="utf-8") as file:
        file.write("\n".join(lines) + "\n")


def value(config_home, key, program="cluewick"):
    """The key's text in the file, None when the file or the key is missing."""
    try:
        with open(path(config_home, program), encoding="utf-8") as file:
            lines = file.read().splitlines()
    except FileNotFoundError:
        return None
    for line in lines:
        if line.startswith(key.replace(" ", "%20") + "="):
            text = line.partition("=")[2]
            return text[1:] if text.startswith("@@") else text
    return None


def addresses(anagram_service, entry_server, home_page):
    """The section "Addresses", which overrides the program's three built-in addresses."""
    return {"Anagram Service": anagram_service, "Entry Server": entry_server, "Home Page": home_page}
