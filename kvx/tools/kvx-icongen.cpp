// Build-time generator of the framework's logo icons. Draws the logo with
// QPainter at each size, saves the PNG files (8-bit RGBA) and writes the
// resource list for Qt's resource compiler:
//   kvx-icongen <output folder>
// writes KVX16.png ... KVX640.png and kvxresources.qrc (prefix "/kvxres",
// aliases KVX16 ... KVX640).
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace {

QImage drawLogo(int size) {
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;

    // Rounded tile with a diagonal gradient.
    const QRectF tile(s * 0.03, s * 0.03, s * 0.94, s * 0.94);
    QLinearGradient bg(tile.topLeft(), tile.bottomRight());
    bg.setColorAt(0.0, QColor(22, 122, 140));
    bg.setColorAt(1.0, QColor(18, 52, 110));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(tile, s * 0.18, s * 0.18);

    // A "K" of three strokes.
    QPen stroke(QColor(250, 250, 245), std::max(1.5, s * 0.13), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(stroke);
    p.drawLine(QPointF(s * 0.32, s * 0.24), QPointF(s * 0.32, s * 0.76));
    p.drawLine(QPointF(s * 0.36, s * 0.52), QPointF(s * 0.68, s * 0.24));
    p.drawLine(QPointF(s * 0.44, s * 0.45), QPointF(s * 0.70, s * 0.76));

    // An amber dot.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(247, 178, 46));
    const qreal r = std::max(1.0, s * 0.075);
    p.drawEllipse(QPointF(s * 0.78, s * 0.50), r, r);
    p.end();
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvx-icongen <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "kvx-icongen: cannot create %s\n", argv[1]);
        return 1;
    }
    const int sizes[] = {16, 24, 32, 48, 256, 640};
    QString qrc = QStringLiteral("<RCC>\n  <qresource prefix=\"/kvxres\">\n");
    for (int size : sizes) {
        const QString name = QStringLiteral("KVX%1").arg(size);
        const QString file = name + QStringLiteral(".png");
        if (!drawLogo(size).save(out.filePath(file), "PNG")) {
            std::fprintf(stderr, "kvx-icongen: cannot write %s\n", qPrintable(out.filePath(file)));
            return 1;
        }
        qrc += QStringLiteral("    <file alias=\"%1\">%2</file>\n").arg(name, file);
    }
    qrc += QStringLiteral("  </qresource>\n</RCC>\n");
    QFile f(out.filePath(QStringLiteral("kvxresources.qrc")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(qrc.toUtf8()) < 0) {
        std::fprintf(stderr, "kvx-icongen: cannot write the resource list\n");
        return 1;
    }
    return 0;
}
