// zbt_TableAlunni: the students grid of the main form. One row per student
// (in the order of alunni_md::getAll) with what the student paid in, what
// was used and the balance, summed from the student's cash movements found
// through the movements' order "bySS"; a negative balance is red. It loads
// and sizes itself at its wake-up; __loadGrid reloads rows and totals.
// Amounts are exact decimals throughout.
#pragma once

#include "widgets/zbttable.h"

#include "platform/number.h"

#include <memory>

class alunni_md;
class movim_md;

class zbt_TableAlunni : public zbt_Table {
    Q_OBJECT
public:
    // INIT: the styled table's construction, the students and movements
    // tables opened on the process catalogue, single selection, sorting on,
    // the six columns. Use ZBTTABLEALUNNI.
    zbt_TableAlunni(kvx::ConstructKey key, QWidget* parent);

    // {paid in, used, balance} over all students, as of the last load.
    platform::Array getTotali() const;
    // (Re)loads every row and the totals; row 1 current. Answers true.
    bool __loadGrid();

protected:
    // __loadGrid, the table widget's own customisation (not zbt_Table's
    // sizing), then the minimum width and height.
    bool __kvxObjCustomization() override;
    // Width of the columns, the vertical header and scroll bar and margins;
    // also made the minimum width. Answers it.
    int __minimumWidth();
    // Header height and margin plus 10 to 24 rows (the row count clamped).
    int __minimumHeight();

    std::shared_ptr<movim_md> oMovim;
    std::shared_ptr<alunni_md> oAlunni;
    platform::Number nVersati = 0;
    platform::Number nUsati = 0;
    platform::Number nInCassa = 0;
};

namespace zbt {
// An amount right-aligned in 8 characters with 2 decimals ("    0.00");
// eight asterisks when it does not fit.
QString amountText(const platform::Number& amount);
// A caption translated in the context "thisapp".
QString trApp(const char* text);
}  // namespace zbt

// The students table named `name`, made in the innermost open object scope
// (a parent argument is ignored); nullptr when the name is taken. Owned by
// its Qt parent.
zbt_TableAlunni* ZBTTABLEALUNNI(const platform::Value& name = platform::Value(),
                                const platform::Value& ignored = platform::Value());
