// q7n_dbcatalog: the table catalogue. It holds the four settings that table
// objects inherit when created under it: the data folder, the table driver,
// the table code page and the lock delay. One catalogue serves the process
// (Q7NDBS()); releasing a catalogue commits and closes every work area of
// the process.
#pragma once

#include "q7ndbf/source/q7n-dbobj.h"

#include "platform/number.h"
#include "platform/value.h"

#include <QString>
#include <memory>

class q7n_dbcatalog : public q7n_dbobj {
public:
    // Code page and driver: the run-time table code page and the default
    // driver; folder: the program folder; delay: 3 seconds.
    q7n_dbcatalog();
    // Runs close().
    ~q7n_dbcatalog() override;
    q7n_dbcatalog(const q7n_dbcatalog&) = delete;
    q7n_dbcatalog& operator=(const q7n_dbcatalog&) = delete;

    QString className() const override { return QStringLiteral("Q7N_DBCATALOG"); }
    bool isDerivedFrom(const QString& name) const override;

    // Commits, then closes every work area of the process (not only those
    // of tables created under this catalogue).
    q7n_dbcatalog& close();
    QString codePage() const { return cCodePage; }
    platform::Number delay() const { return nDelaySeconds; }
    // 0 when the folder exists; otherwise creates that one level (not its
    // parents) and answers 0, or the operating system's error code.
    int makeDir() const;
    QString path() const { return cPath; }
    QString rdd() const { return cRdd; }

    // Each setter keeps the previous value when it refuses the argument.
    // A text naming a code page the platform provides ("ITWIN").
    q7n_dbcatalog& setCodePage(const platform::Value& codePage);
    // Seconds from 0 up to (not including) 86,400; no value or anything
    // that is not a number counts as 3.
    q7n_dbcatalog& setDelay(const platform::Value& seconds = platform::Value());
    // A non-empty text, stored as it is.
    q7n_dbcatalog& setPath(const platform::Value& folder);
    // The name of a registered driver, exactly and with case ("DBFNTX").
    q7n_dbcatalog& setRdd(const platform::Value& driver);

protected:
    QString cCodePage;
    platform::Number nDelaySeconds = 3;
    QString cPath;
    QString cRdd;
};

// Holds back the syncs of the commits made while it lives: a lock given up
// after a write is free at once, and the files written reach the disk, in
// the order they were first written, at finish() or at the end of its life.
// Nests: the outermost one syncs.
class q7n_syncbatch {
public:
    q7n_syncbatch();
    ~q7n_syncbatch();  // finish() when not called yet
    q7n_syncbatch(const q7n_syncbatch&) = delete;
    q7n_syncbatch& operator=(const q7n_syncbatch&) = delete;
    // False when a file could not be synced.
    bool finish();

private:
    bool m_open = true;
};

// The reason of the last failure of the table engine in this process (a
// table that did not open, build or write), for messages.
QString Q7NLASTERROR();

namespace q7n {
// The system's error number (errno) of that failure, 0 when it had none.
int lastOsError();
}  // namespace q7n

// A new catalogue, owned by the caller.
std::shared_ptr<q7n_dbcatalog> Q7NDBNEW();

// The process-wide catalogue, created by the first call (once, also when
// several threads call at the same time) and kept until the program ends;
// the program's exit hooks close it.
std::shared_ptr<q7n_dbcatalog> Q7NDBS();
