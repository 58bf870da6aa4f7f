// The main-form module: a framework main window titled "Fondolino" with the
// application's logo and an exit button. Its activation runs the
// application's event loop and returns when the window closes.
#include "app/oopmisc.h"
#include "app/zmo-api.h"
#include "kvx/source/kvx-hlist.h"
#include "kvx/source/kvx-mainwindow.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSize>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QString setting(const QString& key) {
    const platform::Value v = APP_CONFIG()->hget(key);
    return v.isText() ? v.toText() : QString();
}

class MainForm : public fondo::MainForm {
public:
    QString className() const override { return QStringLiteral("OOP001"); }

    int Activate() override {
        QPointer<kvx_mainWindow> window = KVXMAINWINDOW(platform::Value(QStringLiteral("OOP001")));
        if (!window) return 1;
        window->setWindowTitle(QStringLiteral("Fondolino"));
        window->resize(QSize(960, 720));

        auto* central = new QWidget(window);
        auto* layout = new QVBoxLayout(central);
        auto* logo = new QLabel(central);
        logo->setPixmap(QPixmap(QStringLiteral(":LOGO")).scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        logo->setAlignment(Qt::AlignCenter);
        auto* title = new QLabel(QStringLiteral("Fondolino"), central);
        QFont font = title->font();
        font.setPointSize(22);
        font.setBold(true);
        title->setFont(font);
        title->setAlignment(Qt::AlignCenter);
        auto* exit = new QPushButton(QIcon(setting(QStringLiteral("btExit_Icon"))), setting(QStringLiteral("btExit_Caption")),
                                     central);
        exit->setToolTip(setting(QStringLiteral("btExit_Tooltip")));
        exit->setAutoDefault(true);
        layout->addStretch();
        layout->addWidget(logo);
        layout->addWidget(title);
        layout->addSpacing(24);
        layout->addWidget(exit, 0, Qt::AlignCenter);
        layout->addStretch();
        window->setCentralWidget(central);
        QObject::connect(exit, &QPushButton::clicked, window.data(), &QWidget::close);
        exit->setFocus();
        CENTERFORM(window);
        return window->KvxActivate();
    }
};

class MainFormClass : public fondo::MainFormClass {
public:
    std::unique_ptr<fondo::MainForm> New() override { return std::make_unique<MainForm>(); }
};

}  // namespace

extern "C" fondo::MainFormClass* OOP001() {
    static MainFormClass cls;
    return &cls;
}
