/*
 * Implements two date fields: a masked line edit whose text follows a date format taken from the
 * framework, and a variant with a drop-down button and a popup calendar. The format
 * (cKvxInputmask) both parses and prints the text. The Qt input mask (cKvxQinputmask) is derived
 * from the format by turning M, d and y into 0. The calendar variant builds its button and
 * calendar in the constructor, places the popup with calendarPopupPosition, and sends button and
 * calendar clicks through the binder's dispatch once connected.
 */
#include "kvx/source/kvx-inputdate.h"

#include "kvx/source/kvx-abstractwin.h"
#include "kvx/source/kvx-dtvalues.h"
#include "kvx/source/kvx-main.h"

#include <QCalendarWidget>
#include <QDesktopWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

using platform::Value;

namespace kvx {

// Places the popup below the field, aligned to its left edge (its right edge when right-to-left),
// then keeps it inside the available area. If it would run off the bottom, it flips above the
// field. For example, a field spanning y 480 to 500 with a 150-high popup and an available bottom
// of 600 gives 500 + 150 > 600, so y becomes 480 - 150 = 330.
QPoint calendarPopupPosition(const QRect& field, bool rightToLeft, const QSize& size, const QRect& available) {
    QPoint p = rightToLeft ? field.bottomRight() : field.bottomLeft();
    QPoint q = rightToLeft ? field.topRight() : field.topLeft();
    const int w = size.width();
    const int h = size.height();
    if (rightToLeft) {
        p.rx() -= w;
        q.rx() -= w;
        // A right-to-left popup that would start left of the available area is pinned to its left
        // edge.
        if (p.x() < available.left())
            p.setX(available.left());
        else if (p.x() + w > available.right())
            p.setX(qMax(p.x() - w, available.right() - w));
    } else if (p.x() + w > available.right()) {
        // The popup shifts left so it ends at the available right edge, but never starts left of
        // the available left edge.
        p.setX(qMax(available.right() - w, available.left()));
    }
    if (p.y() + h > available.bottom())
        p.setY(q.y() - h);  // above the field, touching its top edge
    else if (p.y() < available.top())
        p.setY(available.top());
    // These clamps run after the flip; a popup taller than the space both above and below ends
    // pinned by the last line to the bottom edge.
    if (p.y() < available.top()) p.setY(available.top());
    if (p.y() + h > available.bottom()) p.setY(available.bottom() - h);
    return p;
}

}  // namespace kvx

namespace {

// Text with no digit other than 0, such as the blanked mask or "00.00.0000", counts as no date and
// passes validation.
bool standsForNoDate(const QString& text) {
    for (const QChar c : text)
        if (c.isDigit() && c != QLatin1Char('0')) return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- date input

kvx_inputDate::kvx_inputDate(kvx::ConstructKey key, QWidget* parent) : QLineEdit(parent), kvx_abstract007(key) {
    // The mask must exist before the empty date is written, because the empty-date text is built
    // from cKvxQinputmask.
    kvxInstallValidator();
    __kvxDefaultStyle();
    __kvxValueSet(Value(platform::Date()));
}

QString kvx_inputDate::KvxInputMask(const QString& format) {
    // The value is read before the mask changes and written back after. The text is parsed with
    // the format, so re-parsing the old text with a new format would lose the date.
    const Value v = KvxValue();
    __kvxSetInputMask(format);
    KvxValue(v);
    return cKvxInputmask;
}

kvx_inputDate* kvx_inputDate::KvxMaskAsLang() {
    const Value v = KvxValue();
    __kvxDefaultStyle();
    KvxValue(v);
    return this;
}

bool kvx_inputDate::__kvxDefaultStyle() {
    __kvxSetInputMask(KVX_FRAMEWORK()->GetDateMask());
    return true;
}

bool kvx_inputDate::__kvxIsValidDate() const {
    const QString t = text();
    if (standsForNoDate(t)) return true;
    // A partly typed or impossible date, such as day 31 in a 30-day month, fails this parse;
    // post-validation then selects all the text and refuses.
    return QDate::fromString(t, cKvxInputmask).isValid();
}

bool kvx_inputDate::__kvxPostValidate() {
    if (!__kvxIsValidDate()) {
        selectAll();
        return false;
    }
    return kvx_abstract007::__kvxPostValidate();
}

bool kvx_inputDate::__kvxSetInputMask(const QString& format) {
    cKvxInputmask = KVX_FRAMEWORK()->GetDateMask(Value(format));
    cKvxQinputmask = cKvxInputmask;
    // For example, the format "dd.MM.yyyy" gives the Qt mask "00.00.0000", where each 0 is a digit
    // position.
    for (const char part : {'M', 'd', 'y'}) cKvxQinputmask.replace(QLatin1Char(part), QLatin1Char('0'));
    setInputMask(cKvxQinputmask);
    return true;
}

Value kvx_inputDate::__kvxValueGet() { return Value(kvx::dateValueOf(QDate::fromString(text(), cKvxInputmask))); }

Value kvx_inputDate::__kvxValueSet(const Value& v) {
    if (!v.isDate()) return Value();
    const platform::Date date = v.toDate();
    if (date.isEmpty()) {
        // The empty date shows the mask with every 0 turned into a blank, leaving only the
        // separators.
        setText(QString(cKvxQinputmask).replace(QLatin1Char('0'), QLatin1Char(' ')));
        setCursorPosition(0);
        return Value();
    }
    setText(kvx::qDateOf(date).toString(cKvxInputmask));
    // lKvxCursorInit chooses where the cursor lands after a date is written: at the start, or at
    // the end without selecting text.
    if (lKvxCursorInit)
        setCursorPosition(0);
    else
        end(false);
    return Value();
}

bool kvx_inputDate::__kvx_QFocusOut(QEvent* event) {
    // Leaving the field rewrites its text from the parsed value, so the field shows the formatted
    // form of what was typed.
    __kvxValueSet(__kvxValueGet());
    return kvx_abstract007::__kvx_QFocusOut(event);
}

// ---------------------------------------------------------------- with calendar

kvx_inputDateC::kvx_inputDateC(kvx::ConstructKey key, QWidget* parent) : kvx_inputDate(key, parent) {
    __kvxButtonInit();
    __kvxCalendarInit();
    __kvxSetPadding();
    // The minimum size leaves room for the button plus the frame on both sides.
    const int f = defaultFrameWidth();
    const QSize field = minimumSizeHint();
    const QSize button = oKvxButton->sizeHint();
    setMinimumSize(qMax(field.width(), button.width() + 2 * f), qMax(field.height(), button.height() + 2 * f));
}

int kvx_inputDateC::defaultFrameWidth() const { return style()->pixelMetric(QStyle::PM_DefaultFrameWidth); }

Value kvx_inputDateC::KvxDestroyer() {
    oKvxButton = nullptr;
    oKvxCalendar = nullptr;
    return kvx_inputDate::KvxDestroyer();
}

bool kvx_inputDateC::KvxEnablePopUp() const { return oKvxButton && oKvxButton->isEnabled(); }

bool kvx_inputDateC::KvxEnablePopUp(bool on) {
    if (oKvxButton) oKvxButton->setEnabled(on);
    return KvxEnablePopUp();
}

void kvx_inputDateC::__kvxButtonInit() {
    auto* button = new QToolButton(this);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 1px; border-left: 1px inset gray; }"));
    button->setCursor(Qt::ArrowCursor);
    button->setArrowType(Qt::DownArrow);
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::MinimumExpanding);
    button->setFocusProxy(this);  // a click keeps the keyboard focus in the field
    oKvxButton = button;
}

void kvx_inputDateC::__kvxCalendarInit() {
    auto* calendar = new QCalendarWidget(this);
    calendar->setGridVisible(true);
    // As a Qt::Popup, the calendar is a separate top-level window that closes on a click outside
    // it; it stays hidden until the button is pressed.
    calendar->setWindowFlags(Qt::Popup);
    calendar->hide();
    oKvxCalendar = calendar;
}

void kvx_inputDateC::__kvxCalendarPosition() {
    if (!oKvxCalendar) return;
    const QRect field(mapToGlobal(rect().topLeft()), rect().size());
    QRect available;
    if (QDesktopWidget* desktop = KVX_FRAMEWORK()->QtDesktop())
        available = desktop->availableGeometry(this);
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        available = screen->availableGeometry();
    oKvxCalendar->move(
        kvx::calendarPopupPosition(field, layoutDirection() == Qt::RightToLeft, oKvxCalendar->sizeHint(), available));
}

void kvx_inputDateC::__kvxCalendarShow() {
    if (!oKvxCalendar) return;
    __kvxCalendarPosition();
    const platform::Date date = __kvxValueGet().toDate();
    // An empty date opens the calendar on today's date.
    oKvxCalendar->setSelectedDate(date.isEmpty() ? kvx::wallClockNow().date() : kvx::qDateOf(date));
    kvx::showWindow(oKvxCalendar, kvx::Raise::No);
}

bool kvx_inputDateC::__kvxConnect() {
    if (!kvx_inputDate::__kvxConnect()) return false;
    kvx::Binder& b = kvxBinder();
    b.bindEvent(QEvent::Resize, [this](QEvent* e) { return __kvx_QResize(e); });
    // The guard drops clicks that arrive after the binder is gone; the live binder runs each
    // handler through dispatch.
    const QPointer<kvx::Binder> guard(&b);
    b.keep(QObject::connect(oKvxCalendar.data(), &QCalendarWidget::clicked, &b, [this, guard](const QDate& d) {
        if (guard) guard->dispatch([&] { __kvx_calendar_Qclicked(d); });
    }));
    b.keep(QObject::connect(oKvxButton.data(), &QToolButton::clicked, &b, [this, guard] {
        if (guard) guard->dispatch([&] { __kvx_button_Qclicked(); });
    }));
    return true;
}

void kvx_inputDateC::__kvxSetPadding() {
    if (oKvxButton) setPaddingFor(oKvxButton->sizeHint().width());
}

void kvx_inputDateC::setPaddingFor(int buttonWidth) {
    // The right padding equals the button width plus the frame width, so typed text does not run
    // under the button.
    setStyleSheet(QStringLiteral("QLineEdit { padding-right: %1px; } ").arg(buttonWidth + defaultFrameWidth()));
}

void kvx_inputDateC::__kvx_button_Qclicked() { __kvxCalendarShow(); }

void kvx_inputDateC::__kvx_calendar_Qclicked(const QDate& date) {
    // The QPointer copy is checked after KvxValue, so hide() is skipped if the calendar was
    // destroyed in the meantime.
    QPointer<QCalendarWidget> calendar = oKvxCalendar;
    KvxValue(Value(kvx::dateValueOf(date)));
    if (calendar) calendar->hide();
}

bool kvx_inputDateC::__kvx_QResize(QEvent* event) {
    event->accept();
    if (!oKvxButton) return false;
    const int f = defaultFrameWidth();
    oKvxButton->resize(oKvxButton->sizeHint().width(), height());
    setPaddingFor(oKvxButton->width());
    const QRect r = rect();
    // The button sits against the right edge and is centred vertically, with the frame width added
    // to the bottom edge.
    oKvxButton->move(r.right() - oKvxButton->width(), (r.bottom() + f - oKvxButton->height()) / 2);
    // Returning false lets the resize go on to the field's own handling.
    return false;
}

// ---------------------------------------------------------------- constructor functions

kvx_inputDate* KVXINPUTDATE(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_inputDate>(name, parent);
}

kvx_inputDateC* KVXINPUTDATEC(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_inputDateC>(name, parent);
}
