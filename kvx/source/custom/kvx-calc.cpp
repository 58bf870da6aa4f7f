/*
 * Builds the calculator dialog and wires it to the calculation engine it inherits. init lays out
 * the window in a fixed order: first the display and the main grid, because the menu bar and the
 * three frames all go into that grid, then the command keys, the tape and the digit pad. Each
 * button calls an engine method through addKey, and the display's key handler maps keys to the
 * same methods. The engine reaches the widgets only through the overridden hooks (display text and
 * cursor, tape, memory mark). The widget members are QPointers, so once they are null every hook
 * does nothing.
 */
#include "kvx/source/custom/kvx-calc.h"

#include "kvx/source/kvx-binder.h"
#include "kvx/source/kvx-label.h"
#include "kvx/source/kvx-layout.h"
#include "kvx/source/kvx-main.h"
#include "kvx/source/kvx-menu.h"
#include "kvx/source/kvx-textedit.h"
#include "kvx/source/kvx-toolbutton.h"
#include "kvx/source/kvx-widget.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTextCursor>
#include <algorithm>

using platform::Value;
using namespace kvx::calc;

namespace {
// Upper bound applied by KvxRound; for example, a count of 200 is held at 99.
const int kMaxDecimals = 99;
}

kvx_calc::kvx_calc(kvx::ConstructKey key, QWidget* parent) : kvx_dialog(key, parent) {}

// Only a busy binder is handed to releaseWhenIdle, which takes over its disposal; an idle one is
// deleted with m_displayBinder in the usual way.
kvx_calc::~kvx_calc() {
    // A binder whose handler is running goes once that has returned.
    if (m_displayBinder && m_displayBinder->busy()) m_displayBinder.release()->releaseWhenIdle();
}

kvx_calc* kvx_calc::init() {
    // A second call finds the main layout already built and changes nothing, so the window is
    // never built twice.
    if (oKvx_mainLayout) return this;
    setWindowTitle(QStringLiteral("KVXCALC"));
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Read before the frames are built, because the digit pad's separator key takes its caption
    // from it.
    nKvx_digitSepUcode = KVX_FRAMEWORK()->QtLocale().decimalPoint().unicode();
    // Order matters here: the menu bar and every frame are added to oKvx_mainLayout, which this
    // call creates.
    __kvx_createMainLayout();
    __kvx_createMainMenu();
    __kvx_createCmdFrame();
    __kvx_createHistoryFrame();
    __kvx_createDigitFrame();
    return this;
}

int kvx_calc::KvxRound(const Value& nDecimals) {
    // A non-number counts as -1. For example, 3.7 gives 3 (truncated by the cast), -2 gives -1 and
    // 1000 gives 99.
    const double n = nDecimals.isNumber() ? nDecimals.toDouble() : -1;
    // Past the 15th decimal only zeros are shown: a larger count is held
    // at kMaxDecimals rather than writing (or overflowing into) a huge text.
    nKvx_rounding = n >= 0 ? static_cast<int>(std::min(n, double(kMaxDecimals))) : -1;
    return nKvx_rounding;
}

Value kvx_calc::KvxDestroyer() {
    // Unbinding comes before the pointers are dropped. Once they are null, the engine hooks below
    // read an empty text and cursor 0, and they write nothing.
    if (m_displayBinder) m_displayBinder->unbindAll();
    oKvx_display = nullptr;
    oKvx_ticket = nullptr;
    oKvx_memLed = nullptr;
    oKvx_mainLayout = nullptr;
    oKvx_histFrame = nullptr;
    oKvx_cmdFrame = nullptr;
    oKvx_digitFrame = nullptr;
    return kvx_dialog::KvxDestroyer();
}

void kvx_calc::__kvx_createMainLayout() {
    // Row 0 of this grid holds the display; newFrame puts the command keys, the tape and the digit
    // pad in rows 1 to 3.
    oKvx_mainLayout = KVXGRIDLAYOUT(Value(), this);
    oKvx_display = new QLineEdit(this);
    // Formatted by the engine, so with a rounding count set the start text already carries its
    // decimals.
    oKvx_display->setText(__kvx_valToStr(0));
    oKvx_display->setAlignment(Qt::AlignRight);
    QFont font = oKvx_display->font();
    font.setPointSizeF(font.pointSizeF() + 8);
    oKvx_display->setFont(font);
    oKvx_mainLayout->addWidget(oKvx_display, 0, 0);
    // Every key press on the display goes to __kvx_QkeyPress, and the key counts as consumed when
    // that answers true.
    m_displayBinder = std::make_unique<kvx::Binder>(oKvx_display.data());
    m_displayBinder->bindEvent(QEvent::KeyPress,
                               [this](QEvent* e) { return __kvx_QkeyPress(static_cast<QKeyEvent*>(e)); });
}

void kvx_calc::__kvx_createMainMenu() {
    kvx_menubar* bar = KVXMENUBAR(Value(), this);
    oKvx_mainLayout->setMenuBar(bar);
    // The menu blocks hold a QPointer rather than this, so a block run after the dialog is gone
    // does nothing.
    const QPointer<kvx_calc> self(this);
    kvx_menu* file = bar->KvxAddMenuPopup(Value(), QStringLiteral("&File"));
    file->KvxAddMenuItem(Value(), QStringLiteral("&Exit"), Value::block([self](const platform::Array&) {
                             if (self) self->close();
                             return Value();
                         }));
    kvx_menu* options = bar->KvxAddMenuPopup(Value(), QStringLiteral("&Options"));
    options->KvxAddMenuItem(Value(), QStringLiteral("&History"), Value::block([self](const platform::Array&) {
                                // Showing or hiding a frame also resizes the dialog, through
                                // toggle.
                                if (self) self->toggle(self->oKvx_histFrame);
                                return Value();
                            }));
    options->KvxAddMenuItem(Value(), QStringLiteral("&Num. key pad"), Value::block([self](const platform::Array&) {
                                if (self) self->toggle(self->oKvx_digitFrame);
                                return Value();
                            }));
}

// The rows are 1 for the command keys, 2 for the tape and 3 for the digit pad. Margins and spacing
// are zero so the keys touch. The new grid is handed back through `grid`.
kvx_widget* kvx_calc::newFrame(int row, QGridLayout*& grid) {
    kvx_widget* frame = KVXWIDGET(Value(), this);
    kvx_gridLayout* layout = KVXGRIDLAYOUT(Value(), frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(0);
    layout->setVerticalSpacing(0);
    oKvx_mainLayout->addWidget(frame, row, 0);
    grid = layout;
    return frame;
}

void kvx_calc::addKey(QGridLayout* grid, int row, int column, int columnSpan, const QString& caption,
                      const QString& tooltip, std::function<void()> operation) {
    // The key is a child of the frame that owns `grid`, not of the dialog.
    kvx_toolButton* key = KVXTOOLBUTTON(Value(), grid->parentWidget());
    key->setText(caption);
    key->setToolTip(tooltip);
    key->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const QPointer<kvx_calc> self(this);
    // `operation` is copied into the block. Its lambdas capture this, and the QPointer check keeps
    // it from running once the dialog is deleted.
    key->KvxOnClicked(Value::block([self, operation](const platform::Array&) {
        if (self) operation();
        return Value();
    }));
    grid->addWidget(key, row, column, 1, columnSpan);
}

void kvx_calc::__kvx_createCmdFrame() {
    QGridLayout* grid = nullptr;
    oKvx_cmdFrame = newFrame(1, grid);
    oKvx_cmdFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Each entry holds the grid row, column, column span, caption, tooltip and engine call. Every
    // row fills five columns: = and the two percent keys span two each, and row 2 leaves its fifth
    // cell to the memory mark.
    const struct {
        int row, column, span;
        QString caption, tooltip;
        std::function<void()> operation;
    } keys[] = {
        {0, 0, 2, "=", "Calculate; keyb. =", [this] { __kvx_equalClicked(); }},
        {0, 2, 1, "C", "Clear; keyb. C", [this] { __kvx_clearAll(); }},
        {0, 3, 1, "Ce", "Delete operand; keyb. D", [this] { __kvx_clear(); }},
        {0, 4, 1, "Bs", "Backspace; keyb. Bs", [this] { __kvx_backspaceClicked(); }},
        {1, 0, 1, "+", "Addition; keyb. +", [this] { __kvx_additiveOperatorClicked(OpAdd); }},
        {1, 1, 1, "-", "Subtraction; keyb. -", [this] { __kvx_additiveOperatorClicked(OpSubtract); }},
        {1, 2, 1, "*", "Multiplication; keyb. *", [this] { __kvx_multiplicativeOperatorClicked(OpMultiply); }},
        {1, 3, 1, QStringLiteral("\u00F7"), "Division; keyb. /",
         [this] { __kvx_multiplicativeOperatorClicked(OpDivide); }},
        {1, 4, 1, QStringLiteral("\u00B1"), QStringLiteral("Inverse; keyb. \u00B1"),
         [this] { __kvx_changeSignClicked(); }},
        {2, 0, 1, "M+", "Add to memory; keyb. ALT+A", [this] { __kvx_memAdd(); }},
        {2, 1, 1, "MS", "Set memory; keyb. ALT+S", [this] { __kvx_memSet(); }},
        {2, 2, 1, "MR", "Read memory; keyb. ALT+R", [this] { __kvx_memRead(); }},
        {2, 3, 1, "MC", "Clear memory; keyb. ALT+C", [this] { __kvx_memClear(); }},
        {3, 0, 1, QStringLiteral("\u221A"), "Square root; keyb. ?",
         [this] { __kvx_unaryOperatorClicked(OpSquareRoot); }},
        {3, 1, 1, "x2", "Exp 2; keyb. ^", [this] { __kvx_unaryOperatorClicked(OpSquare); }},
        {3, 2, 1, "x3", "Exp 3; keyb. U", [this] { __kvx_unaryOperatorClicked(OpCube); }},
        {3, 3, 1, "1/x", "Reciprocal; keyb. R", [this] { __kvx_unaryOperatorClicked(OpReciprocal); }},
        {3, 4, 1, QStringLiteral("\u03C0"), "pi; keyb. P", [this] { __kvx_piGreekClicked(OpPi); }},
        {4, 0, 1, "%", "Percentage; keyb. %", [this] { __kvx_percentOperatorClicked(OpPercent); }},
        {4, 1, 2, "-%", "Sub percentage; keyb. J", [this] { __kvx_percentOperatorClicked(OpSubtractPercent); }},
        {4, 3, 2, "+%", "Add percentage; keyb. K", [this] { __kvx_percentOperatorClicked(OpAddPercent); }},
    };
    for (const auto& k : keys) {
        addKey(grid, k.row, k.column, k.span, k.caption, k.tooltip, k.operation);
        // The memory mark takes the free fifth cell of row 2, right after the MC key. Its blank
        // text means no mark; showMemoryMark writes M there.
        if (k.row == 2 && k.column == 3) {
            oKvx_memLed = KVXLABEL(Value(), oKvx_cmdFrame.data());
            oKvx_memLed->setText(QStringLiteral(" "));
            oKvx_memLed->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            oKvx_memLed->setAlignment(Qt::AlignCenter);
            oKvx_memLed->setFrameShape(QFrame::Box);
            oKvx_memLed->setFrameShadow(QFrame::Raised);
            oKvx_memLed->setLineWidth(2);
            oKvx_memLed->setMidLineWidth(1);
            grid->addWidget(oKvx_memLed, 2, 4);
        }
    }
}

void kvx_calc::__kvx_createHistoryFrame() {
    QGridLayout* grid = nullptr;
    // Hidden at first; Options > History shows it.
    oKvx_histFrame = newFrame(2, grid);
    oKvx_histFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    oKvx_ticket = KVXTEXTEDIT(Value(), oKvx_histFrame.data());
    oKvx_ticket->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setUpTape();
    grid->addWidget(oKvx_ticket, 0, 0);
    oKvx_histFrame->setVisible(false);
}

void kvx_calc::__kvx_createDigitFrame() {
    QGridLayout* grid = nullptr;
    oKvx_digitFrame = newFrame(3, grid);
    oKvx_digitFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Tooltip words, indexed by the digit.
    static const char* const words[] = {"Zero", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"};
    for (int digit = 0; digit <= 9; ++digit) {
        // Puts 7 8 9 on row 0, 4 5 6 on row 1, 1 2 3 on row 2 and 0 on row 3 across two columns.
        // For example, digit 5 gives row 2 - 4/3 = 1 and column 4 % 3 = 1.
        const int row = digit == 0 ? 3 : 2 - (digit - 1) / 3;
        const int column = digit == 0 ? 0 : (digit - 1) % 3;
        const QString caption = QString::number(digit);
        // The engine appends QChar(code) to the display, so the code is the digit's character. The
        // keyboard path passes Qt::Key_0 to Qt::Key_9, which have the same values.
        const int code = '0' + digit;
        addKey(grid, row, column, digit == 0 ? 2 : 1, caption,
               QString::fromLatin1(words[digit]) + QStringLiteral("; keyb. ") + caption,
               [this, code] { __kvx_digitClicked(code); });
    }
    // The separator key sits at row 3, column 2, beside the double-width 0.
    const QString separator = QChar(nKvx_digitSepUcode);
    addKey(grid, 3, 2, 1, separator, QStringLiteral("decimal separator; keyb. ") + separator,
           [this] { __kvx_pointClicked(); });
    oKvx_digitFrame->setVisible(false);
}

void kvx_calc::toggle(kvx_widget* frame) {
    if (!frame) return;
    // adjustSize lets the dialog grow or shrink with the frame.
    frame->setVisible(frame->isHidden());
    adjustSize();
}

// Right-aligned in a fixed-pitch font, so the numbers line up with the
// signs' column; trailing blanks count in the alignment (results end in
// three of them).
void kvx_calc::setUpTape() {
    // clearTape runs this again, so the tape is set up afresh after it is cleared.
    if (!oKvx_ticket) return;
    oKvx_ticket->setAlignment(Qt::AlignRight);
    oKvx_ticket->setReadOnly(true);
    QFont font = oKvx_ticket->font();
    font.setFamily(QStringLiteral("Consolas"));
    // The style hint asks for a fixed-pitch font when the named family is not available.
    font.setStyleHint(QFont::TypeWriter);
    oKvx_ticket->setFont(font);
    QTextOption option = oKvx_ticket->document()->defaultTextOption();
    option.setAlignment(Qt::AlignRight);
    option.setFlags(option.flags() | QTextOption::IncludeTrailingSpaces);
    oKvx_ticket->document()->setDefaultTextOption(option);
}

int kvx_calc::__kvx_print(const QString& text) {
    // Without a tape, only the length is answered, as the engine's own print does.
    if (!oKvx_ticket) return text.size();
    QTextCursor cursor(oKvx_ticket->document());
    cursor.movePosition(QTextCursor::End);
    QTextBlockFormat format;
    format.setAlignment(Qt::AlignRight);
    // The first line fills the document's existing empty block and later lines open a new block,
    // so the tape never starts with a blank line. Each block is right-aligned on its own.
    if (oKvx_ticket->document()->isEmpty())
        cursor.setBlockFormat(format);
    else
        cursor.insertBlock(format);
    cursor.insertText(text);
    oKvx_ticket->ensureCursorVisible();
    return text.size();
}

void kvx_calc::clearTape() {
    if (!oKvx_ticket) return;
    oKvx_ticket->clear();
    setUpTape();
}

void kvx_calc::showMemoryMark(bool on) {
    // Shows M after MS or M+ and a blank after MC.
    if (oKvx_memLed) oKvx_memLed->setText(on ? QStringLiteral("M") : QStringLiteral(" "));
}

// These four hooks are the engine's only view of the display. With the display gone they read an
// empty text and cursor 0, and they write nothing.
QString kvx_calc::displayText() const { return oKvx_display ? oKvx_display->text() : QString(); }

void kvx_calc::setDisplayText(const QString& text) {
    if (oKvx_display) oKvx_display->setText(text);
}

int kvx_calc::displayCursor() const { return oKvx_display ? oKvx_display->cursorPosition() : 0; }

void kvx_calc::setDisplayCursor(int position) {
    if (oKvx_display) oKvx_display->setCursorPosition(position);
}

bool kvx_calc::__kvx_QkeyPress(QKeyEvent* oEvent) {
    const int key = oEvent->key();
    // This is an exact comparison, so Alt together with Shift or Ctrl counts as no Alt. For
    // example, Alt+Shift+C clears everything rather than only the memory.
    const bool alt = oEvent->modifiers() == Qt::AltModifier;
    // Every key is accepted, also those left to the display and those
    // ignored: an ignored key would go on to the dialog (Escape closes it,
    // Tab moves the focus).
    oEvent->accept();
    switch (key) {
    // Delete and the two arrows answer false, leaving them to the line edit for moving and
    // deleting in the entry. Every other key answers true, so typed text reaches the display only
    // through the engine.
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right: return false;
    case Qt::Key_Equal:
    case Qt::Key_Return:
    case Qt::Key_Enter: __kvx_equalClicked(); break;
    case Qt::Key_Backspace: __kvx_backspaceClicked(); break;
    // Without Alt, A and S do nothing.
    case Qt::Key_A:
        if (alt) __kvx_memAdd();
        break;
    // C alone clears everything; Alt+C clears only the memory.
    case Qt::Key_C:
        if (alt)
            __kvx_memClear();
        else
            __kvx_clearAll();
        break;
    case Qt::Key_D: __kvx_clear(); break;
    case Qt::Key_S:
        if (alt) __kvx_memSet();
        break;
    case Qt::Key_I: __kvx_changeSignClicked(); break;
    case Qt::Key_P: __kvx_piGreekClicked(key); break;
    // Without Alt, R is the reciprocal key, and the Qt key code is passed on as the operator.
    case Qt::Key_R:
        if (alt) {
            __kvx_memRead();
            break;
        }
        __kvx_unaryOperatorClicked(key);
        break;
    case Qt::Key_Question:
    case Qt::Key_AsciiCircum:
    case Qt::Key_U: __kvx_unaryOperatorClicked(key); break;
    case Qt::Key_Percent:
    case Qt::Key_J:
    case Qt::Key_K: __kvx_percentOperatorClicked(key); break;
    // While an operand is awaited, minus begins a negative entry instead of a subtraction: 5 * - 2
    // = shows -10.
    case Qt::Key_Minus:
        if (lKvx_waitingForOperand) {
            __kvx_minusSignClicked();
            break;
        }
        __kvx_additiveOperatorClicked(key);
        break;
    case Qt::Key_Plus: __kvx_additiveOperatorClicked(key); break;
    case Qt::Key_Asterisk:
    case Qt::Key_Slash: __kvx_multiplicativeOperatorClicked(key); break;
    // Comma and period both mean the decimal separator, whatever the locale uses.
    case Qt::Key_Comma:
    case Qt::Key_Period: __kvx_pointClicked(); break;
    default:
        if (key >= Qt::Key_0 && key <= Qt::Key_9) __kvx_digitClicked(key);
        break;
    }
    return true;
}

kvx_calc* KVXCALC(const Value& name, const kvx::ParentArg& parent) {
    // construct gives nullptr when the name is already taken, so init runs only on a new object.
    kvx_calc* calc = kvx::construct<kvx_calc>(name, parent);
    return calc ? calc->init() : nullptr;
}
