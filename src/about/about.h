// SPDX-License-Identifier: MIT
#ifndef ABOUT_H
#define ABOUT_H

#include <QString>

// The About box's title: "v", the major version, "." and the minor version with at least two digits.
QString aboutTitle(int majorVersion, int minorVersion);

// The About box's text: the author, the home page and the offer to open it.
QString aboutPrompt(const QString &homePage);

#endif // ABOUT_H
