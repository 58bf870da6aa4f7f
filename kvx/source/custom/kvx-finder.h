// kvx_finder: a one-line search box with a button inside its right end. While
// the text is empty or blank the button finds; otherwise it clears. Typing
// starts a restartable timer: when the user pauses for the set delay the find
// callback runs; Enter and the find button run it at once; the clear button
// empties the box and runs the clear callback. Both callbacks receive the box
// and stay silent until its wake-up. No entry or exit checks, no validator.
// Its value is its text (an assigned text starts the timer like typing).
#pragma once

#include "kvx/source/kvx-qobj.h"

#include <QIcon>
#include <QLineEdit>
#include <QPointer>

#include <QTimer>
#include <QToolButton>

class kvx_finder : public QLineEdit, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXFINDER.
    kvx_finder(kvx::ConstructKey key, QWidget* parent);

    // Forgets the button, the callbacks, the timer and the icons, then the
    // base's.
    platform::Value KvxDestroyer() override;
    KVX_CALLBACK(Find, kvx::AfterWakeUp);
    KVX_CALLBACK(Clear, kvx::AfterWakeUp);

public:
    // The mode's callback, tool tip (only a text changes it) and icon (none:
    // the standard icon). Answer the box.
    kvx_finder* KvxSetClear(const platform::Value& callback = platform::Value(),
                            const platform::Value& toolTip = platform::Value(),
                            const platform::Value& icon = platform::Value());
    kvx_finder* KvxSetFind(const platform::Value& callback = platform::Value(),
                           const platform::Value& toolTip = platform::Value(),
                           const platform::Value& icon = platform::Value());
    // A Qt icon, or a text naming a file or resource, becomes the mode's icon;
    // none restores the standard one; anything else changes nothing. Answer
    // the box.
    kvx_finder* KvxSetIconClear(const platform::Value& icon);
    kvx_finder* KvxSetIconFind(const platform::Value& icon);
    // The typing delay in milliseconds: below 0, typing never starts a search
    // (-1); 0 or more, the timer is made again with that interval. Answers the
    // delay.
    int KvxSetTimeOut() const { return nKvxTimerInt; }
    int KvxSetTimeOut(double ms);
    QString KvxToolTipClear() const { return cToolTipClear; }
    QString KvxToolTipClear(const QString& tip);
    QString KvxToolTipFind() const { return cToolTipFind; }
    QString KvxToolTipFind(const QString& tip);
    QIcon xxIconClear() const { return oIconClear; }

    // 1 find, 2 clear (for tests and callers that draw the state).
    int buttonStatus() const { return nButtonStatus; }
    QToolButton* button() const { return oKvxButton.data(); }
    bool timerRunning() const;

protected:
    bool __kvxConnect() override;

private:
    void __kvxButtonInit();
    kvx_finder* __kvxSetButtonIcon(int mode);
    void __kvxSetPadding();
    void __kvxNewTimer(int interval);
    void __kvxTimerStart();
    void __kvxTimerStop();
    void __kvx_button_Qclicked();
    void __kvx_QeditingFinished();
    bool __kvx_QKeyPress(QEvent* event);
    bool __kvx_QResize();
    void __kvx_QtextChanged(const QString& text);
    void __kvx_QtimeOut();
    // Runs the callback with the box; false when the box died meanwhile.
    bool kvxRun(kvx::Callback& callback);
    static bool kvxSetIcon(QIcon& target, const platform::Value& icon);

    int nButtonStatus = 1;
    QPointer<QToolButton> oKvxButton;
    QPointer<QTimer> oKvxQtimer;
    QMetaObject::Connection m_timerConnection;
    int nKvxTimerInt = 0;
    QIcon oIconClear;
    QIcon oIconFind;
    QString cToolTipClear;
    QString cToolTipFind;
};

// A new search box named `name` under `parent` (see kvx::ParentArg); nullptr
// when the name is already used below the parent.
kvx_finder* KVXFINDER(const platform::Value& name = platform::Value(), const kvx::ParentArg& parent = kvx::ParentArg());
