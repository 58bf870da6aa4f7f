// Process-wide run-time settings and the network-error flag. The shell sets
// them once at start (code page "ITWIN", epoch 2000, century on, shared
// opening, deleted records visible, "dd/mm/yyyy"); the values below are what
// a process has before that.
#pragma once

#include <QString>

namespace platform {

struct RuntimeSettings {
    QString codePage = QStringLiteral("ITWIN");         // text comparison, case, collation
    QString consoleCodePage = QStringLiteral("ITWIN");  // console output translation
    QString tableCodePage = QStringLiteral("ITWIN");    // default code page of tables
    int epoch = 1900;                                   // two-digit years: epoch .. epoch + 99
    bool century = false;                               // four-digit years shown
    bool exclusive = true;                              // tables opened exclusively by default
    bool deletedHidden = false;                         // deleted records hidden from navigation
    bool softSeek = false;                              // seek default: soft
    QString dateFormat = QStringLiteral("mm/dd/yy");
    bool durableCommit = true;                          // commit reaches the disk, not only the OS
};

RuntimeSettings& settings();

// The date format that goes with the century setting: "dd/mm/yyyy" when on,
// "dd/mm/yy" when off.
QString italianDateFormat(bool century);

// Raised by the error handler when it answers an open or append conflict with
// failure; table operations clear it at their start.
bool netErr();
void setNetErr(bool value);

}  // namespace platform
