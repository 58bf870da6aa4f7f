// Picture, movie and link labels: scaling rules, a two-frame GIF that plays
// and stops, and links clicked as a person would (web and mail links reach
// the system's handlers, action links the callback), with addresses and
// captions that must not turn into markup.
#include "kvx/source/kvx-bitmap.h"
#include "kvx/source/kvx-hyperlink.h"
#include "kvx/source/kvx-movie.h"
#include "kvx/source/kvx-utils.h"
#include "tests/kvx/widget_test_support.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>

using platform::Array;
using platform::Value;

namespace {

// Registered during static initialisation, so gtest sets up the kvxtest application environment
// before the first test runs; the pointer itself is never read afterwards.
const testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new kvxtest::ApplicationEnvironment("kvx_labels_tests"));

using kvxtest::Recorder;
using kvxtest::waitUntil;

// Each test gets a fresh temporary directory for its picture and movie files, and TearDown deletes
// any top-level widgets left behind, so later tests start without stray windows.
class LabelsTest : public testing::Test {
protected:
    void TearDown() override { kvxtest::deleteTopLevelWidgets(); }
    // Only builds a path inside the per-test directory and does not create the file, which the
    // missing-file cases rely on.
    QString path(const QString& name) const { return dir.path() + "/" + name; }
    QTemporaryDir dir;
};

// Returns the path so the call can be used inline. A failed save is a non-fatal EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value.
QString savePicture(const QString& file, int width, int height, Qt::GlobalColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(file, "PNG"));
    return file;
}

// ---------------------------------------------------------------- picture

TEST_F(LabelsTest, PictureScaledToTheLabelOrTheGivenSize) {
    // A 2:1 picture in a 100x100 label: keeping the aspect gives 100x50, ignoring it gives
    // 100x100, and keeping it by expanding gives 200x100.
    const QString wide = savePicture(path("wide.png"), 200, 100, Qt::red);
    struct Case {
        Array args;  // width, height, aspect mode, transformation after the image
        QSize expected;
    };
    // Trailing arguments a case leaves out reach the setter as empty Values through arg(), so the
    // first case uses every default. In the last case width 40 is kept, the non-numeric height
    // falls back to the label's 100, and mode 0 ignores the aspect, giving 40x100.
    const Case cases[] = {
        {{}, QSize(100, 50)},  // keep the aspect within the label
        {{Value(), Value(), Value(1)}, QSize(100, 50)},
        {{Value(), Value(), Value(0)}, QSize(100, 100)},   // ignore the aspect
        {{Value(), Value(), Value(2)}, QSize(200, 100)},   // keep it by expanding
        {{Value(), Value(), Value(7)}, QSize(100, 50)},    // unknown mode: 1
        {{Value(), Value(), Value("0")}, QSize(100, 50)},  // not a number: 1
        {{Value(40), Value(40), Value(0), Value(1)}, QSize(40, 40)},
        {{Value(40), Value("x"), Value(0), Value(5)}, QSize(40, 100)},  // height from the label
    };
    for (const Case& c : cases) {
        // A new unnamed label for each case, so no picture from an earlier case can survive. It is
        // sized before the picture is set because the scaling uses the label's size at that
        // moment.
        kvx_bitmap* b = KVXBITMAP(Value(), 0);
        ASSERT_NE(b, nullptr);
        b->resize(100, 100);
        auto arg = [&](std::size_t i) { return i < c.args.size() ? c.args[i] : Value(); };
        // Both the pixmap the setter answers and the one the getter reads back must have the
        // expected size. The streamed argument count tells which case failed.
        const QPixmap answered = b->KvxPicture(Value(wide), arg(0), arg(1), arg(2), arg(3));
        EXPECT_EQ(answered.size(), c.expected) << c.args.size();
        EXPECT_EQ(b->KvxPicture().size(), c.expected);
        delete b;
    }
}

TEST_F(LabelsTest, PictureThatCannotBeHadKeepsThePreviousOne) {
    // A named label starts with a null picture until a valid one is set.
    kvx_bitmap* b = KVXBITMAP(Value("b"), 0);
    b->resize(100, 100);
    EXPECT_TRUE(b->KvxPicture().isNull());
    b->KvxPicture(Value(savePicture(path("wide.png"), 200, 100, Qt::red)));
    // cacheKey identifies the very pixmap shown, so each bad source (missing file, a number, an
    // empty Value, a path with an extra character) must leave that same pixmap, not just one of
    // the same size.
    const qint64 shown = b->KvxPicture().cacheKey();
    for (const Value& bad : {Value(path("missing.png")), Value(12), Value(), Value(path("wide.png") + "x")}) {
        EXPECT_EQ(b->KvxPicture(bad).cacheKey(), shown) << bad.literal().toStdString();
    }
    // A later resize does not rescale the picture.
    b->resize(50, 50);
    // The picture is still the 100x50 fitted to the 100x100 label when it was set, not refitted to
    // 50x50.
    EXPECT_EQ(b->KvxPicture().size(), QSize(100, 50));
}

TEST_F(LabelsTest, PictureFromAQtPixmapObject) {
    kvx_bitmap* b = KVXBITMAP(Value("b"), 0);
    b->resize(30, 30);
    QPixmap square(60, 60);
    square.fill(Qt::blue);
    // A QPixmap wrapped as a Qt value is accepted as the source. The 60x60 square is scaled into
    // the 30x30 label, and the pixel check shows its blue content is kept.
    const QPixmap shown = b->KvxPicture(kvx::qtValue(QVariant::fromValue(square)));
    EXPECT_EQ(shown.size(), QSize(30, 30));
    EXPECT_EQ(shown.toImage().pixelColor(5, 5), QColor(Qt::blue));
}

// ---------------------------------------------------------------- movie

void appendLe16(QByteArray& b, int v) {
    // GIF header fields are little-endian, so the low byte goes first. For example, 1 is written
    // as 0x01 then 0x00.
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}

// A 1 x 1 GIF of two frames, red then blue, 100 ms each, looping.
QByteArray twoFrameGif() {
    QByteArray b("GIF89a");
    appendLe16(b, 1);
    appendLe16(b, 1);
    b.append(char(0x80)).append(char(0)).append(char(0));                     // two-colour table
    b.append("\xff\x00\x00\x00\x00\xff", 6);                                  // red, blue
    b.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);              // loop forever
    const char* pixels[] = {"\x02\x02\x44\x01\x00", "\x02\x02\x4c\x01\x00"};  // index 0, index 1
    for (const char* data : pixels) {
        b.append("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);  // 10/100 s
        b.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        b.append(data, 5);
    }
    b.append(char(0x3b));
    return b;
}

// Returns the path even if open or write fails. Those failures are recorded as non-fatal
// expectations, and a short write shows up as a size mismatch.
QString writeBytes(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_EQ(f.write(bytes), bytes.size());
    return file;
}

// Adds nothing to QMovie. It exists only to show that the replacement setter takes nothing but an
// exact QMovie.
class DerivedMovie : public QMovie {};

TEST_F(LabelsTest, MovieFileName) {
    const QString gif = writeBytes(path("two.gif"), twoFrameGif());
    kvx_movie* m = KVXMOVIE(Value("m"), 0);
    // The label owns a movie from construction, shows it, and caches every frame.
    ASSERT_NE(m->KvxQmovie(), nullptr);
    EXPECT_EQ(m->movie(), m->KvxQmovie());
    EXPECT_EQ(m->KvxQmovie()->cacheMode(), QMovie::CacheAll);
    // A good file name is answered in native separators. Each bad value (missing file, a
    // directory, a number, empty) leaves the previous name in place.
    EXPECT_EQ(m->KvxFileName(Value(gif)), QDir::toNativeSeparators(gif));
    for (const Value& bad : {Value(path("missing.gif")), Value(dir.path()), Value(3), Value()})
        EXPECT_EQ(m->KvxFileName(bad), QDir::toNativeSeparators(gif)) << bad.literal().toStdString();
}

TEST_F(LabelsTest, TwoFrameGifPlaysFromTheFirstFrameAndStops) {
    const QString gif = writeBytes(path("two.gif"), twoFrameGif());
    kvx_movie* m = KVXMOVIE(Value("m"), 0);
    m->resize(1, 1);
    m->show();
    QMovie* movie = m->KvxQmovie();
    // The spy is attached before playing, so its first entry shows which frame playback began on.
    QSignalSpy frames(movie, &QMovie::frameChanged);

    EXPECT_TRUE(m->KvxPlay(Value(gif)));
    ASSERT_TRUE(movie->isValid());
    EXPECT_EQ(movie->frameCount(), 2);
    EXPECT_EQ(movie->state(), QMovie::Running);
    // Exactly one frame change has happened when KvxPlay returns, with no event loop run yet, so
    // the first frame is already on screen.
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.first().first().toInt(), 0);  // from the first frame
    EXPECT_EQ(movie->currentImage().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(m->grab().toImage().pixelColor(0, 0), QColor(Qt::red));
    // waitUntil runs the event loop so the movie's 100 ms frame timer can advance. Going back to
    // frame 0 afterwards proves the movie loops rather than stopping at its last frame.
    ASSERT_TRUE(waitUntil([&] { return movie->currentFrameNumber() == 1; }));
    EXPECT_EQ(movie->currentImage().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(m->grab().toImage().pixelColor(0, 0), QColor(Qt::blue));         // the label shows it
    ASSERT_TRUE(waitUntil([&] { return movie->currentFrameNumber() == 0; }));  // it loops
    ASSERT_TRUE(waitUntil([&] { return movie->currentFrameNumber() == 1; }));
    m->KvxPlay();  // again while it runs: from the first frame
    EXPECT_EQ(movie->currentFrameNumber(), 0);
    EXPECT_EQ(movie->state(), QMovie::Running);

    EXPECT_TRUE(m->KvxStop());
    EXPECT_EQ(movie->state(), QMovie::NotRunning);
    const int stoppedAt = movie->currentFrameNumber();
    frames.clear();
    // Once stopped, no frame change may arrive within 400 ms, four times the frame delay, and the
    // frame number stays where it stopped.
    EXPECT_FALSE(frames.wait(400));
    EXPECT_EQ(movie->currentFrameNumber(), stoppedAt);
}

TEST_F(LabelsTest, InvalidMovieIsNotStarted) {
    writeBytes(path("bad.gif"), "not a picture");
    kvx_movie* m = KVXMOVIE(Value("m"), 0);
    // Playing with no file, or with a file that is not a picture, still answers true, but the
    // movie is never started. Stopping a movie that never ran also answers true.
    EXPECT_TRUE(m->KvxPlay());  // no file at all
    EXPECT_TRUE(m->KvxPlay(Value(path("bad.gif"))));
    EXPECT_EQ(m->KvxQmovie()->state(), QMovie::NotRunning);
    EXPECT_TRUE(m->KvxStop());
}

TEST_F(LabelsTest, ReplacementMovieIsShownAndDriven) {
    kvx_movie* m = KVXMOVIE(Value("m"), 0);
    QMovie* own = m->KvxQmovie();
    DerivedMovie derived;
    // A QMovie subclass and a null pointer are both refused, and the setter answers the movie
    // still in use.
    EXPECT_EQ(m->KvxQmovie(&derived), own);  // only exactly a QMovie
    EXPECT_EQ(m->KvxQmovie(nullptr), own);
    QMovie other;
    // A plain QMovie is accepted and becomes the one the label displays. Later plays drive it and
    // leave the label's own movie idle.
    EXPECT_EQ(m->KvxQmovie(&other), &other);
    EXPECT_EQ(m->movie(), &other);
    const QString gif = writeBytes(path("two.gif"), twoFrameGif());
    m->KvxPlay(Value(gif));
    EXPECT_EQ(other.state(), QMovie::Running);
    EXPECT_EQ(own->state(), QMovie::NotRunning);
    m->KvxDestroyer();
    // After the destroyer the getter answers null, the file name is empty, and play still answers
    // true.
    EXPECT_EQ(m->KvxQmovie(), nullptr);
    EXPECT_EQ(m->KvxFileName(), QString());
    EXPECT_TRUE(m->KvxPlay());
}

// ---------------------------------------------------------------- links

// The anchors of a label's rich text: (href, shown text) pairs, and the
// whole text a person sees.
struct Rendered {
    // One pair per anchored fragment, holding (href, fragment text). A link whose text changed
    // format part way would appear as several pairs.
    QList<QPair<QString, QString>> anchors;
    QString plain;
};

// Parses the label text the way Qt renders rich text, so the checks see what a reader sees rather
// than the raw markup. It walks every fragment of every block and keeps the anchored ones.
Rendered render(const QString& html) {
    QTextDocument doc;
    doc.setHtml(html);
    Rendered r;
    r.plain = doc.toPlainText();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (frag.charFormat().isAnchor()) r.anchors << qMakePair(frag.charFormat().anchorHref(), frag.text());
        }
    return r;
}

TEST_F(LabelsTest, LinkTextsShowExactlyOneLinkAsTyped) {
    struct Case {
        const char* kind;
        Value target;
        Value caption;
        const char* href;  // nullptr: the label keeps its previous text
        const char* shown;
    };
    // A missing, blank or non-text caption falls back to the target. Quotes, ampersands and angle
    // brackets in target or caption must stay literal, so there is one anchor and the visible text
    // equals the caption. A blank, numeric or empty target leaves "before" untouched.
    const Case cases[] = {
        {"http", "example.com", Value(), "http://example.com", "example.com"},
        {"http", "example.com", " ", "http://example.com", "example.com"},
        {"http", "example.com", 5, "http://example.com", "example.com"},
        {"http", "example.com/a'b' onclick='x", "<b>Hi</b> & 'bye'", "http://example.com/a'b' onclick='x",
         "<b>Hi</b> & 'bye'"},
        {"http", "x'><a href='javascript:y", Value(), "http://x'><a href='javascript:y", "x'><a href='javascript:y"},
        {"mail", "fund@example.com", "Write", "mailto:fund@example.com", "Write"},
        {"act", "print'all", "<i>Print</i>", "print'all", "<i>Print</i>"},
        {"act", "   ", "caption", nullptr, nullptr},
        {"mail", Value(7), "caption", nullptr, nullptr},
        {"http", Value(), Value(), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        kvx_hyperLink* l = KVXHYPERLINK(Value(), 0);
        l->setText("before");
        const QString kind = c.kind;
        // Each setter answers the label itself, so calls can be chained.
        kvx_hyperLink* answer = kind == "http"   ? l->KvxHttp(c.target, c.caption)
                                : kind == "mail" ? l->KvxMailTo(c.target, c.caption)
                                                 : l->KvxRunAct(c.target, c.caption);
        EXPECT_EQ(answer, l);
        if (!c.href) {
            EXPECT_EQ(l->text(), QString("before")) << c.target.literal().toStdString();
        } else {
            const Rendered r = render(l->text());
            ASSERT_EQ(r.anchors.size(), 1) << l->text().toStdString();
            EXPECT_EQ(r.anchors[0].first, QString(c.href));
            EXPECT_EQ(r.anchors[0].second, QString(c.shown));
            EXPECT_EQ(r.plain, QString(c.shown));
            // Web and mail labels let Qt open links externally. Action labels do not, which leaves
            // linkActivated to reach the callback.
            EXPECT_EQ(l->openExternalLinks(), kind != "act");
        }
        delete l;
    }
}

// Records the addresses the system would open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Addresses in the order they were opened, as QUrl::toString gives them.
    QStringList urls;
public slots:
    // QDesktopServices calls the handler by the method name given to setUrlHandler, so this has to
    // be a slot. That is why the class has Q_OBJECT and why the moc output is included at the end.
    void open(const QUrl& url) { urls << url.toString(); }
};

// Clicks in the middle of the label's one link.
void clickLink(kvx_hyperLink* l, const QString& caption) {
    // Aims at half the caption's pixel width plus 2, so a 140-pixel caption is clicked at x = 72.
    // This assumes the text starts at the label's left edge; y is the vertical middle.
    const int x = l->fontMetrics().horizontalAdvance(caption) / 2 + 2;
    QTest::mouseClick(l, Qt::LeftButton, Qt::NoModifier, QPoint(x, l->height() / 2));
}

TEST_F(LabelsTest, ClickedLinksOpenOrRunTheCallback) {
    UrlRecorder opened;
    // Redirecting both schemes records the clicks instead of launching a browser or mail client.
    // The handlers are removed at the end so other tests see the system defaults.
    QDesktopServices::setUrlHandler("http", &opened, "open");
    QDesktopServices::setUrlHandler("mailto", &opened, "open");
    Recorder rec;
    kvx_hyperLink* l = KVXHYPERLINK(Value("link"), 0);
    l->KvxOnLinkActivated(rec.callback());
    l->resize(300, 40);
    l->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(l));
    // Link callbacks are delivered only after the wake-up, so the clicks wait for it.
    ASSERT_TRUE(waitUntil([&] { return l->KvxIsWakeUp(); }));

    l->KvxHttp("example.com/a'b", "Web site of the class");
    clickLink(l, "Web site of the class");
    l->KvxMailTo("fund@example.com", "Write to the fund");
    clickLink(l, "Write to the fund");
    // The address passed to the system keeps the quote as typed, and the mailto prefix is added.
    EXPECT_EQ(opened.urls, QStringList({"http://example.com/a'b", "mailto:fund@example.com"}));
    EXPECT_TRUE(rec.calls.empty());

    l->KvxRunAct("print'all", "Print <everything>");
    clickLink(l, "Print <everything>");
    ASSERT_EQ(rec.calls.size(), 1u);
    ASSERT_EQ(rec.calls[0].size(), 2u);
    // The callback receives the label itself and the action target exactly as typed, quote
    // included.
    EXPECT_EQ(rec.calls[0][0].object(), static_cast<platform::Object*>(l));
    EXPECT_EQ(rec.calls[0][1].toText(), QString("print'all"));
    // The action click opened no address.
    EXPECT_EQ(opened.urls.size(), 2);

    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("mailto");
}

TEST_F(LabelsTest, LinkCallbackWaitsForTheWakeUp) {
    Recorder rec;
    kvx_hyperLink* l = KVXHYPERLINK(Value("link"), 0);
    l->KvxOnLinkActivated(rec.callback());
    EXPECT_EQ(l->textFormat(), Qt::RichText);
    EXPECT_EQ(int(l->textInteractionFlags()), 13);
    l->KvxRunAct("go");
    // Emitting the signal by hand skips the mouse. Before the wake-up the callback is not run.
    emit l->linkActivated("go");  // before the wake-up: silent
    EXPECT_TRUE(rec.calls.empty());
    ASSERT_TRUE(waitUntil([&] { return l->KvxIsWakeUp(); }));
    emit l->linkActivated("go");
    EXPECT_EQ(rec.calls.size(), 1u);
    // A value that is not a callback is refused, and the setter answers the block already set.
    EXPECT_TRUE(l->KvxOnLinkActivated(Value("not a callback")).isBlock());
    l->KvxDestroyer();
    // The destroyer clears the callback, so the getter then reads nil.
    EXPECT_TRUE(l->KvxOnLinkActivated().isNil());
}

}  // namespace

#include "labels_test.moc"
