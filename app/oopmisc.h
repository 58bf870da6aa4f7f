// Small helpers of the shell that forms use: the settings table, window
// sizes and centring, and text filling.
#pragma once

#include "platform/value.h"

#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class kvx_hlist;
class QWidget;

// The process-wide settings dictionary, created once on first use.
std::shared_ptr<kvx_hlist> APP_CONFIG();

namespace appconfig {
// The setting's text; empty when it is missing or no text.
QString text(const QString& key);
}  // namespace appconfig

// The main window's size less a fraction of it (default 0.15; a number not
// greater than 1 is taken as given). An empty size when there is no main
// window.
QSize MAXWINSIZE(const platform::Value& fraction = platform::Value());

// Moves the window to the centre of the default screen's available area.
bool CENTERFORM(QWidget* window);

// The text padded on the right with the fill (repeated as a pattern) to the
// length, or cut to it. A negative length gives "".
QString VOPFILLER(const platform::Value& text = platform::Value(), const platform::Value& length = platform::Value(),
                  const platform::Value& fill = platform::Value());

// ---- the account-code widget

#include "kvx/source/kvx-containers.h"
#include "kvx/source/kvx-controls.h"
#include "kvx/source/kvx-inputnumeric.h"
#include "kvx/source/kvx-inputtext.h"
#include "kvx/source/kvx-label.h"
#include "kvx/source/kvx-layout.h"

#include <QPointer>

class piacon_md;

// Accn_Code: an entry for an account code of the chart: a caption, the
// mastro and conto inputs, a finder button and the read-only description
// of the account typed. Leaving either input checks that the account
// exists ("Insert a valid code" otherwise, the user kept in the input).
// Look-ups take no locks.
class Accn_Code : public kvx_frame {
    Q_OBJECT
public:
    // Use ACCNCODE.
    Accn_Code(kvx::ConstructKey key, QWidget* parent);
    ~Accn_Code() override;

    // Builds the children and the grid; opens the chart. Answers the widget.
    Accn_Code* Init();
    int64_t getMc() const;
    int64_t getSs() const;
    // true disables the finder button, false enables it.
    Accn_Code* disableButton(bool disable = true);
    // Puts both values in and looks the account up, showing its description
    // or none.
    Accn_Code* setCode(int64_t nMc, int64_t nSs);
    // The mastro's check and, when it passes, the conto's.
    bool isValid();

    // The members by their names; nullptr once gone.
    kvx_label* label() const { return m_label; }
    kvx_inputNumeric* mc() const { return m_mc; }
    kvx_inputNumeric* ss() const { return m_ss; }
    kvx_pushButton* button() const { return m_button; }
    kvx_inputText* description() const { return m_description; }
    kvx_gridLayout* oMainLayout() const { return m_layout; }

protected:
    // Seeks the account (each value defaulting to its input's) without a
    // lock; the description shows its `descr`, or "" when it is missing.
    bool __findCode(std::optional<int64_t> nMc = std::nullopt, std::optional<int64_t> nSs = std::nullopt);
    // The mastro's own row (conto 0) exists.
    bool __Valid_mc();
    // The pair of the two inputs exists.
    bool __Valid_ss();

    std::shared_ptr<piacon_md> oModelData;

private:
    QPointer<kvx_label> m_label;
    QPointer<kvx_inputNumeric> m_mc;
    QPointer<kvx_inputNumeric> m_ss;
    QPointer<kvx_pushButton> m_button;
    QPointer<kvx_inputText> m_description;
    QPointer<kvx_gridLayout> m_layout;
};

// Creates the widget named `name` under `parent` (or in the innermost open
// scope) and runs Init; nullptr when the name is taken.
Accn_Code* ACCNCODE(const platform::Value& name = platform::Value(), const kvx::ParentArg& parent = kvx::ParentArg());
