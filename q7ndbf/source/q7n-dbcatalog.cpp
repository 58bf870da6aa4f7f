/*
 * Implements the catalogue's settings and close, forwards the engine's last-error queries, and
 * wraps the engine's sync batch in a scoped object. Each setter checks its argument and leaves the
 * field alone when it is refused, and Q7NDBS builds one catalogue that is never freed and whose
 * close is tied to the program's exit hooks.
 */
#include "q7ndbf/source/q7n-dbcatalog.h"

#include "platform/codepage.h"
#include "platform/engine/dbf_engine.h"
#include "platform/paths.h"
#include "platform/runtime_error.h"
#include "platform/settings.h"

#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>

using platform::Value;

q7n_dbcatalog::q7n_dbcatalog()
    : cCodePage(platform::settings().tableCodePage), cPath(platform::programDir()), cRdd(engine::defaultDriver()) {}

q7n_dbcatalog::~q7n_dbcatalog() { close(); }

bool q7n_dbcatalog::isDerivedFrom(const QString& name) const {
    return name.compare(QLatin1String("Q7N_DBCATALOG"), Qt::CaseInsensitive) == 0 || q7n_dbobj::isDerivedFrom(name);
}

q7n_dbcatalog& q7n_dbcatalog::close() {
    // Commit comes before close so pending writes are flushed while the work areas are still open.
    engine::commitAll();
    engine::closeAll();
    return *this;
}

QString Q7NLASTERROR() { return engine::lastError(); }

int q7n::lastOsError() { return engine::lastOsError(); }

q7n_syncbatch::q7n_syncbatch() { engine::beginSyncBatch(); }

q7n_syncbatch::~q7n_syncbatch() { finish(); }

bool q7n_syncbatch::finish() {
    // m_open makes finish run the engine's end call once; later calls, including the destructor's,
    // answer true.
    if (!m_open) return true;
    m_open = false;
    return engine::endSyncBatch();
}

int q7n_dbcatalog::makeDir() const {
    const QByteArray dir = QFile::encodeName(cPath);
    struct stat st;
    // An existing path that is not a directory falls through to mkdir, which then fails and its
    // errno is answered; the 0777 mode is reduced by the process umask.
    if (::stat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    if (::mkdir(dir.constData(), 0777) == 0) return 0;
    return errno;
}

q7n_dbcatalog& q7n_dbcatalog::setCodePage(const Value& codePage) {
    if (codePage.isText() && platform::codepage::isKnown(codePage.toText())) cCodePage = codePage.toText();
    return *this;
}

q7n_dbcatalog& q7n_dbcatalog::setDelay(const Value& seconds) {
    // For example 86400 and -1 are refused, while 0 and 86399.5 are accepted.
    const platform::Number n = seconds.isNumber() ? seconds.toNumber() : platform::Number(3);
    // A window of a day or more could never start: such a delay is refused.
    if (!(n < platform::Number(0)) && n < platform::Number(86400)) nDelaySeconds = n;
    return *this;
}

q7n_dbcatalog& q7n_dbcatalog::setPath(const Value& folder) {
    if (folder.isText() && !folder.toText().isEmpty()) cPath = folder.toText();
    return *this;
}

q7n_dbcatalog& q7n_dbcatalog::setRdd(const Value& driver) {
    if (driver.isText() && engine::isDriver(driver.toText())) cRdd = driver.toText();
    return *this;
}

std::shared_ptr<q7n_dbcatalog> Q7NDBNEW() { return std::make_shared<q7n_dbcatalog>(); }

std::shared_ptr<q7n_dbcatalog> Q7NDBS() {
    // Never destroyed by static destruction (the engine's own state may be
    // gone by then); the exit hook closes its work areas instead.
    static std::shared_ptr<q7n_dbcatalog>* const catalog = [] {
        auto* holder = new std::shared_ptr<q7n_dbcatalog>(Q7NDBNEW());
        platform::addExitHook([holder] { (*holder)->close(); });
        return holder;
    }();
    return *catalog;
}
