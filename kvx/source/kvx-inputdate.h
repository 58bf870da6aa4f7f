// The date inputs on the input-field base. kvx_inputDate edits a date typed
// into a fixed-position mask built from a date format (the locale's by
// default: dd/MM/yyyy in Italy with the century on, Qt input mask
// 00/00/0000); its value is a date value, the empty date standing for a text
// that is no date. A text that is not a date keeps the user in the field on
// Enter, Tab, Backtab, Up and Down (the VALID callback is not asked) and is
// blanked when the focus leaves by other means; a blank text or one of
// zeros is valid and still asks VALID.
//
// kvx_inputDateC adds a drop-down button inside the field's right end that
// opens a calendar popup below the field (above it when there is no room
// below), on the field's date or today; a mouse click on a day takes it.
#pragma once

#include "kvx/source/kvx-abstract007.h"

#include <QLineEdit>
#include <QPointer>

class QCalendarWidget;
class QToolButton;

namespace kvx {

// Where the calendar popup's top-left corner goes, in screen coordinates:
// below the field `field` (its rectangle on the screen) at its left edge
// (right to left: ending at its right edge), moved inside `available` (the
// desktop's available area), above the field when it does not fit below.
// `size` is the popup's size.
QPoint calendarPopupPosition(const QRect& field, bool rightToLeft, const QSize& size, const QRect& available);

}  // namespace kvx

class kvx_inputDate : public QLineEdit, public kvx_abstract007 {
    Q_OBJECT
public:
    // Use KVXINPUTDATE: it runs the construction protocol around this
    // constructor (validator, the locale's date format).
    kvx_inputDate(kvx::ConstructKey key, QWidget* parent);

    // Keeps the value, takes the date format from `format` (the application
    // object's GetDateMask: day, month, year in its order with its first
    // separator; "yyyyMMdd" when a field is missing) and shows the value in
    // it. Answers the date format.
    using kvx_abstract007::KvxInputMask;
    QString KvxInputMask(const QString& format) override;
    // As KvxInputMask with the locale's short date format. Answers the field.
    kvx_inputDate* KvxMaskAsLang();

protected:
    bool __kvxDefaultStyle();
    // Whether the text is a date, or stands for none (no digit, or zeros).
    bool __kvxIsValidDate() const;
    // A text that is no date: the text selected, false (VALID not asked).
    bool __kvxPostValidate() override;
    // The date format and the Qt input mask from GetDateMask(format).
    bool __kvxSetInputMask(const QString& format);
    // The text read in the date format; the empty date when it is no date.
    platform::Value __kvxValueGet() override;
    // Dates only: the empty date shows the blank mask, cursor at 0; another
    // date its text, cursor at 0 with KvxCursorToInit(true), else at the end.
    platform::Value __kvxValueSet(const platform::Value& v) override;
    // Assigns the value read from the text again (blanks a text that is no
    // date), then the base's.
    bool __kvx_QFocusOut(QEvent* event) override;

    // The Qt input mask: the date format with each d, M and y a "0".
    QString cKvxQinputmask;
};

class kvx_inputDateC : public kvx_inputDate {
    Q_OBJECT
public:
    // Use KVXINPUTDATEC: it runs the construction protocol around this
    // constructor, which makes the button and the hidden calendar (both
    // children of the field).
    kvx_inputDateC(kvx::ConstructKey key, QWidget* parent);

    // Drops the button and calendar references (the popup no longer opens),
    // then the date input's.
    platform::Value KvxDestroyer() override;
    // Whether the drop-down button is enabled; false without a button.
    bool KvxEnablePopUp() const;
    bool KvxEnablePopUp(bool on);

protected:
    void __kvxButtonInit();
    void __kvxCalendarInit();
    // Moves the calendar to kvx::calendarPopupPosition for this field.
    void __kvxCalendarPosition();
    // Places the calendar, selects the field's date (today for the empty
    // date) and shows it.
    void __kvxCalendarShow();
    // The date input's bindings, then Resize, the calendar's clicked(QDate)
    // and the button's clicked().
    bool __kvxConnect() override;
    // Room on the right for the button.
    void __kvxSetPadding();
    void __kvx_button_Qclicked();
    // The day clicked becomes the value; the calendar hides.
    void __kvx_calendar_Qclicked(const QDate& date);
    // The button at the right end, the field's full height.
    bool __kvx_QResize(QEvent* event);

    QPointer<QToolButton> oKvxButton;
    QPointer<QCalendarWidget> oKvxCalendar;

private:
    // The style's default frame width.
    int defaultFrameWidth() const;
    // Typed text never runs under a button that wide.
    void setPaddingFor(int buttonWidth);
};

// New date inputs named `name` under `parent` (see kvx::ParentArg); nullptr
// when the name is already used below the parent. Owned by the parent, or
// by the caller when it has none.
kvx_inputDate* KVXINPUTDATE(const platform::Value& name = platform::Value(),
                            const kvx::ParentArg& parent = kvx::ParentArg());
kvx_inputDateC* KVXINPUTDATEC(const platform::Value& name = platform::Value(),
                              const kvx::ParentArg& parent = kvx::ParentArg());
