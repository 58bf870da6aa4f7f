// A work-area browse (kvx_browseDbf) over 1,000 and 100,000 records beside a
// plain QTableView over a QAbstractTableModel holding the same rows in
// memory. For each size: the requests the browse's item model made and the
// records it read while opening, going to the end and paging down; then the
// time of a full repaint and of a scroll by pages, for both views, and
// their ratio.
//
//   browse_bench [pages]      (offscreen unless QT_QPA_PLATFORM says otherwise)
#include "kvx/kvxcpp/KVXItemModel.h"
#include "kvx/source/kvx-browsecolumn.h"
#include "kvx/source/kvx-browsedbf.h"
#include "platform/engine/dbf_engine.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

using platform::Array;
using platform::Value;

namespace {

// One record kept in memory, holding the same values as the table's NUM and NAME fields.
struct Row {
    int num;
    QString name;
};

// The baseline view's model: it holds its own vector of rows and answers only the display role,
// with column 0 the number and column 1 the name.
class MemoryModel : public QAbstractTableModel {
public:
    explicit MemoryModel(std::vector<Row> rows) : m_rows(std::move(rows)) {}
    int rowCount(const QModelIndex& = QModelIndex()) const override { return int(m_rows.size()); }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole) return QVariant();
        const Row& r = m_rows[size_t(index.row())];
        return index.column() == 0 ? QVariant(r.num) : QVariant(r.name);
    }

private:
    std::vector<Row> m_rows;
};

// Creates the table with NUM (N 8) and NAME (C 20) in a new area named after the table, then
// appends records 1 to `records` with the text "row n". For example, 1000 records give NUM 1 to
// 1000. Each row is mirrored into `rows`. The function answers false when the create or an append
// fails, and otherwise answers the commit's result.
bool makeTable(const QString& dir, const QString& name, int records, std::vector<Row>& rows) {
    if (!engine::create(dir + "/" + name, {{"NUM", 'N', 8, 0}, {"NAME", 'C', 20, 0}}, QString(),
                        engine::Where::NewArea, name))
        return false;
    engine::WorkArea* area = engine::area(name);
    for (int n = 1; n <= records; ++n) {
        const QString text = QStringLiteral("row %1").arg(n);
        if (!area->append()) return false;
        area->put(1, Value(n));
        area->put(2, Value(text));
        rows.push_back({n, text});
    }
    area->unlockAll();
    return area->commit();
}

void key(QWidget* w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Only a key press is sent, with no release. sendEvent delivers it synchronously, so the view
    // has moved before the function returns.
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(w, &press);
}

// Milliseconds of `times` full repaints.
double paintTime(QTableView* view, int times) {
    QElapsedTimer t;
    t.start();
    // repaint paints at once rather than scheduling, so the elapsed time covers the painting
    // itself.
    for (int i = 0; i < times; ++i) view->viewport()->repaint();
    return double(t.nsecsElapsed()) / 1e6;
}

// Milliseconds of `pages` pages up from the end and back down, painting each.
double scrollTime(QTableView* view, int pages) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < pages; ++i) {
        key(view, Qt::Key_PageUp);
        view->viewport()->repaint();
    }
    for (int i = 0; i < pages; ++i) {
        key(view, Qt::Key_PageDown);
        view->viewport()->repaint();
    }
    return double(t.nsecsElapsed()) / 1e6;
}

void runSize(const QString& dir, int records, int pages) {
    // For 1000 records the table is "B1000" and the browse is named "BENCHB1000".
    const QString name = QStringLiteral("B%1").arg(records);
    std::vector<Row> rows;
    if (!makeTable(dir, name, records, rows)) {
        std::printf("%d records: the table could not be made (%s)\n", records, qPrintable(engine::lastError()));
        return;
    }
    // Every call to either column's cell block counts one record read.
    int reads = 0;
    kvx_browseDbf* browse = KVXBROWSEDBF(Value("BENCH" + name), 0);
    for (int field : {1, 2}) {
        auto column = KVXBROWSECOLUMN(Value(), static_cast<QObject*>(browse));
        // The block reads field 1 or 2 of the area's current record, looked up by name on each
        // call.
        column->KvxCellDisplay(Value::block([&reads, name, field](const Array&) {
            ++reads;
            return engine::area(name)->get(field);
        }));
    }
    browse->resize(600, 500);
    // Cleared before the work area is attached and the walk begins; the request count is read only
    // after the walk.
    kvx::clearModelsSharedState();
    browse->KvxWarea(Value(name));
    browse->KvxAttach();
    browse->show();
    QApplication::processEvents();  // the wake-up
    browse->viewport()->repaint();
    key(browse, Qt::Key_End, Qt::ControlModifier);
    browse->viewport()->repaint();
    key(browse, Qt::Key_PageDown);
    browse->viewport()->repaint();
    // Both figures are taken before the plain view exists, so they cover only the browse's open,
    // end and page down.
    const int64_t requests = kvx::itemModelRequests();
    const int walkReads = reads;

    // `rows` is an lvalue, so the model receives a copy of it.
    MemoryModel memory(rows);
    QTableView plain;
    plain.setModel(&memory);
    plain.resize(600, 500);
    plain.show();
    QApplication::processEvents();
    // Sends the plain view to the end too, so both scroll measurements start from the same place.
    key(&plain, Qt::Key_End, Qt::ControlModifier);

    const double browsePaint = paintTime(browse, 50);
    const double plainPaint = paintTime(&plain, 50);
    const double browseScroll = scrollTime(browse, pages);
    const double plainScroll = scrollTime(&plain, pages);
    std::printf("%7d records: open, end, page down: %lld requests, %d record reads\n", records,
                static_cast<long long>(requests), walkReads);
    std::printf("    50 repaints     browse %9.2f ms   plain %9.2f ms   ratio %.2f\n", browsePaint, plainPaint,
                browsePaint / plainPaint);
    std::printf("    %3d pages x 2   browse %9.2f ms   plain %9.2f ms   ratio %.2f\n", pages, browseScroll,
                plainScroll, browseScroll / plainScroll);
    // The browse is deleted before the area its column blocks read is closed.
    delete browse;
    engine::close(engine::select(name));
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults to the offscreen platform so the benchmark runs without a display; a value set by
    // the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A missing argument gives 100 pages; zero, a negative number or non-numeric text gives 1.
    const int pages = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    // The folder and both tables in it are removed when `dir` goes out of scope at the end of
    // main.
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    // The sizes run in this order, each in its own table (B1000, then B100000).
    for (int records : {1000, 100000}) runSize(dir.path(), records, pages);
    return 0;
}
