#include "app/oop005.h"

#include "app/formsupport.h"
#include "app/oopmisc.h"
#include "kvx/source/kvx-layout.h"  // before the box, whose inline members need it
#include "kvx/source/custom/kvx-cwboxlabeled.h"
#include "kvx/source/kvx-abstract007.h"
#include "kvx/source/kvx-abstractwin.h"
#include "kvx/source/kvx-modalwindow.h"
#include "kvx/source/kvx-msgbox.h"
#include "kvx/source/kvx-scope.h"
#include "kvx/source/kvx-toolbutton.h"
#include "kvx/source/kvx-widget.h"
#include "models/piacon.h"
#include "models/table-class.h"
#include "q7ndbf/source/q7n-dbcatalog.h"
#include "q7ndbf/source/q7n-dbfield.h"

#include <QLineEdit>
#include <QRect>

using platform::Value;

namespace {
const char* const kFields[] = {"mc", "ss", "pe", "descr", "dare", "avere"};
}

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
    oRetCode = std::make_shared<pdcCargo>();
    __createWin();
    return this;
}

std::shared_ptr<pdcCargo> oop005::Activate() {
    winmodel::Activate();
    return oRetCode;
}

oop005* oop005::PrepareUi(const Value& cargo) {
    const auto* c = cargo.objectAs<pdcCargo>();
    if (!c) return this;
    if (auto* b = box("mc")) b->KvxValue(Value(static_cast<long long>(c->mc)));
    if (auto* b = box("ss")) b->KvxValue(Value(static_cast<long long>(c->ss)));
    if (auto* b = box("pe")) b->KvxValue(Value(c->pe));
    return this;
}

piacon_md* oop005::table() const { return oModelData.objectAs<piacon_md>(); }

kvx_cwBoxLabeled* oop005::box(const char* name) const {
    return oCentral ? oCentral->findChild<kvx_cwBoxLabeled*>(QString::fromLatin1(name).toUpper()) : nullptr;
}

kvx_abstract007* oop005::field(const char* name) const { return forms::editorOf(box(name)); }

int64_t oop005::number(const char* name) const { return box(name) ? box(name)->KvxValue().toInt() : 0; }

bool oop005::__createWin() {
    // The window's callbacks reach the form through a watching value: the
    // form may be gone before its window.
    const Value self = Value::object(this);
    auto step = [self](bool (oop005::*member)()) {
        return forms::callback([self, member] {
            auto* form = self.objectAs<oop005>();
            return form ? (form->*member)() : true;
        });
    };
    kvx_modalWindow* window = forms::makeWindow(ParentWindow(), className());
    if (!window) return false;
    oWindow = window;
    const QSize minimum = MAXWINSIZE();
    if (minimum.isValid()) window->setMinimumSize(minimum);
    window->KvxOnActivate(step(&oop005::__onActivate));
    window->KvxOnClose(step(&oop005::__onClose));
    forms::makeToolBar(window, [self] {
        if (auto* form = self.objectAs<oop005>()) form->__saveRecord();
    });

    {
        kvx::ObjectScope scope(window);
        oCentral = KVXWIDGET();
    }
    auto* central = dynamic_cast<kvx_qobj*>(oCentral.data());
    if (!central) return false;
    central->KvxSetCentralWidgetOf(window);

    piacon_md* t = table();
    auto fieldDef = [t](const char* name) {
        return t ? t->member(QString::fromLatin1(name)).objectAs<q7n_dbfield>() : nullptr;
    };
    struct Row {
        int kind;
        const char* name;
        int y, width;
        const char* caption;
        bool (oop005::*valid)();
    };
    const Row rows[] = {{3, "mc", 10, 100, "Mastro", &oop005::__Valid_mc},
                        {3, "ss", 55, 100, "Conto", &oop005::__Valid_ss},
                        {2, "pe", 100, 80, "Tipo", nullptr},
                        {2, "descr", 145, 200, "Descrizione", &oop005::__Valid_descr},
                        {3, "dare", 190, 80, "Dare", &oop005::__Valid_dare},
                        {3, "avere", 235, 80, "Avere", &oop005::__Valid_avere}};
    for (const Row& r : rows) {
        kvx_cwBoxLabeled* b = forms::makeBox(r.kind, r.name, oCentral, QRect(10, r.y, r.width, 40), QString::fromLatin1(r.caption));
        kvx_abstract007* edit = forms::editorOf(b);
        if (!edit) continue;
        q7n_dbfield* def = fieldDef(r.name);
        if (r.kind == 3 && def) edit->KvxInputMask(def->inputMask());
        if (qstrcmp(r.name, "descr") == 0 && def) edit->lineEdit()->setMaxLength(def->length());
        if (r.valid) edit->KvxValid(step(r.valid));
        if (qstrcmp(r.name, "ss") == 0) edit->KvxOnTabPressed(step(&oop005::__tryToManage));
        if (qstrcmp(r.name, "mc") != 0 && qstrcmp(r.name, "ss") != 0) b->KvxEnabled(false);
    }
    forms::fitCentral(oCentral);
    return true;
}

bool oop005::__onActivate() {
    if (number("mc") == 0) return true;
    m_activating = true;
    __tryToManage();
    m_activating = false;
    return true;
}

bool oop005::__tryToManage() {
    if (!__Valid_mc()) return false;
    piacon_md* t = table();
    if (!t) return false;
    t->findCode(number("mc"), number("ss"), true);
    const bool exists = t->exists();
    if (exists)
        oRetCode->init(models::fieldValue(*t, "mc").toInt(), models::fieldValue(*t, "ss").toInt(),
                       models::fieldValue(*t, "pe").toText());
    if (!exists || t->isLock()) {
        m_found = exists;
        return __loadForm();
    }
    MSGSTOP(Value(forms::tr(QStringLiteral("Record already in use"))));
    // Closed while it wakes up the window runs no close callback: the form
    // does its part itself.
    const bool inActivation = m_activating;
    if (auto* w = dynamic_cast<kvx_abstractwin*>(oWindow.data())) w->KvxRelease();
    if (inActivation) __onClose();
    return false;
}

bool oop005::__loadForm() {
    piacon_md* t = table();
    if (m_found && t)
        for (const char* name : kFields)
            if (auto* b = box(name)) b->KvxValue(models::fieldValue(*t, name));
    for (const char* name : {"mc", "ss"})
        if (auto* b = box(name)) b->KvxEnabled(false);
    for (const char* name : {"descr", "dare", "avere"})
        if (auto* b = box(name)) b->KvxEnabled(true);
    if (oWindow)
        if (auto* save = oWindow->findChild<kvx_toolButton*>(QStringLiteral("BTSAVE"))) save->KvxEnabled(true);
    if (auto* f = field("descr")) f->KvxSetFocus();
    return true;
}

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

bool oop005::__Valid_dare() {
    if (box("dare")->KvxValue().toNumber() < platform::Number(0))
        return forms::refuse(field("dare"), QStringLiteral("Insert a valid value"));
    return true;
}

bool oop005::__Valid_avere() {
    if (box("avere")->KvxValue().toNumber() < platform::Number(0))
        return forms::refuse(field("avere"), QStringLiteral("Insert a valid value"));
    return true;
}

bool oop005::__Valid_befSave() { return __Valid_descr() && __Valid_dare() && __Valid_avere(); }

bool oop005::__saveRecord() {
    if (!__Valid_befSave()) return false;
    piacon_md* t = table();
    if (!t) return false;
    bool written = false;
    {
        // A new account is added only while it is still missing, decided
        // under the append lock: another user may have added it since the
        // look-up.
        std::unique_ptr<models::AppendLockGuard> guard;
        bool stillMissing = true;
        if (!m_found) {
            guard = std::make_unique<models::AppendLockGuard>(*t);
            stillMissing = guard->held() && !t->findCode(number("mc"), number("ss")).exists();
            t->blank();
        }
        if (stillMissing) {
            for (const char* name : kFields) models::setField(*t, name, box(name)->KvxValue());
            written = t->write();
        }
    }
    if (!written) {
        MSGSTOP(Value(forms::tr(QStringLiteral("Record not update"))));
        return false;
    }
    m_found = true;
    oRetCode->init(number("mc"), number("ss"), box("pe")->KvxValue().toText());
    if (auto* w = dynamic_cast<kvx_abstractwin*>(oWindow.data())) w->KvxRelease();
    return true;
}

bool oop005::__onClose() {
    if (m_closeHandled) return true;
    m_closeHandled = true;
    if (piacon_md* t = table()) t->dbRunLock();
    if (auto* parentWindow = dynamic_cast<kvx_abstractwin*>(ParentWindow())) parentWindow->KvxActivate();
    return true;
}
