#include "kvx/source/kvx-abstract005.h"

#include "kvx/source/kvx-abstractwin.h"
#include "kvx/source/kvx-controls.h"
#include "kvx/source/kvx-main.h"
#include "kvx/source/kvx-timer.h"

#include <QChildEvent>
#include <QCloseEvent>
#include <QProgressBar>
#include <QPushButton>

using platform::Value;

namespace {
constexpr int kAnimationMs = 500;
}

// ---------------------------------------------------------------- base

kvx_abstract005::kvx_abstract005(kvx::ConstructKey key, QWidget* parent) : QProgressDialog(parent), kvx_qobj(key) {
    setWindowModality(Qt::WindowModal);
    for (QProgressBar* bar : findChildren<QProgressBar*>()) watchBar(bar);
}

void kvx_abstract005::watchBar(QProgressBar* bar) {
    // Qt's setValue moves the bar, then pumps events while the dialog is
    // modal, then reads the dialog again: whoever deletes it meanwhile, it
    // goes once that call is over.
    connect(bar, &QProgressBar::valueChanged, this, [this] {
        if (isModal()) kvx::deferDeletionUntilReturn(this);
    });
}

void kvx_abstract005::childEvent(QChildEvent* event) {
    QProgressDialog::childEvent(event);
    if (event->added())
        if (auto* bar = qobject_cast<QProgressBar*>(event->child())) watchBar(bar);
}

bool kvx_abstract005::KvxActivate() {
    kvx::showWindow(this, kvx::Raise::No);
    KVX_FRAMEWORK()->ProcessEvents();
    return true;
}

kvx_abstract005::~kvx_abstract005() {
    // Still up while Qt destroys it: the window under it gets the keys now.
    if (m_focusReturn) m_focusReturn->giveBack(kvx::FocusReturn::ShownGoing);
}

void kvx_abstract005::setVisible(bool visible) {
    if (visible) {
        // The window under it gets the keyboard back when it goes, however.
        if (!isVisible() && !m_focusReturn) m_focusReturn = std::make_unique<kvx::FocusReturn>(this);
        kvx::showAndSettle(this, [this] { QProgressDialog::setVisible(true); });
    } else {
        QProgressDialog::setVisible(false);
        m_focusReturn.reset();
    }
}

void kvx_abstract005::setValue(int progress) {
    const kvx::DeletionGuard deferDeletes;
    QProgressDialog::setValue(progress);
}

QString kvx_abstract005::KvxCaption(const QString& text) {
    setWindowTitle(text);
    return windowTitle();
}

// ---------------------------------------------------------------- progress dialog

kvx_progressDialog::kvx_progressDialog(kvx::ConstructKey key, QWidget* parent) : kvx_abstract005(key, parent) {}

bool kvx_progressDialog::KvxHideCancel() {
    auto* button = new QPushButton(this);
    setCancelButton(button);  // Qt shows the button it adopts
    button->hide();
    return true;
}

// ---------------------------------------------------------------- work in progress

kvx_workInProgress::kvx_workInProgress(kvx::ConstructKey key, QWidget* parent) : kvx_abstract005(key, parent) {
    setMinimumDuration(0);
}

bool kvx_workInProgress::__kvxConnect() {
    oKvxQbar = KVXPROGRESSBAR(objectName(), this);
    if (!oKvxQbar) return false;
    oKvxQbar->setRange(0, 0);  // Qt's busy indicator
    oKvxQbar->setValue(0);
    setBar(oKvxQbar);
    if (!kvx_abstract005::__kvxConnect()) return false;
    kvx::Binder& b = kvxBinder();
    b.bindEvent(QEvent::Close, [this](QEvent* e) { return __kvx_QClose(e); });
    oKvxQtimer = kvx::makeHandlerTimer(this, kAnimationMs, [this] { __kvx_Qtimeout(); });
    return b.bindSignal(&QProgressDialog::canceled, [this] { __kvx_Qcanceled(); });
}

bool kvx_workInProgress::KvxActivate() {
    if (!oKvxQtimer) oKvxQtimer = kvx::makeHandlerTimer(this, kAnimationMs, [this] { __kvx_Qtimeout(); });
    oKvxQtimer->start();
    return kvx_abstract005::KvxActivate();
}

bool kvx_workInProgress::__kvx_Qtimeout() {
    // A step while hidden would show the dialog again (Qt shows a progress
    // dialog on a value past its minimum duration).
    if (!isVisible()) return false;
    setValue(value() + 1);
    return false;
}

bool kvx_workInProgress::__kvx_Qcanceled() {
    close();
    return false;
}

bool kvx_workInProgress::__kvx_QClose(QEvent* event) {
    kvx::releaseTimer(oKvxQtimer);
    event->accept();
    return false;
}

Value kvx_workInProgress::KvxDestroyer() {
    oKvxQbar = nullptr;
    kvx::releaseTimer(oKvxQtimer);
    return kvx_abstract005::KvxDestroyer();
}

// ---------------------------------------------------------------- constructor functions

kvx_progressDialog* KVXPROGRESSDIALOG(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_progressDialog>(name, parent);
}

kvx_workInProgress* KVXWORKINPROGRESS(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_workInProgress>(name, parent);
}
