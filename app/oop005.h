// oop005: the modal editor of one account of the chart (table "piacon").
// The user types a mastro and a conto; the form looks the account up and
// locks it, loads it (or starts a new account when the pair is missing),
// lets the user change the description and the two totals, and saves. The
// record stays locked from the look-up until the window closes. Activate
// answers a pdcCargo naming the account found or saved.
#pragma once

#include "models/winmodel.h"

#include <memory>

class piacon_md;
class pdcCargo;
class kvx_abstract007;
class kvx_cwBoxLabeled;

class oop005 : public winmodel {
public:
    // The constructor followed by Init with the parent model.
    static std::shared_ptr<oop005> New(const platform::Value& parentModel);

    QString className() const override { return QStringLiteral("OOP005"); }
    bool isDerivedFrom(const QString& name) const override;

    // winmodel's Init, the chart opened, oRetCode a new pdcCargo, the window.
    oop005* Init(const platform::Value& parentModel) override;
    // Runs the modal window; answers oRetCode when it closes.
    std::shared_ptr<pdcCargo> Activate();
    // An object derived from pdcCargo fills mastro, conto and type; any
    // other argument is ignored.
    oop005* PrepareUi(const platform::Value& cargo = platform::Value());

protected:
    bool __createWin();
    bool __onActivate() override;
    bool __onClose() override;
    bool __loadForm();
    bool __saveRecord();
    bool __tryToManage();
    bool __Valid_mc();
    bool __Valid_ss();
    bool __Valid_descr();
    bool __Valid_dare();
    bool __Valid_avere();
    bool __Valid_befSave();

    std::shared_ptr<pdcCargo> oRetCode;

private:
    piacon_md* table() const;
    kvx_cwBoxLabeled* box(const char* name) const;
    kvx_abstract007* field(const char* name) const;
    int64_t number(const char* name) const;
    bool validTotal(const char* name);

    bool m_found = false;
    bool m_activating = false;
    bool m_closeHandled = false;
};
