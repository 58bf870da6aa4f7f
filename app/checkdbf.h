// checkdbf: the data-folder check at start-up. checkDbf finds the data
// folder (a folder dialog when none is set), creates it when missing and
// builds the seven tables with their index files where they are missing,
// then, for each table nobody else has open, removes the temporary files a
// killed pack or build left, checks its records (an append cut short cut
// away, records its class never writes marked deleted) and rebuilds an
// index that is unreadable, differs from its class's orders or disagrees
// with its table (each repair noted in the error log with the reason),
// and, with the students table and the chart in exclusive use, gives a
// student a killed writer left without his account 200.<code> the account
// ADDALUNNO makes (named in the error log);
// populateDB then seeds the default chart of accounts and raises the three
// counters to the highest codes already in use (never lowering them).
#pragma once

#include "platform/object.h"

#include <QString>
#include <memory>

class checkdbf : public platform::Object {
public:
    // checkdbf():New().
    static std::shared_ptr<checkdbf> New();

    QString className() const override { return QStringLiteral("CHECKDBF"); }

    // True when the data folder and the seven tables with their indexes are
    // there (made where missing). False without a message when no folder is
    // chosen or a table cannot be built; false after the stop box
    // "<DataDir> directory doesn't exist" when the folder cannot be made.
    bool checkDbf();
    // Adds the default chart's seven accounts where missing and repairs the
    // counters "IDALUNNO", "IDMOVIM" and "IDRACCOL" (warning
    // "Inizializzazione <code> fallita" when one cannot be written). False
    // when one of the four tables it needs does not open. Shows the wait
    // cursor while it runs.
    bool populateDB();

protected:
    checkdbf() = default;
};
