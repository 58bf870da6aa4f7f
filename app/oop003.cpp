#include "app/oop003.h"

#include "app/formsupport.h"
#include "kvx/source/kvx-layout.h"  // before the box, whose inline members need it
#include "kvx/source/custom/kvx-cwboxlabeled.h"
#include "kvx/source/kvx-abstract007.h"
#include "kvx/source/kvx-abstractwin.h"
#include "kvx/source/kvx-modalwindow.h"
#include "kvx/source/kvx-msgbox.h"
#include "kvx/source/kvx-scope.h"
#include "kvx/source/kvx-toolbutton.h"
#include "kvx/source/kvx-widget.h"
#include "models/counters.h"
#include "models/table-class.h"
#include "q7ndbf/source/q7n-dbcatalog.h"
#include "q7ndbf/source/q7n-dbfield.h"

#include <QLineEdit>
#include <QRect>

using platform::Value;

namespace {
const char* const kBases[] = {"prgbased3", "prgbased4", "prgbased6", "prgbased8"};
}

std::shared_ptr<oop003> oop003::New(const Value& parentModel) {
    auto form = std::make_shared<oop003>();
    form->Init(parentModel);
    return form;
}

bool oop003::isDerivedFrom(const QString& name) const {
    return name.compare(className(), Qt::CaseInsensitive) == 0 || winmodel::isDerivedFrom(name);
}

oop003* oop003::Init(const Value& parentModel) {
    winmodel::Init(parentModel);
    auto counters = COUNTERSMD(Q7NDBS());
    counters->open();
    oModelData = Value::object(counters);
    __createWin();
    return this;
}

QString oop003::Activate() {
    winmodel::Activate();
    return cRetCode;
}

oop003* oop003::PrepareUi(const QString& code) {
    if (auto* b = box("prgcodice")) b->KvxValue(Value(code));
    return this;
}

counters_md* oop003::table() const { return oModelData.objectAs<counters_md>(); }

kvx_cwBoxLabeled* oop003::box(const char* name) const {
    return oCentral ? oCentral->findChild<kvx_cwBoxLabeled*>(QString::fromLatin1(name).toUpper()) : nullptr;
}

kvx_abstract007* oop003::field(const char* name) const { return forms::editorOf(box(name)); }

bool oop003::__createWin() {
    // The window's callbacks reach the form through a watching value: the
    // form may be gone before its window.
    const Value self = Value::object(this);
    auto step = [self](bool (oop003::*member)()) {
        return forms::callback([self, member] {
            auto* form = self.objectAs<oop003>();
            return form ? (form->*member)() : true;
        });
    };
    kvx_modalWindow* window = forms::makeWindow(ParentWindow(), className());
    if (!window) return false;
    oWindow = window;
    window->KvxOnActivate(step(&oop003::__onActivate));
    window->KvxOnClose(step(&oop003::__onClose));
    forms::makeToolBar(window, [self] {
        if (auto* form = self.objectAs<oop003>()) form->__saveRecord();
    });

    {
        kvx::ObjectScope scope(window);
        oCentral = KVXWIDGET();
    }
    auto* central = dynamic_cast<kvx_qobj*>(oCentral.data());
    if (!central) return false;
    central->KvxSetCentralWidgetOf(window);

    counters_md* t = table();
    auto mask = [t](const char* name) {
        q7n_dbfield* f = t ? t->member(QString::fromLatin1(name)).objectAs<q7n_dbfield>() : nullptr;
        return f ? f->inputMask() : QString();
    };
    struct Row {
        int kind;
        const char* name;
        int y, width;
        const char* caption;
        bool (oop003::*valid)();
    };
    const Row rows[] = {{2, "prgcodice", 10, 100, "Codice", &oop003::__Valid_prgcodice},
                        {2, "prgdescri", 55, 200, "Descrizione", &oop003::__Valid_prgdescri},
                        {3, "prgbased3", 100, 80, "Base 3", &oop003::__Valid_prgbased3},
                        {3, "prgbased4", 145, 80, "Base 4", &oop003::__Valid_prgbased4},
                        {3, "prgbased6", 190, 80, "Base 6", &oop003::__Valid_prgbased6},
                        {3, "prgbased8", 235, 80, "Base 8", &oop003::__Valid_prgbased8}};
    for (const Row& r : rows) {
        kvx_cwBoxLabeled* b = forms::makeBox(r.kind, r.name, oCentral, QRect(10, r.y, r.width, 40), QString::fromLatin1(r.caption));
        kvx_abstract007* edit = forms::editorOf(b);
        if (!edit) continue;
        if (qstrcmp(r.name, "prgdescri") == 0) {
            q7n_dbfield* f = t ? t->member(QStringLiteral("prgdescri")).objectAs<q7n_dbfield>() : nullptr;
            if (f) edit->lineEdit()->setMaxLength(f->length());
        } else {
            edit->KvxInputMask(mask(r.name));
        }
        edit->KvxValid(step(r.valid));
        if (qstrcmp(r.name, "prgcodice") == 0)
            edit->KvxOnTabPressed(step(&oop003::__tryToManage));
        else
            b->KvxEnabled(false);
    }
    forms::fitCentral(oCentral);
    return true;
}

bool oop003::__onActivate() {
    const QString code = box("prgcodice") ? box("prgcodice")->KvxValue().toText().trimmed() : QString();
    if (code.isEmpty()) return true;
    m_activating = true;
    __tryToManage();
    m_activating = false;
    return true;
}

bool oop003::__tryToManage() {
    if (!__Valid_prgcodice()) return false;
    counters_md* t = table();
    if (!t) return false;
    t->findCode(box("prgcodice")->KvxValue().toText().trimmed(), true);
    const bool exists = t->exists();
    if (exists) cRetCode = models::fieldValue(*t, "prgcodice").toText().trimmed();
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

bool oop003::__loadForm() {
    counters_md* t = table();
    if (m_found && t) {
        for (const char* name : {"prgcodice", "prgdescri", "prgbased3", "prgbased4", "prgbased6", "prgbased8"})
            if (auto* b = box(name)) b->KvxValue(models::fieldValue(*t, name));
    }
    if (auto* b = box("prgcodice")) b->KvxEnabled(false);
    for (const char* name : {"prgdescri", "prgbased3", "prgbased4", "prgbased6", "prgbased8"})
        if (auto* b = box(name)) b->KvxEnabled(true);
    if (oWindow)
        if (auto* save = oWindow->findChild<kvx_toolButton*>(QStringLiteral("BTSAVE"))) save->KvxEnabled(true);
    if (auto* f = field("prgdescri")) f->KvxSetFocus();
    return true;
}

bool oop003::__Valid_prgcodice() {
    if (box("prgcodice")->KvxValue().toText().trimmed().isEmpty())
        return forms::refuse(field("prgcodice"), QStringLiteral("Insert a valid code"));
    return true;
}

bool oop003::__Valid_prgdescri() {
    if (box("prgdescri")->KvxValue().toText().trimmed().isEmpty())
        return forms::refuse(field("prgdescri"), QStringLiteral("Insert a valid description"));
    return true;
}

bool oop003::validBase(const char* name) {
    if (box(name)->KvxValue().toNumber() < platform::Number(0))
        return forms::refuse(field(name), QStringLiteral("Insert a valid value"));
    return true;
}

bool oop003::__Valid_prgbased3() { return validBase("prgbased3"); }
bool oop003::__Valid_prgbased4() { return validBase("prgbased4"); }
bool oop003::__Valid_prgbased6() { return validBase("prgbased6"); }
bool oop003::__Valid_prgbased8() { return validBase("prgbased8"); }

bool oop003::__Valid_befSave() {
    return __Valid_prgdescri() && __Valid_prgbased3() && __Valid_prgbased4() && __Valid_prgbased6() &&
           __Valid_prgbased8();
}

bool oop003::__saveRecord() {
    if (!__Valid_befSave()) return false;
    counters_md* t = table();
    if (!t) return false;
    const QString code = box("prgcodice")->KvxValue().toText().trimmed();
    bool written = false;
    {
        // A new code is added only while it is still missing, decided under
        // the append lock: another user may have added it since the look-up.
        std::unique_ptr<models::AppendLockGuard> guard;
        bool stillMissing = true;
        if (!m_found) {
            guard = std::make_unique<models::AppendLockGuard>(*t);
            stillMissing = guard->held() && !t->findCode(code).exists();
            t->blank();
        }
        if (stillMissing) {
            for (const char* name : {"prgcodice", "prgdescri", "prgbased3", "prgbased4", "prgbased6", "prgbased8"})
                models::setField(*t, name, box(name)->KvxValue());
            written = t->write();
        }
    }
    if (!written) {
        MSGSTOP(Value(forms::tr(QStringLiteral("Record not update"))));
        return false;
    }
    m_found = true;
    cRetCode = code;
    if (auto* w = dynamic_cast<kvx_abstractwin*>(oWindow.data())) w->KvxRelease();
    return true;
}

bool oop003::__onClose() {
    if (m_closeHandled) return true;
    m_closeHandled = true;
    if (counters_md* t = table()) t->dbRunLock();
    if (auto* parentWindow = dynamic_cast<kvx_abstractwin*>(ParentWindow())) parentWindow->KvxActivate();
    return true;
}
