// SPDX-License-Identifier: MIT
#ifndef ENTRYADDRESS_H
#define ENTRYADDRESS_H

#include <QString>
#include <QStringView>

// The competition entry address carrying the viewer's details, each form-encoded so that it
// reaches the server as typed.
QString entryAddress(QStringView entryServer, QStringView name, QStringView phone, QStringView eMail);

#endif // ENTRYADDRESS_H
