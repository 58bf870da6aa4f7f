// kvx_calc: the framework's desk calculator, a dialog with a one-line
// display, a paper tape, one memory register and a key pad, offered to the
// external modules through KVXCALC. The arithmetic is the engine's
// (kvx-calcengine.h); this class builds the window, serves the engine's
// display, tape and memory indicator from its widgets and maps the keyboard
// of the display to the same operations as the buttons. It never accepts
// the dialog: the computed value stays inside it.
#pragma once

#include "kvx/source/custom/kvx-calcengine.h"
#include "kvx/source/kvx-dialog.h"

#include <QPointer>
#include <functional>
#include <memory>

class QKeyEvent;
class QLineEdit;
class QGridLayout;
class kvx_gridLayout;
class kvx_label;
class kvx_textEdit;
class kvx_widget;
namespace kvx {
class Binder;
}

class kvx_calc : public kvx_dialog, protected kvx::calc::Engine {
    Q_OBJECT
public:
    // Use KVXCALC. Reached only through kvx::construct.
    kvx_calc(kvx::ConstructKey key, QWidget* parent);
    ~kvx_calc() override;

    // Title, title-bar buttons, the locale's decimal separator, the window.
    // Run once by KVXCALC; answers the object.
    kvx_calc* init();
    // Decimals shown (-1: no rounding). With an argument: a number of 0 or
    // more sets it, anything else turns rounding off. The display already
    // shown is not redrawn.
    int KvxRound() const { return nKvx_rounding; }
    int KvxRound(const platform::Value& nDecimals);

    // Drops the display's key binding and the widget members, then the
    // dialog's own destroyer.
    platform::Value KvxDestroyer() override;

protected:
    QPointer<QLineEdit> oKvx_display;
    QPointer<kvx_textEdit> oKvx_ticket;
    QPointer<kvx_label> oKvx_memLed;
    QPointer<kvx_gridLayout> oKvx_mainLayout;
    QPointer<kvx_widget> oKvx_histFrame;
    QPointer<kvx_widget> oKvx_cmdFrame;
    QPointer<kvx_widget> oKvx_digitFrame;

    void __kvx_createCmdFrame();
    void __kvx_createDigitFrame();
    void __kvx_createHistoryFrame();
    void __kvx_createMainLayout();
    void __kvx_createMainMenu();
    // The display's key-press handler: true when the key is consumed.
    bool __kvx_QkeyPress(QKeyEvent* oEvent);

    // The engine's hooks, served by the widgets.
    QString displayText() const override;
    void setDisplayText(const QString& text) override;
    int displayCursor() const override;
    void setDisplayCursor(int position) override;
    void clearTape() override;
    void showMemoryMark(bool on) override;
    int __kvx_print(const QString& text) override;

private:
    // A container of keys: a plain widget with a gridless-margin grid, in
    // the main layout at `row`.
    kvx_widget* newFrame(int row, QGridLayout*& grid);
    void addKey(QGridLayout* grid, int row, int column, int columnSpan, const QString& caption, const QString& tooltip,
                std::function<void()> operation);
    void setUpTape();
    void toggle(kvx_widget* frame);

    // The display's event bindings (the display is a plain Qt line edit).
    std::unique_ptr<kvx::Binder> m_displayBinder;
};

// A new calculator named `name` under `parent` (see kvx::ParentArg), built
// and ready to activate; nullptr when the name is already used below the
// parent. Owned by its parent, or by the caller without one.
kvx_calc* KVXCALC(const platform::Value& name = platform::Value(), const kvx::ParentArg& parent = kvx::ParentArg());
