// zbt_TableRaccolte: the open fund collections as a column of styled
// labels, each with an "in" and an "out" link icon. Choosing a link calls
// the caller's callback with "I" or "O" followed by the collection's code;
// without one, an information box says "Callback non definita". It loads
// only when the caller calls __loadGrid.
#pragma once

#include "kvx/source/kvx-tablewidget.h"

#include "platform/number.h"

#include <memory>

class raccolta_md;

class zbt_TableRaccolte : public kvx_tableWidget {
    Q_OBJECT
public:
    // INIT: the table widget's construction, the collections table opened on
    // the process catalogue, the style, the two columns. Use ZBTTABLERACCOLTE.
    zbt_TableRaccolte(kvx::ConstructKey key, QWidget* parent);

    // Always {0, 0, 0}.
    platform::Array getTotali() const;
    // (Re)loads the open collections. Answers true.
    bool __loadGrid();
    // Calls the callback with the link text. Answers true.
    bool __clicked(const QString& link);
    // Stores the caller's callback; anything but a callable changes nothing.
    // Answers true.
    bool setCallback(const platform::Value& callback);

protected:
    std::shared_ptr<raccolta_md> oRaccolta;
    platform::Number nVersati = 0;
    platform::Number nUsati = 0;
    platform::Number nInCassa = 0;
    platform::Value bCallback;
};

namespace zbt {
// The label text of one collection: the trimmed description cut to 15
// characters and "..." when longer than 18, then escaped, and the two links.
QString collectionLabel(const QString& description, long long code);
}  // namespace zbt

// The collections table named `name`, made in the innermost open object
// scope (a parent argument is ignored); nullptr when the name is taken.
// Owned by its Qt parent.
zbt_TableRaccolte* ZBTTABLERACCOLTE(const platform::Value& name = platform::Value(),
                                    const platform::Value& ignored = platform::Value());
