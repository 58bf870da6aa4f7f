// Draws the application's pictures as PNG files at build time:
//   icongen <output folder>
// Every picture is drawn here with QPainter; nothing is copied from elsewhere.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

using Draw = std::function<void(QPainter&, double s)>;  // s: size of the picture's 32-pixel unit

const QColor kInk(40, 48, 64);
const QColor kGreen(46, 139, 87);
const QColor kRed(200, 52, 52);
const QColor kBlue(52, 101, 164);
const QColor kGold(230, 180, 40);

QPen pen(const QColor& c, double w) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

void arrow(QPainter& p, QPointF from, QPointF to, const QColor& c, double w) {
    p.setPen(pen(c, w));
    p.drawLine(from, to);
    const QLineF l(to, from);
    // The angle is taken from the tip back toward the start, with dy negated because image y grows
    // downward; the two barbs sit 0.5 radians either side of it at 2.2 times the pen width. For
    // exit.png (s=1, w=3, from (15,16) to (29,16)): dx=-14, dy=0, a=π, head=6.6, so the barbs end
    // near (23.2,19.2) and (23.2,12.8).
    const double a = std::atan2(-l.dy(), l.dx());
    const double head = w * 2.2;
    QPolygonF tip;
    tip << to << to + QPointF(std::cos(a + 0.5) * head, -std::sin(a + 0.5) * head)
        << to + QPointF(std::cos(a - 0.5) * head, -std::sin(a - 0.5) * head);
    // The brush is left set to the arrow colour; every picture that calls arrow draws it as its
    // last shape, so nothing later is filled with it.
    p.setBrush(c);
    p.drawPolygon(tip);
}

// Lens of radius r with a handle along the down-right diagonal; 0.7r on each axis is close to
// r/√2, so the handle starts about on the rim. For search.png (s=1, r=8, centre 13,13) it runs
// from (18.6,18.6) to (26.6,26.6).
void magnifier(QPainter& p, double s, QPointF centre, double r) {
    p.setPen(pen(kInk, 3 * s));
    p.setBrush(QColor(200, 225, 250));
    p.drawEllipse(centre, r, r);
    p.drawLine(centre + QPointF(r * 0.7, r * 0.7), centre + QPointF(r * 1.7, r * 1.7));
}

// A 20-unit square from (3,5) to (23,25); the three lines at y=10, 15 and 20 make four rows and
// the line at x=10 a narrow first column. The overlays of finder, recadd, recdel, recsel and
// recedit are drawn over its lower right part.
void tableGrid(QPainter& p, double s) {
    p.setPen(pen(kInk, 1.5 * s));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3 * s, 5 * s, 20 * s, 20 * s));
    for (int i = 1; i < 4; ++i) p.drawLine(QPointF(3 * s, (5 + 5 * i) * s), QPointF(23 * s, (5 + 5 * i) * s));
    p.drawLine(QPointF(10 * s, 5 * s), QPointF(10 * s, 25 * s));
}

void coin(QPainter& p, QPointF c, double r) {
    // The gradient centre is shifted up-left by r/3 for a highlight, and its radius of 1.4r lets
    // the darkest gold reach the rim.
    QRadialGradient g(c - QPointF(r / 3, r / 3), r * 1.4);
    g.setColorAt(0, QColor(255, 230, 120));
    g.setColorAt(1, kGold.darker(130));
    p.setPen(pen(kGold.darker(160), r / 8));
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    QFont f("DejaVu Sans");
    // Font size is 1.1r truncated: money_out.png has s=2.25 and r=20.25, so the symbol is 22
    // pixels high.
    f.setPixelSize(static_cast<int>(r * 1.1));
    f.setBold(true);
    p.setFont(f);
    p.setPen(kGold.darker(180));
    p.drawText(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Qt::AlignCenter, QString::fromUtf8("€"));
}

// One output image: the file name written in the output folder, its size in pixels, and the
// function that paints it; the width also decides the unit passed to draw.
struct Picture {
    const char* file;
    int w, h;
    Draw draw;
};

// Each entry is painted into its own transparent image and saved in this order; a failed save
// stops the run before the later entries.
const Picture kPictures[] = {
    {"exit.png", 32, 32, [](QPainter& p, double s) {  // an open door and an arrow leaving
         p.setPen(pen(kInk, 2 * s));
         p.setBrush(QColor(160, 110, 60));
         p.drawRect(QRectF(4 * s, 3 * s, 14 * s, 26 * s));
         p.setBrush(QColor(120, 80, 40));
         QPolygonF door;
         door << QPointF(4 * s, 3 * s) << QPointF(12 * s, 6 * s) << QPointF(12 * s, 30 * s) << QPointF(4 * s, 29 * s);
         p.drawPolygon(door);
         arrow(p, QPointF(15 * s, 16 * s), QPointF(29 * s, 16 * s), kRed, 3 * s);
     }},
    {"logo.png", 600, 600, [](QPainter& p, double s) {  // a money box with a coin going in
         // With a width above 72 main passes a unit of 1, so the logo uses plain pixel coordinates
         // of its 600-pixel square and s only scales the pen.
         QRadialGradient bg(QPointF(300, 300), 300);
         bg.setColorAt(0, QColor(250, 250, 240));
         bg.setColorAt(1, QColor(210, 230, 250));
         p.setPen(Qt::NoPen);
         p.setBrush(bg);
         p.drawEllipse(QRectF(10, 10, 580, 580));
         p.setPen(pen(kInk, 1.2 * s));
         QLinearGradient body(0, 250, 0, 520);
         body.setColorAt(0, QColor(120, 170, 230));
         body.setColorAt(1, kBlue);
         p.setBrush(body);
         p.drawRoundedRect(QRectF(110, 260, 380, 240), 60, 60);
         p.setBrush(kInk);
         p.drawRoundedRect(QRectF(230, 280, 140, 22), 10, 10);
         coin(p, QPointF(300, 180), 85);
         QFont f("DejaVu Sans");
         f.setPixelSize(70);
         f.setBold(true);
         p.setFont(f);
         p.setPen(Qt::white);
         p.drawText(QRectF(110, 330, 380, 140), Qt::AlignCenter, "Fondolino");
     }},
    {"save.png", 32, 32, [](QPainter& p, double s) {  // a floppy disk
         p.setPen(pen(kInk, 1.5 * s));
         p.setBrush(kBlue);
         p.drawRoundedRect(QRectF(3 * s, 3 * s, 26 * s, 26 * s), 3 * s, 3 * s);
         p.setBrush(Qt::white);
         p.drawRect(QRectF(8 * s, 3 * s, 16 * s, 10 * s));
         p.setBrush(kInk);
         p.drawRect(QRectF(18 * s, 5 * s, 4 * s, 6 * s));
         p.setBrush(QColor(220, 220, 220));
         p.drawRect(QRectF(7 * s, 17 * s, 18 * s, 12 * s));
     }},
    {"undo.png", 32, 32, [](QPainter& p, double s) {  // a curved arrow going back
         p.setPen(pen(kBlue, 3.5 * s));
         p.setBrush(Qt::NoBrush);
         QPainterPath path(QPointF(26 * s, 26 * s));
         path.cubicTo(QPointF(28 * s, 10 * s), QPointF(14 * s, 6 * s), QPointF(8 * s, 12 * s));
         p.drawPath(path);
         arrow(p, QPointF(10 * s, 10 * s), QPointF(6 * s, 14 * s), kBlue, 3 * s);
     }},
    {"clear.png", 32, 32, [](QPainter& p, double s) {  // an eraser
         p.setPen(pen(kInk, 1.5 * s));
         // The translation and rotation are not undone: each picture gets a fresh painter in main,
         // so the change ends with this picture.
         p.translate(16 * s, 16 * s);
         p.rotate(-35);
         p.setBrush(QColor(240, 120, 140));
         p.drawRoundedRect(QRectF(-12 * s, -6 * s, 14 * s, 12 * s), 2 * s, 2 * s);
         p.setBrush(QColor(120, 160, 230));
         p.drawRoundedRect(QRectF(2 * s, -6 * s, 10 * s, 12 * s), 2 * s, 2 * s);
     }},
    {"vota_zandrio.png", 864, 692, [](QPainter& p, double) {  // a poster with a ballot box
         QLinearGradient bg(0, 0, 0, 692);
         bg.setColorAt(0, QColor(255, 244, 214));
         bg.setColorAt(1, QColor(250, 200, 120));
         p.fillRect(QRectF(0, 0, 864, 692), bg);
         p.setPen(pen(kInk, 6));
         p.setBrush(Qt::white);
         p.drawRect(QRectF(282, 300, 300, 300));
         p.setBrush(kInk);
         p.drawRect(QRectF(352, 300, 160, 16));
         p.setBrush(QColor(250, 250, 250));
         // save/restore keeps the rotation and the red pen to the ballot paper, so the title below
         // is drawn upright with its own pen.
         p.save();
         p.translate(432, 240);
         p.rotate(-8);
         p.drawRect(QRectF(-70, -90, 140, 100));
         p.setPen(pen(kRed, 10));
         p.drawLine(QPointF(-30, -40), QPointF(-5, -15));
         p.drawLine(QPointF(-5, -15), QPointF(40, -70));
         p.restore();
         QFont f("DejaVu Sans");
         f.setPixelSize(90);
         f.setBold(true);
         p.setFont(f);
         p.setPen(kRed);
         p.drawText(QRectF(0, 20, 864, 120), Qt::AlignCenter, "VOTA ZANDRIO");
     }},
    {"money_out.png", 72, 72, [](QPainter& p, double s) {  // a coin leaving to the right
         // With a 72-pixel width the unit is 2.25, so these 32-unit coordinates fill the whole
         // image.
         coin(p, QPointF(11 * s, 18 * s), 9 * s);
         arrow(p, QPointF(19 * s, 18 * s), QPointF(30 * s, 18 * s), kRed, 2.5 * s);
     }},
    {"money_in.png", 72, 72, [](QPainter& p, double s) {  // a coin coming down into a tray
         p.setPen(pen(kInk, 1.5 * s));
         p.setBrush(QColor(220, 220, 220));
         p.drawRoundedRect(QRectF(3 * s, 24 * s, 26 * s, 6 * s), 2 * s, 2 * s);
         coin(p, QPointF(16 * s, 14 * s), 8 * s);
         arrow(p, QPointF(27 * s, 2 * s), QPointF(27 * s, 21 * s), kGreen, 2.5 * s);
     }},
    {"filter.png", 32, 32, [](QPainter& p, double s) {  // a funnel
         p.setPen(pen(kInk, 1.5 * s));
         p.setBrush(kBlue);
         QPolygonF f;
         f << QPointF(3 * s, 5 * s) << QPointF(29 * s, 5 * s) << QPointF(19 * s, 17 * s) << QPointF(19 * s, 28 * s)
           << QPointF(13 * s, 25 * s) << QPointF(13 * s, 17 * s);
         p.drawPolygon(f);
     }},
    {"finder.png", 32, 32, [](QPainter& p, double s) {  // a magnifier over a list
         tableGrid(p, s);
         magnifier(p, s, QPointF(18 * s, 17 * s), 6 * s);
     }},
    {"import.png", 32, 32, [](QPainter& p, double s) {  // an arrow into a tray
         p.setPen(pen(kInk, 2 * s));
         p.setBrush(QColor(220, 220, 220));
         QPolygonF tray;
         tray << QPointF(3 * s, 20 * s) << QPointF(9 * s, 20 * s) << QPointF(11 * s, 24 * s) << QPointF(21 * s, 24 * s)
              << QPointF(23 * s, 20 * s) << QPointF(29 * s, 20 * s) << QPointF(29 * s, 29 * s) << QPointF(3 * s, 29 * s);
         p.drawPolygon(tray);
         arrow(p, QPointF(16 * s, 2 * s), QPointF(16 * s, 19 * s), kGreen, 3 * s);
     }},
    {"recadd.png", 32, 32, [](QPainter& p, double s) {  // a table and a plus
         tableGrid(p, s);
         p.setPen(pen(kGreen, 4 * s));
         p.drawLine(QPointF(24 * s, 18 * s), QPointF(24 * s, 30 * s));
         p.drawLine(QPointF(18 * s, 24 * s), QPointF(30 * s, 24 * s));
     }},
    {"recdel.png", 32, 32, [](QPainter& p, double s) {  // a table and a cross
         tableGrid(p, s);
         p.setPen(pen(kRed, 4 * s));
         p.drawLine(QPointF(19 * s, 19 * s), QPointF(29 * s, 29 * s));
         p.drawLine(QPointF(29 * s, 19 * s), QPointF(19 * s, 29 * s));
     }},
    {"recsel.png", 32, 32, [](QPainter& p, double s) {  // a table with a marked row
         tableGrid(p, s);
         // Inset 0.8 units from the grid lines, the highlight covers the third row (between the
         // lines at 15 and 20) without hiding the outline.
         p.fillRect(QRectF(3.8 * s, 15.8 * s, 18.5 * s, 3.5 * s), QColor(120, 170, 230));
         p.setPen(pen(kGreen, 3.5 * s));
         p.drawLine(QPointF(19 * s, 25 * s), QPointF(23 * s, 29 * s));
         p.drawLine(QPointF(23 * s, 29 * s), QPointF(30 * s, 19 * s));
     }},
    {"search.png", 32, 32, [](QPainter& p, double s) {  // a magnifier
         magnifier(p, s, QPointF(13 * s, 13 * s), 8 * s);
     }},
    {"recedit.png", 32, 32, [](QPainter& p, double s) {  // a table and a pencil
         tableGrid(p, s);
         // The pencil is drawn in a frame turned 45 degrees about (22,22); its point lies at local
         // (0,10), toward the bottom right of the table.
         p.translate(22 * s, 22 * s);
         p.rotate(45);
         p.setPen(pen(kInk, 1 * s));
         p.setBrush(kGold);
         p.drawRect(QRectF(-3 * s, -11 * s, 6 * s, 16 * s));
         QPolygonF tip;
         tip << QPointF(-3 * s, 5 * s) << QPointF(3 * s, 5 * s) << QPointF(0, 10 * s);
         p.setBrush(QColor(240, 220, 180));
         p.drawPolygon(tip);
     }},
    {"arrow_out.png", 18, 18, [](QPainter& p, double s) {
         // The 18-pixel arrows get a unit of 1, so these coordinates are pixels of the 18-pixel
         // image.
         arrow(p, QPointF(3 * s, 15 * s), QPointF(14 * s, 4 * s), kRed, 2.2 * s);
     }},
    {"arrow_in.png", 18, 18, [](QPainter& p, double s) {
         arrow(p, QPointF(15 * s, 3 * s), QPointF(4 * s, 14 * s), kGreen, 2.2 * s);
     }},
    {"confirm.png", 32, 32, [](QPainter& p, double s) {  // a check mark in a circle
         p.setPen(pen(kGreen.darker(130), 1.5 * s));
         p.setBrush(QColor(200, 240, 210));
         p.drawEllipse(QRectF(2 * s, 2 * s, 28 * s, 28 * s));
         p.setPen(pen(kGreen, 4 * s));
         p.drawLine(QPointF(9 * s, 16 * s), QPointF(14 * s, 22 * s));
         p.drawLine(QPointF(14 * s, 22 * s), QPointF(24 * s, 10 * s));
     }},
};

}  // namespace

int main(int argc, char** argv) {
    // A missing output folder exits with 2, set apart from the 1 used for folder or save failures.
    if (argc < 2) {
        std::fprintf(stderr, "usage: icongen <output folder>\n");
        return 2;
    }
    // Set before QGuiApplication is built so the program runs without a display; fonts and
    // painting still work on the offscreen platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath creates any missing parent folders too; if the folder cannot be made, nothing is
    // drawn.
    if (!out.exists() && !QDir().mkpath(out.path())) return 1;
    for (const Picture& pic : kPictures) {
        // Filled transparent first so every pixel a picture leaves untouched stays see-through in
        // the PNG.
        QImage img(pic.w, pic.h, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // Icons up to 72 pixels are drawn on a 32-unit grid (the 18-pixel arrows on their own).
        const double unit = pic.w == 18 ? 1.0 : (pic.w <= 72 ? pic.w / 32.0 : 1.0);
        pic.draw(p, unit);
        // The painter is ended before saving so all drawing is finished on the image.
        p.end();
        // Images saved before a failure stay in the folder; the exit code is then 1.
        if (!img.save(out.filePath(QString::fromLatin1(pic.file)), "PNG")) return 1;
    }
    return 0;
}
