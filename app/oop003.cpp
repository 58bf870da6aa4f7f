/*
 * The modal editor of one record of the counters table, keyed by the code typed in its first box.
 * Init opens the table and builds the window; a Tab in the code box, or activation with a code put
 * in by PrepareUi, runs the look-up. The look-up either closes the window on a record in use, or
 * locks the code box and unlocks the other five. Saving checks those five, writes the record and
 * closes the window, and the close releases the table's locks. cRetCode carries the code found or
 * saved out of Activate.
 */
#include "app/oop003.h"

#include "app/formsupport.h"
#include "kvx/source/kvx-abstract007.h"
#include "kvx/source/kvx-layout.h"  // before the box, whose inline members need it
#include "kvx/source/custom/kvx-cwboxlabeled.h"
#include "models/counters.h"
#include "models/table-class.h"
#include "q7ndbf/source/q7n-dbcatalog.h"

using platform::Value;

namespace {
// The six fields in the order of the form and of the record's buffer.
const char* const kCounterFields[] = {"prgcodice", "prgdescri", "prgbased3", "prgbased4", "prgbased6", "prgbased8"};
}  // namespace

std::shared_ptr<oop003> oop003::New(const Value& parentModel) {
    auto form = std::make_shared<oop003>();
    form->Init(parentModel);
    return form;
}

bool oop003::isDerivedFrom(const QString& name) const {
    return name.compare(className(), Qt::CaseInsensitive) == 0 || winmodel::isDerivedFrom(name);
}

// The table is opened and stored before the window is built, because buildFrame limits each box by
// its field in table().
oop003* oop003::Init(const Value& parentModel) {
    winmodel::Init(parentModel);
    auto counters = COUNTERSMD(Q7NDBS());
    counters->open();
    oModelData = Value::object(counters);
    __createWin();
    return this;
}

// Returns only once the modal window has closed, so cRetCode already holds what the look-up or the
// save left in it.
QString oop003::Activate() {
    winmodel::Activate();
    return cRetCode;
}

// Must run before Activate: __onActivate reads this code, and an empty one leaves the user to type
// it.
oop003* oop003::PrepareUi(const QString& code) {
    if (auto* b = box("prgcodice")) b->KvxValue(Value(code));
    return this;
}

counters_md* oop003::table() const { return oModelData.objectAs<counters_md>(); }

kvx_cwBoxLabeled* oop003::box(const char* name) const { return forms::findBox(oCentral, name); }

kvx_abstract007* oop003::field(const char* name) const { return forms::editorOf(box(name)); }

QString oop003::code() const { return box("prgcodice") ? box("prgcodice")->KvxValue().toText().trimmed() : QString(); }

bool oop003::__createWin() {
    using forms::Rule;
    // Only the code box starts enabled; the other five wait for openForEditing after a successful
    // look-up.
    const forms::Frame frame = forms::buildFrame(
        ParentWindow(), className(), forms::hook(this, &oop003::__onActivate), forms::hook(this, &oop003::__onClose),
        forms::hook(this, &oop003::__saveRecord), table(),
        {{2, "prgcodice", 10, 100, "Codice", Rule::Mask, forms::hook(this, &oop003::__Valid_prgcodice), true},
         {2, "prgdescri", 55, 200, "Descrizione", Rule::MaxLength, forms::hook(this, &oop003::__Valid_prgdescri), false},
         {3, "prgbased3", 100, 80, "Base 3", Rule::Mask, forms::hook(this, &oop003::__Valid_prgbased3), false},
         {3, "prgbased4", 145, 80, "Base 4", Rule::Mask, forms::hook(this, &oop003::__Valid_prgbased4), false},
         {3, "prgbased6", 190, 80, "Base 6", Rule::Mask, forms::hook(this, &oop003::__Valid_prgbased6), false},
         {3, "prgbased8", 235, 80, "Base 8", Rule::Mask, forms::hook(this, &oop003::__Valid_prgbased8), false}});
    oWindow = frame.window;
    oCentral = frame.central;
    // A Tab in the code box runs the look-up, which is how a code typed by hand reaches the
    // record.
    if (auto* f = field("prgcodice")) f->KvxOnTabPressed(forms::hook(this, &oop003::__tryToManage));
    return frame.central != nullptr;
}

bool oop003::__onActivate() {
    if (code().isEmpty()) return true;
    // While m_activating is set, closeInUse runs __onClose itself, since a window closed during
    // its own activation gets no close callback.
    m_activating = true;
    __tryToManage();
    m_activating = false;
    return true;
}

// Three outcomes. A missing code starts a new record with blank boxes (m_found false). A found and
// locked record is loaded (m_found true). A found record that is not locked closes the form as in
// use. cRetCode takes the stored code whenever the record exists, even in the in-use case.
bool oop003::__tryToManage() {
    if (!__Valid_prgcodice()) return false;
    counters_md* t = table();
    if (!t) return false;
    t->findCode(code(), true);
    const bool exists = t->exists();
    if (exists) cRetCode = models::fieldValue(*t, "prgcodice").toText().trimmed();
    if (!exists || t->isLock()) {
        m_found = exists;
        return __loadForm();
    }
    forms::closeInUse(oWindow, m_activating, [this] { return __onClose(); });
    return false;
}

bool oop003::__loadForm() {
    // For a new record the boxes keep what they hold, so the typed code stays and the rest stay
    // blank.
    if (counters_md* t = table(); t && m_found)
        for (const char* name : kCounterFields)
            if (auto* b = box(name)) b->KvxValue(models::fieldValue(*t, name));
    forms::openForEditing(oWindow, oCentral, {"prgcodice"}, {"prgdescri", "prgbased3", "prgbased4", "prgbased6", "prgbased8"},
                          "prgdescri");
    return true;
}

bool oop003::__Valid_prgcodice() {
    if (code().isEmpty()) return forms::refuse(field("prgcodice"), QStringLiteral("Insert a valid code"));
    return true;
}

bool oop003::__Valid_prgdescri() {
    if (box("prgdescri")->KvxValue().toText().trimmed().isEmpty())
        return forms::refuse(field("prgdescri"), QStringLiteral("Insert a valid description"));
    return true;
}

// Zero passes; only a negative value such as -1 shows the stop box and refuses the exit.
bool oop003::validBase(const char* name) {
    if (box(name)->KvxValue().toNumber() < platform::Number(0))
        return forms::refuse(field(name), QStringLiteral("Insert a valid value"));
    return true;
}

bool oop003::__Valid_prgbased3() { return validBase("prgbased3"); }
bool oop003::__Valid_prgbased4() { return validBase("prgbased4"); }
bool oop003::__Valid_prgbased6() { return validBase("prgbased6"); }
bool oop003::__Valid_prgbased8() { return validBase("prgbased8"); }

// The code is not checked again: it passed at the look-up and its box has been disabled since. The
// && order stops at the first failure, so only one stop box shows.
bool oop003::__Valid_befSave() {
    return __Valid_prgdescri() && __Valid_prgbased3() && __Valid_prgbased4() && __Valid_prgbased6() &&
           __Valid_prgbased8();
}

bool oop003::__saveRecord() {
    if (!__Valid_befSave()) return false;
    counters_md* t = table();
    if (!t) return false;
    // The code is read once here, so the existence check under the append lock and cRetCode both
    // use the same trimmed text.
    const QString typed = code();
    const bool written = forms::writeRecord(
        *t, m_found, [t, typed] { return t->findCode(typed).exists(); },
        [this, t] {
            for (const char* name : kCounterFields) models::setField(*t, name, box(name)->KvxValue());
        });
    // On a refused write the window stays open with the user's values, and m_found and cRetCode
    // are unchanged.
    if (!written) return false;
    m_found = true;
    cRetCode = typed;
    // Closing the window runs the close cascade, which reaches __onClose and releases the record's
    // lock.
    forms::release(oWindow);
    return true;
}

// The flag makes the release run once, even when closeInUse and the window's close callback both
// reach this method.
bool oop003::__onClose() {
    if (m_closeHandled) return true;
    m_closeHandled = true;
    forms::releaseAndReturn(table(), ParentWindow());
    return true;
}
