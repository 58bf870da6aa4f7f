/*
 * Shell helpers and the account-code widget. APP_CONFIG holds one shared settings list, which
 * appconfig::text and the widget's finder button read. MAXWINSIZE and CENTERFORM size and place
 * windows from the main window and the primary screen, and VOPFILLER pads or cuts text.
 * Accn_Code::Init opens its own chart model, builds the children and ties each input's leave check
 * to a look-up that fills the read-only description. Each check or setCode therefore moves that
 * model to the account typed.
 */
#include "app/oopmisc.h"

#include "kvx/source/kvx-controls.h"
#include "kvx/source/kvx-hlist.h"
#include "kvx/source/kvx-inputnumeric.h"
#include "kvx/source/kvx-inputtext.h"
#include "kvx/source/kvx-label.h"
#include "kvx/source/kvx-layout.h"
#include "kvx/source/kvx-main.h"
#include "kvx/source/kvx-msgbox.h"
#include "models/piacon.h"
#include "models/table-class.h"
#include "q7ndbf/source/q7n-dbcatalog.h"
#include "q7ndbf/source/q7n-dbfield.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <mutex>

using platform::Value;

// std::call_once builds the list exactly once, even when the first calls come from several
// threads; every later call answers the same shared pointer.
std::shared_ptr<kvx_hlist> APP_CONFIG() {
    static std::once_flag once;
    static std::shared_ptr<kvx_hlist> table;
    std::call_once(once, [] { table = KVXHLIST(); });
    return table;
}

// Example: a main window of 1000 by 800 with the default fraction gives cuts of 150 and 120, so
// the answer is 850 by 680.
QSize MAXWINSIZE(const platform::Value& fraction) {
    platform::Number f = platform::Decimal::fromParts(15, 2);
    if (fraction.isNumber() && fraction.toNumber().compare(platform::Number(1)) <= 0) f = fraction.toNumber();
    const QWidget* main = KVX_FRAMEWORK() ? KVX_FRAMEWORK()->GetMainWindow() : nullptr;
    if (!main) return QSize();
    const int w = main->width(), h = main->height();
    // Integer part of (size x fraction), computed exactly.
    const auto cut = [&f](int size) { return (platform::Number(size) * f).toInt64(); };
    return QSize(static_cast<int>(w - cut(w)), static_cast<int>(h - cut(h)));
}

bool CENTERFORM(QWidget* window) {
    if (!window) return true;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return true;
    const QRect avail = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    // Only the area's size enters the position: an available area of 1920 by 1040 and a frame of
    // 800 by 600 move the window to 560, 220. Every path answers true.
    window->move((avail.width() - frame.width()) / 2, (avail.height() - frame.height()) / 2);
    return true;
}

QString VOPFILLER(const platform::Value& text, const platform::Value& length, const platform::Value& fill) {
    const QString t = text.toText();
    // A length past any sensible text is cut, so a wild number cannot exhaust memory.
    constexpr int64_t kMaxLength = 64 << 20;
    // Without a number the length is the text's own, so the text comes back unchanged.
    const int64_t n = std::min(length.isNumber() ? length.toInt() : t.size(), kMaxLength);
    if (n <= 0) return QString();
    const QString pattern = fill.isText() ? fill.toText() : QStringLiteral(" ");
    if (n <= t.size()) return t.left(static_cast<int>(n));
    // An empty fill could never lengthen the text, so the shorter text is answered as it is.
    if (pattern.isEmpty()) return t;
    QString out = t;
    out.reserve(static_cast<int>(n));
    // The fill repeated from its first character, as the text's continuation.
    while (out.size() < n) out += pattern.left(static_cast<int>(n - out.size()));
    return out;
}

// ---- Accn_Code

Accn_Code::Accn_Code(kvx::ConstructKey key, QWidget* parent) : kvx_frame(key, parent) {}

Accn_Code::~Accn_Code() = default;

Accn_Code* Accn_Code::Init() {
    oModelData = PIACONMD(Q7NDBS());
    oModelData->open();
    m_label = KVXLABEL(Value(), kvx::ParentArg(this));
    m_mc = KVXINPUTNUMERIC(Value(), kvx::ParentArg(this));
    m_ss = KVXINPUTNUMERIC(Value(), kvx::ParentArg(this));
    m_button = KVXBUTTON(Value(), kvx::ParentArg(this));
    m_description = KVXINPUTTEXT(Value(), kvx::ParentArg(this));
    m_layout = KVXGRIDLAYOUT(Value(), kvx::ParentArg(this));
    // When any child could not be made, the widget is answered without caption, checks or layout.
    if (!m_label || !m_mc || !m_ss || !m_button || !m_description || !m_layout) return this;

    m_label->KvxCaption(QStringLiteral("Codice conto"));
    const Value self = Value::object(this);
    // The checks hold the widget as a platform value and fetch it again on each call; once it is
    // gone the check passes, so it cannot hold the user in the input.
    auto check = [self](bool (Accn_Code::*member)()) {
        return Value::block([self, member](const platform::Array&) {
            auto* widget = self.objectAs<Accn_Code>();
            return Value(widget ? (widget->*member)() : true);
        });
    };
    for (auto [input, name] : {std::pair{m_mc.data(), "mc"}, std::pair{m_ss.data(), "ss"}}) {
        const auto* def = oModelData->member(QString::fromLatin1(name)).objectAs<q7n_dbfield>();
        if (def) input->KvxInputMask(def->inputMask());
    }
    m_mc->KvxValid(check(&Accn_Code::__Valid_mc));
    m_ss->KvxValid(check(&Accn_Code::__Valid_ss));
    // NoFocus keeps the button from taking keyboard focus, by tab or by click.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->KvxSetIcon(APP_CONFIG()->value(QStringLiteral("btFinder_Icon")));
    m_button->setToolTip(APP_CONFIG()->value(QStringLiteral("btFinder_Tooltip")).toText());
    m_description->KvxEnabled(false);

    m_layout->setSpacing(1);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->KvxSetLayoutOf(this);
    m_layout->addWidget(m_label, 0, 0, 1, -1);
    m_layout->addWidget(m_mc, 1, 0, 1, 1);
    m_layout->addWidget(m_ss, 1, 1, 1, 1);
    m_layout->addWidget(m_button, 1, 2, 1, 1);
    m_layout->addWidget(m_description, 1, 3, 1, 1);
    for (auto [column, stretch] : {std::pair{0, 2}, std::pair{1, 2}, std::pair{2, 1}, std::pair{3, 8}})
        m_layout->setColumnStretch(column, stretch);
    setFocusProxy(m_mc);
    setFrameStyle(0);
    return this;
}

int64_t Accn_Code::getMc() const { return m_mc ? m_mc->KvxValue().toInt() : 0; }

int64_t Accn_Code::getSs() const { return m_ss ? m_ss->KvxValue().toInt() : 0; }

Accn_Code* Accn_Code::disableButton(bool disable) {
    if (m_button) m_button->KvxEnabled(!disable);
    return this;
}

Accn_Code* Accn_Code::setCode(int64_t nMc, int64_t nSs) {
    if (m_mc) m_mc->KvxValue(Value(static_cast<long long>(nMc)));
    if (m_ss) m_ss->KvxValue(Value(static_cast<long long>(nSs)));
    // The look-up reads both inputs back, so the description matches the values just put in.
    __findCode();
    return this;
}

// && stops at a failed mastro, so the user sees one message and is put back in the mastro input.
bool Accn_Code::isValid() { return __Valid_mc() && __Valid_ss(); }

bool Accn_Code::__findCode(std::optional<int64_t> nMc, std::optional<int64_t> nSs) {
    if (!oModelData) return false;
    oModelData->findCode(nMc.value_or(getMc()), nSs.value_or(getSs()), false);
    const bool found = oModelData->exists();
    if (m_description)
        // Blanks run together: a student's account holds surname and name
        // at their fields' widths.
        m_description->KvxValue(
            Value(found ? models::fieldValue(*oModelData, "descr").toText().simplified() : QString()));
    return found;
}

namespace {
bool refuseCode(kvx_inputNumeric* input) {
    // The guarded pointer turns null if the input is destroyed while the message is shown; then no
    // focus is set.
    QPointer<kvx_inputNumeric> guard(input);
    kvx_main* fw = KVX_FRAMEWORK();
    const QString text = QStringLiteral("Insert a valid code");
    MSGSTOP(Value(fw ? fw->Tran(QStringLiteral("thisapp"), text) : text));
    if (guard) guard->KvxSetFocus();
    return false;
}
}  // namespace

bool Accn_Code::__Valid_mc() {
    // The mastro is checked against its own row: typing 12 looks up 12 with conto 0, whatever the
    // conto input holds, and shows that row's description.
    if (__findCode(getMc(), 0)) return true;
    return refuseCode(m_mc);
}

bool Accn_Code::__Valid_ss() {
    // The pair as typed, for example 12 and 5, must exist; its description replaces the mastro's.
    if (__findCode()) return true;
    return refuseCode(m_ss);
}

Accn_Code* ACCNCODE(const Value& name, const kvx::ParentArg& parent) {
    Accn_Code* widget = kvx::construct<Accn_Code>(name, parent);
    return widget ? widget->Init() : nullptr;
}

QString appconfig::text(const QString& key) {
    const platform::Value v = APP_CONFIG()->hget(key);
    return v.isText() ? v.toText() : QString();
}
