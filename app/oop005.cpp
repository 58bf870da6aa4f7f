/*
 * The modal editor of one chart-of-accounts record, keyed by the pair mc and ss. Init opens the
 * table, creates the cargo returned by Activate and builds the window. A Tab in the ss box, or
 * activation with a non-zero mc put in by PrepareUi, runs the look-up. The look-up either closes
 * the form on a record in use, or locks the key boxes and unlocks descr, dare and avere. Saving
 * checks those three, writes the record, fills the cargo and closes the window; the close releases
 * the table's locks.
 */
#include "app/oop005.h"

#include "app/formsupport.h"
#include "app/oopmisc.h"
#include "kvx/source/kvx-abstract007.h"
#include "kvx/source/kvx-layout.h"  // before the box, whose inline members need it
#include "kvx/source/custom/kvx-cwboxlabeled.h"
#include "kvx/source/kvx-modalwindow.h"
#include "models/piacon.h"
#include "models/table-class.h"
#include "q7ndbf/source/q7n-dbcatalog.h"

using platform::Value;

namespace {
// The six fields in the order of the form and of the record's buffer.
const char* const kAccountFields[] = {"mc", "ss", "pe", "descr", "dare", "avere"};
}  // namespace

std::shared_ptr<oop005> oop005::New(const Value& parentModel) {
    auto form = std::make_shared<oop005>();
    form->Init(parentModel);
    return form;
}

bool oop005::isDerivedFrom(const QString& name) const {
    return name.compare(className(), Qt::CaseInsensitive) == 0 || winmodel::isDerivedFrom(name);
}

oop005* oop005::Init(const Value& parentModel) {
    winmodel::Init(parentModel);
    auto chart = PIACONMD(Q7NDBS());
    chart->open();
    oModelData = Value::object(chart);
    // The cargo is created here, so Activate never answers null; with no look-up or save it keeps
    // its freshly constructed content.
    oRetCode = std::make_shared<pdcCargo>();
    __createWin();
    return this;
}

std::shared_ptr<pdcCargo> oop005::Activate() {
    winmodel::Activate();
    return oRetCode;
}

// A null or non-cargo value leaves every box as built. pe is filled here or by a loaded record
// only, since its box is never enabled.
oop005* oop005::PrepareUi(const Value& cargo) {
    const auto* c = cargo.objectAs<pdcCargo>();
    if (!c) return this;
    if (auto* b = box("mc")) b->KvxValue(Value(static_cast<long long>(c->mc)));
    if (auto* b = box("ss")) b->KvxValue(Value(static_cast<long long>(c->ss)));
    if (auto* b = box("pe")) b->KvxValue(Value(c->pe));
    return this;
}

piacon_md* oop005::table() const { return oModelData.objectAs<piacon_md>(); }

kvx_cwBoxLabeled* oop005::box(const char* name) const { return forms::findBox(oCentral, name); }

kvx_abstract007* oop005::field(const char* name) const { return forms::editorOf(box(name)); }

// A missing box counts as 0, so __Valid_mc refuses it as an invalid code.
int64_t oop005::number(const char* name) const { return box(name) ? box(name)->KvxValue().toInt() : 0; }

bool oop005::__createWin() {
    using forms::Rule;
    const forms::Frame frame = forms::buildFrame(
        ParentWindow(), className(), forms::hook(this, &oop005::__onActivate), forms::hook(this, &oop005::__onClose),
        forms::hook(this, &oop005::__saveRecord), table(),
        {{3, "mc", 10, 100, "Mastro", Rule::Mask, forms::hook(this, &oop005::__Valid_mc), true},
         {3, "ss", 55, 100, "Conto", Rule::Mask, forms::hook(this, &oop005::__Valid_ss), true},
         {2, "pe", 100, 80, "Tipo", Rule::None, Value(), false},
         {2, "descr", 145, 200, "Descrizione", Rule::MaxLength, forms::hook(this, &oop005::__Valid_descr), false},
         {3, "dare", 190, 80, "Dare", Rule::Mask, forms::hook(this, &oop005::__Valid_dare), false},
         {3, "avere", 235, 80, "Avere", Rule::Mask, forms::hook(this, &oop005::__Valid_avere), false}});
    oWindow = frame.window;
    oCentral = frame.central;
    // The main window's size less 15 percent, when there is a main window.
    const QSize minimum = MAXWINSIZE();
    // An invalid size, for instance with no main window, leaves the minimum that buildFrame set.
    if (oWindow && minimum.isValid()) oWindow->setMinimumSize(minimum);
    // The look-up is tied to the ss box, the second half of the key, so a Tab from the account
    // number finds the record.
    if (auto* f = field("ss")) f->KvxOnTabPressed(forms::hook(this, &oop005::__tryToManage));
    return frame.central != nullptr;
}

bool oop005::__onActivate() {
    // mc 0 means PrepareUi put no account in, so the user types the key and the Tab in ss starts
    // the look-up.
    if (number("mc") == 0) return true;
    m_activating = true;
    __tryToManage();
    m_activating = false;
    return true;
}

bool oop005::__tryToManage() {
    // Only mc is checked here: ss 0 is a valid key, for example mc 12 with ss 0 looks up the pair
    // (12, 0), while a negative ss is refused only on leaving its box.
    if (!__Valid_mc()) return false;
    piacon_md* t = table();
    if (!t) return false;
    t->findCode(number("mc"), number("ss"), true);
    const bool exists = t->exists();
    // The cargo takes the stored key and type whenever the record exists, including when it is in
    // use and the form closes.
    if (exists)
        oRetCode->init(models::fieldValue(*t, "mc").toInt(), models::fieldValue(*t, "ss").toInt(),
                       models::fieldValue(*t, "pe").toText());
    // A missing pair starts a new record; a found, locked one is loaded; a found one that is not
    // locked closes the form through closeInUse.
    if (!exists || t->isLock()) {
        m_found = exists;
        return __loadForm();
    }
    forms::closeInUse(oWindow, m_activating, [this] { return __onClose(); });
    return false;
}

bool oop005::__loadForm() {
    if (piacon_md* t = table(); t && m_found)
        for (const char* name : kAccountFields)
            if (auto* b = box(name)) b->KvxValue(models::fieldValue(*t, name));
    forms::openForEditing(oWindow, oCentral, {"mc", "ss"}, {"descr", "dare", "avere"}, "descr");
    return true;
}

// mc must be at least 1, while ss only has to be non-negative.
bool oop005::__Valid_mc() {
    if (number("mc") <= 0) return forms::refuse(field("mc"), QStringLiteral("Insert a valid code"));
    return true;
}

bool oop005::__Valid_ss() {
    if (number("ss") < 0) return forms::refuse(field("ss"), QStringLiteral("Insert a valid code"));
    return true;
}

bool oop005::__Valid_descr() {
    if (box("descr")->KvxValue().toText().trimmed().isEmpty())
        return forms::refuse(field("descr"), QStringLiteral("Insert a valid description"));
    return true;
}

// Zero passes; a negative total such as -5 shows the stop box and keeps the focus in that field.
bool oop005::validTotal(const char* name) {
    if (box(name)->KvxValue().toNumber() < platform::Number(0))
        return forms::refuse(field(name), QStringLiteral("Insert a valid value"));
    return true;
}

bool oop005::__Valid_dare() { return validTotal("dare"); }
bool oop005::__Valid_avere() { return validTotal("avere"); }

// The key boxes are not checked again: they passed at the look-up and are disabled from then on.
bool oop005::__Valid_befSave() { return __Valid_descr() && __Valid_dare() && __Valid_avere(); }

bool oop005::__saveRecord() {
    if (!__Valid_befSave()) return false;
    piacon_md* t = table();
    if (!t) return false;
    // The key is captured once, so the check under the append lock and the cargo use the same
    // numbers.
    const int64_t mc = number("mc"), ss = number("ss");
    const bool written = forms::writeRecord(
        *t, m_found, [t, mc, ss] { return t->findCode(mc, ss).exists(); },
        [this, t] {
            for (const char* name : kAccountFields) models::setField(*t, name, box(name)->KvxValue());
        });
    if (!written) return false;
    m_found = true;
    // pe comes from its box, which holds the loaded or prepared type, or nothing for a new
    // account.
    oRetCode->init(mc, ss, box("pe")->KvxValue().toText());
    forms::release(oWindow);
    return true;
}

// The flag makes the lock release and the parent's reactivation happen once, even when two close
// paths reach this method.
bool oop005::__onClose() {
    if (m_closeHandled) return true;
    m_closeHandled = true;
    forms::releaseAndReturn(table(), ParentWindow());
    return true;
}
