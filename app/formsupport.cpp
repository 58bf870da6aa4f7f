/*
 * Builds and runs record-editing modal windows on the kvx framework. buildFrame creates the window
 * with its exit and save toolbar, a central widget and one labeled box per BoxField. Input masks
 * and maximum lengths come from the table's field definitions. findBox and editorOf later find
 * editors by name, openForEditing switches boxes and the save button on, and writeRecord saves a
 * record, taking the append lock for a new one. release, releaseAndReturn and closeInUse close the
 * window; text shown to the user goes through tr.
 */
#include "app/formsupport.h"

#include "app/oopmisc.h"
#include "kvx/source/kvx-abstract007.h"
#include "kvx/source/kvx-hlist.h"
#include "kvx/source/kvx-layout.h"  // before the box, whose inline members need it
#include "kvx/source/custom/kvx-cwboxlabeled.h"
#include "kvx/source/kvx-main.h"
#include "kvx/source/kvx-modalwindow.h"
#include "kvx/source/kvx-msgbox.h"
#include "kvx/source/kvx-scope.h"
#include "kvx/source/kvx-toolbar.h"
#include "kvx/source/kvx-utils.h"
#include "kvx/source/kvx-validator.h"
#include "kvx/source/kvx-widget.h"
#include "models/table-class.h"
#include "platform/codepage.h"
#include "q7ndbf/source/q7n-dbfield.h"
#include "q7ndbf/source/q7n-dbtable.h"
#include "widgets/zbttoolbar.h"

#include <QLineEdit>
#include <QMargins>
#include <QPointer>
#include <QSize>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>
#include <algorithm>
#include <memory>

using platform::Value;

namespace forms {

// A validator callback that refuses typed text the code page cannot hold.
Value codePageValidator() {
    // Non-text values pass, and text passes only when the code page can encode all of it.
    return Value::block([](const platform::Array& args) {
        const Value text = args.empty() ? Value() : kvx::fromRef(args.front());
        return Value(!text.isText() || platform::codepage::canEncode(text.toText()));
    });
}

namespace {

Value setting(const char* key) { return APP_CONFIG()->value(QString::fromLatin1(key)); }

// The exit block holds a QPointer, so a click after the window is gone does nothing. The save
// button is named "btsave", which openForEditing later finds as "BTSAVE".
void addToolBar(kvx_modalWindow* window, const Value& onSave) {
    kvx::ObjectScope scope(window);
    kvx_toolBar* bar = ZBTTOOLBAR();
    if (!bar) return;
    QPointer<kvx_modalWindow> target(window);
    const Value exit = Value::block([target](const platform::Array&) {
        if (target) target->KvxRelease();
        return Value(true);
    });
    bar->KvxAddButton(Value(), Value(), exit, setting("btExit_Icon"), Value(tr(setting("btExit_Tooltip").toText())),
                      Value(), Value(), Value(false), Value(true));
    bar->KvxAddButton(Value(QStringLiteral("btsave")), Value(), onSave, setting("btSave_Icon"),
                      Value(tr(setting("btSave_Tooltip").toText())), Value(), Value(), Value(false), Value(false));
}

// The width a line edit needs to show `text` whole, as it lays out its
// text when it paints: the text, one pixel and the cursor, its margin of 2
// pixels a side, its text and contents margins, and what the style keeps
// around its contents (the frame).
int widthToShow(QLineEdit* line, const QString& text) {
    QStyleOptionFrame option;
    option.initFrom(line);
    option.rect = line->rect();
    QStyle* style = line->style();
    option.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, line);
    option.state |= QStyle::State_Sunken;
    // The frame is the part of the line's width that the style does not give to the contents
    // rectangle.
    const int frame = option.rect.width() - style->subElementRect(QStyle::SE_LineEditContents, &option, line).width();
    const QMargins margins = line->textMargins();
    const QMargins contents = line->contentsMargins();
    return line->fontMetrics().horizontalAdvance(text) + 1 +
           style->pixelMetric(QStyle::PM_TextCursorWidth, &option, line) + 2 * 2 + margins.left() + margins.right() +
           contents.left() + contents.right() + frame;
}

// Each box sits at x 10 and is 40 pixels high. A field definition is looked up only when a table
// is given, so without a table no mask or maximum length is applied.
void addBox(QWidget* central, q7n_dbtable* table, const BoxField& field) {
    kvx_cwBoxLabeled* box = KVXCWBOXLABELED(field.kind, Value(QString::fromLatin1(field.name)), kvx::ParentArg(central));
    kvx_abstract007* edit = editorOf(box);
    if (!edit) return;
    box->setGeometry(10, field.y, field.width, 40);
    box->KvxCaption(tr(QString::fromLatin1(field.caption)));
    if (field.kind == 2) edit->KvxValidator(codePageValidator());
    const q7n_dbfield* def = table ? table->member(QString::fromLatin1(field.name)).objectAs<q7n_dbfield>() : nullptr;
    if (def && field.rule == Rule::Mask) {
        edit->KvxInputMask(def->inputMask());
        // A number box is wide enough for the field's largest value as the
        // mask shows it: an amount is never shown cut.
        QLineEdit* line = field.kind == 3 ? edit->lineEdit() : nullptr;
        // The box is only widened, never made narrower than field.width.
        if (line) box->resize(std::max(field.width, widthToShow(line, def->inputMask())), box->height());
    }
    if (def && field.rule == Rule::MaxLength) edit->lineEdit()->setMaxLength(def->length());
    if (field.valid.isBlock()) edit->KvxValid(field.valid);
    box->KvxEnabled(field.enabled);
}

}  // namespace

// Without a framework the text is answered untranslated.
QString tr(const QString& text) {
    kvx_main* fw = KVX_FRAMEWORK();
    return fw ? fw->Tran(QStringLiteral("thisapp"), text) : text;
}

bool refuse(kvx_abstract007* field, const QString& message) {
    // The message box runs an event loop during which the field can be destroyed, so focus is
    // given back only when the guard is still set. The answer is always false, so callers can
    // return it directly.
    QPointer<QObject> guard(field ? field->qtObject() : nullptr);
    MSGSTOP(Value(tr(message)));
    if (guard) field->KvxSetFocus();
    return false;
}

// The Frame is filled only as far as building got. With no window both members stay empty; with no
// central widget only the window is set.
Frame buildFrame(QWidget* parentWindow, const QString& caption, const Value& onActivate, const Value& onClose,
                 const Value& onSave, q7n_dbtable* table, std::initializer_list<BoxField> boxes) {
    Frame frame;
    kvx_modalWindow* window = KVXMODALWINDOW(Value(), parentWindow ? kvx::ParentArg(parentWindow) : kvx::ParentArg(0));
    if (!window) return frame;
    frame.window = window;
    if (const auto* size = setting("MinQSize").objectAs<kvx::QtValueObject>())
        window->setMaximumSize(size->variant().toSize());
    window->KvxCentered(true);
    window->KvxCaption(caption);
    window->KvxOnActivate(onActivate);
    window->KvxOnClose(onClose);
    addToolBar(window, onSave);

    kvx_widget* central = nullptr;
    {
        kvx::ObjectScope scope(window);
        central = KVXWIDGET();
    }
    if (!central) return frame;
    central->KvxSetCentralWidgetOf(window);
    frame.central = central;
    for (const BoxField& field : boxes) addBox(central, table, field);
    const QRect placed = central->childrenRect();
    // The minimum size is the children's bounding rectangle plus the same margin on the far side.
    // Boxes from x 10 to 309 give right()=309, so the minimum width is 309+1+10=320.
    central->setMinimumSize(placed.right() + 1 + placed.left(), placed.bottom() + 1 + placed.top());
    return frame;
}

kvx_cwBoxLabeled* findBox(QWidget* central, const char* name) {
    // Framework objects keep their names in capitals.
    return central ? central->findChild<kvx_cwBoxLabeled*>(QString::fromLatin1(name).toUpper()) : nullptr;
}

kvx_abstract007* editorOf(kvx_cwBoxLabeled* box) { return box ? box->editAs<kvx_abstract007>() : nullptr; }

// Names that match no box are skipped silently.
void openForEditing(QWidget* window, QWidget* central, std::initializer_list<const char*> locked,
                    std::initializer_list<const char*> editable, const char* focus) {
    for (const char* name : locked)
        if (auto* b = findBox(central, name)) b->KvxEnabled(false);
    for (const char* name : editable)
        if (auto* b = findBox(central, name)) b->KvxEnabled(true);
    if (window)
        if (auto* save = dynamic_cast<kvx_qobj*>(window->findChild<QObject*>(QStringLiteral("BTSAVE"))))
            save->KvxEnabled(true);
    if (auto* f = editorOf(findBox(central, focus))) f->KvxSetFocus();
}

// The message is shown first and the window is released next. onClose runs only when `activating`,
// and its answer is ignored.
void closeInUse(QWidget* window, bool activating, const std::function<bool()>& onClose) {
    MSGSTOP(Value(tr(QStringLiteral("Record already in use"))));
    release(window);
    if (activating) onClose();
}

// For a new record the append lock is taken, existence is checked again under it, and the buffer
// is blanked. Nothing is written when the lock is not held or the record now exists. The inner
// block releases the lock before the error box opens.
bool writeRecord(q7n_dbtable& table, bool found, const std::function<bool()>& exists,
                 const std::function<void()>& fill) {
    bool written = false;
    {
        std::unique_ptr<models::AppendLockGuard> guard;
        bool mayWrite = true;
        if (!found) {
            guard = std::make_unique<models::AppendLockGuard>(table);
            mayWrite = guard->held() && !exists();
            table.blank();
        }
        if (mayWrite) {
            fill();
            written = table.write();
        }
    }
    if (!written) MSGSTOP(Value(tr(QStringLiteral("Record not update"))));
    return written;
}

// The table's dbRunLock is called before the parent window is activated again.
void releaseAndReturn(q7n_dbtable* table, QWidget* parentWindow) {
    if (table) table->dbRunLock();
    if (auto* w = dynamic_cast<kvx_abstractwin*>(parentWindow)) w->KvxActivate();
}

void release(QWidget* window) {
    if (auto* w = dynamic_cast<kvx_abstractwin*>(window)) w->KvxRelease();
}

}  // namespace forms
