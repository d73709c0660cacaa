// SPDX-License-Identifier: MIT
#ifndef ANAGRAMQUERY_H
#define ANAGRAMQUERY_H

#include <QString>

// The online solver's query address for the typed letters. The letters are percent-encoded
// so that a blank, '&', '#', '+', '%' or '=' reaches the solver as typed; n and m carry the
// number of characters typed.
QString anagramQueryAddress(QStringView letters, QStringView anagramService, QStringView homePage);

#endif // ANAGRAMQUERY_H
