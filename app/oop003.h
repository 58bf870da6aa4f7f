// oop003: the modal editor of one counter (table "counters"). The user types
// a code; the form looks the record up and locks it, loads it (or starts a
// new one when the code is missing), lets the user change the description
// and the four bases, and saves. The record stays locked from the look-up
// until the window closes. Activate answers the code found or saved.
#pragma once

#include "models/winmodel.h"

#include <QString>
#include <memory>

class counters_md;
class kvx_abstract007;
class kvx_cwBoxLabeled;

class oop003 : public winmodel {
public:
    // The constructor followed by Init with the parent model.
    static std::shared_ptr<oop003> New(const platform::Value& parentModel);

    QString className() const override { return QStringLiteral("OOP003"); }
    bool isDerivedFrom(const QString& name) const override;

    // winmodel's Init, the counters table opened, the window built.
    oop003* Init(const platform::Value& parentModel) override;
    // Runs the modal window; answers cRetCode when it closes.
    QString Activate();
    // Puts the code into the code field before activation.
    oop003* PrepareUi(const QString& code = QString());

protected:
    bool __createWin();
    bool __onActivate() override;
    bool __onClose() override;
    bool __loadForm();
    bool __saveRecord();
    bool __tryToManage();
    bool __Valid_prgcodice();
    bool __Valid_prgdescri();
    bool __Valid_prgbased3();
    bool __Valid_prgbased4();
    bool __Valid_prgbased6();
    bool __Valid_prgbased8();
    bool __Valid_befSave();

    QString cRetCode;

private:
    counters_md* table() const;
    kvx_cwBoxLabeled* box(const char* name) const;
    kvx_abstract007* field(const char* name) const;
    // The code field's text, trimmed.
    QString code() const;
    bool validBase(const char* name);

    bool m_found = false;        // the record looked up exists (and is locked)
    bool m_activating = false;   // the activate callback is running
    bool m_closeHandled = false;
};
