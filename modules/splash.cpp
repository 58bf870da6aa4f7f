// The splash module: the application's logo and name on a splash screen
// while the program checks its data folder. It stays below the boxes and
// dialogs that start-up may show (no stay-on-top flag).
#include "app/zmo-api.h"

#include <QCoreApplication>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSplashScreen>

namespace {

QPixmap splashPicture() {
    QPixmap picture(480, 300);
    picture.fill(QColor(250, 248, 240));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap logo(QStringLiteral(":LOGO"));
    if (!logo.isNull()) p.drawPixmap(QRect(24, 50, 200, 200), logo);
    p.setPen(QColor(40, 60, 90));
    QFont title = p.font();
    title.setPointSize(26);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(240, 90, 230, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Fondolino"));
    QFont line = p.font();
    line.setPointSize(11);
    line.setBold(false);
    p.setFont(line);
    p.drawText(QRect(240, 150, 230, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Fondo cassa della classe"));
    p.setPen(QColor(180, 170, 150));
    p.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    return picture;
}

class Splash : public fondo::SplashObject {
public:
    Splash() : m_screen(new QSplashScreen(splashPicture())) {
        m_screen->show();
        QCoreApplication::processEvents();
    }
    ~Splash() override { delete m_screen.data(); }

    void Close() override {
        if (m_screen) m_screen->close();
    }

private:
    QPointer<QSplashScreen> m_screen;
};

}  // namespace

extern "C" fondo::SplashObject* openSplash() { return new Splash(); }
