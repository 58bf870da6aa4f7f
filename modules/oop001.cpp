// The main form: the class fund as its representative uses it. A framework
// main window titled with its data folder, with a menu bar (every action under an "&"
// accelerator), an icon tool bar, the students grid, the open collections,
// the totals and the account code that the account actions work on. Each
// action is a modal window of labelled boxes, checked before the
// bookkeeping operation is called; a non-zero result code is shown in a stop
// box naming the action, and the grids and totals are reloaded afterwards.
// Activation runs the application's loop and returns when the window closes.
#include "app/formsupport.h"
#include "app/oop003.h"
#include "app/oop005.h"
#include "app/oopmisc.h"
#include "app/zmo-api.h"
#include "kvx/source/custom/kvx-cwboxlabeled.h"
#include "kvx/source/kvx-abstract007.h"
#include "kvx/source/kvx-controls.h"
#include "kvx/source/kvx-hlist.h"
#include "kvx/source/kvx-inputnumeric.h"
#include "kvx/source/kvx-mainwindow.h"
#include "kvx/source/kvx-menu.h"
#include "kvx/source/kvx-msgbox.h"
#include "kvx/source/kvx-scope.h"
#include "kvx/source/kvx-toolbar.h"
#include "kvx/source/kvx-toolbutton.h"
#include "kvx/source/kvx-validator.h"
#include "models/alunni.h"
#include "models/table-class.h"
#include "models/piacon.h"
#include "models/raccolta.h"
#include "models/winmodel.h"
#include "platform/codepage.h"
#include "q7ndbf/source/q7n-dbcatalog.h"
#include "widgets/zbtHtmlLabel.h"
#include "widgets/zbtmodalwindow.h"
#include "widgets/zbttablealunni.h"
#include "widgets/zbttableraccolte.h"
#include "widgets/zbttoolbar.h"
#include "zbtlib/zbtops.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSize>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <vector>

using platform::Value;

namespace {

// Reads one key of the application settings; a missing or non-text value gives an empty string, so
// a missing "DataDir" gives an empty title.
QString setting(const char* key) {
    const Value v = APP_CONFIG()->hget(QString::fromLatin1(key));
    return v.isText() ? v.toText() : QString();
}

// Escape leaves the window without saving.
void leaveOnEscape(QWidget* window) {
    // The action is a child of the window and is deleted with it; the window-wide context lets
    // Escape work from any widget inside, and the QPointer keeps a window already deleted from
    // being closed.
    if (!window) return;
    auto* leave = new QAction(window);
    leave->setShortcut(QKeySequence(Qt::Key_Escape));
    leave->setShortcutContext(Qt::WindowShortcut);
    window->addAction(leave);
    QPointer<QWidget> target(window);
    QObject::connect(leave, &QAction::triggered, [target] {
        if (target) target->close();
    });
}

// Escape on the open list of a combo closes the list and is taken there:
// Qt hides the list at the shortcut check without taking the key, which
// then reached the window's Escape and left the window.
class CloseListOnEscape : public QObject {
public:
    // The filter is a child of the combo and dies with it; it watches the popup view, which has
    // focus while the list is open.
    explicit CloseListOnEscape(QComboBox* combo) : QObject(combo), m_combo(combo) {
        if (combo->view()) combo->view()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        // ShortcutOverride comes before Qt resolves shortcuts; accepting it keeps the window's
        // Escape action from firing for this key.
        if (event->type() != QEvent::ShortcutOverride || !m_combo) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Only Escape on an open list is taken; Escape on a closed combo still reaches the window
        // and leaves it.
        if (!key->matches(QKeySequence::Cancel) || !m_combo->view()->isVisible()) return false;
        key->accept();
        m_combo->hidePopup();
        return true;
    }

private:
    QPointer<QComboBox> m_combo;
};

// The stop box of an action that answered a result code.
void reportCode(const QString& action, int code) {
    // The text reads "action: codice N", with only "codice" translated; e.g. a transfer answering
    // 3 shows "Giroconto: codice 3" under the caption "Giroconto".
    MSGSTOP(Value(QStringLiteral("%1: %2 %3").arg(action, forms::tr(QStringLiteral("codice")), QString::number(code))),
            Value(action));
}

// Why no student can be chosen: none yet, or a data folder gone (said in
// its own box once this session, then the lists come up empty).
QString noStudentText() {
    auto table = ALUNNIMD(Q7NDBS());
    const QString fault = models::folderFaultText(*table);
    // A new alunni table object is asked for its folder fault; an empty answer falls back to the
    // plain "No student".
    return fault.isEmpty() ? QStringLiteral("No student") : fault;
}

// One student as the boxes offer them.
struct Student {
    int code = 0;
    QString name;  // surname and first name
};

// Each row from getAll gives its code from element 0 and its name from element 3; rows that are
// not lists or hold fewer than four elements are skipped, and a table that does not open gives an
// empty list.
std::vector<Student> students() {
    std::vector<Student> out;
    auto table = ALUNNIMD(Q7NDBS());
    if (!table->open()) return out;
    for (const Value& row : table->getAll()) {
        const platform::Array* r = row.listPtr();
        if (!r || r->size() < 4) continue;
        out.push_back({static_cast<int>(r->at(0).toInt()), r->at(3).toText()});
    }
    return out;
}

// 0 no such collection, 1 open, 2 closed.
int collectionState(int code) {
    auto table = RACCOLTAMD(Q7NDBS());
    // A table that does not open and a code not found both give 0.
    if (!table->open() || !table->findCode(code).found()) return 0;
    // The stored flag is trimmed first, so "S" padded with blanks still counts as closed; any
    // other value counts as open.
    return table->fieldGet(QStringLiteral("chiusa")).toText().trimmed() == QLatin1String("S") ? 2 : 1;
}

bool accountExists(int mc, int ss) {
    // A new chart table object is opened on each call; when open fails the search is not made.
    auto chart = PIACONMD(Q7NDBS());
    return chart->open() && chart->findCode(mc, ss).found();
}

// An account's description, its blanks run together (a student's holds
// surname and name at their fields' widths); empty when there is none.
QString accountDescription(int mc, int ss) {
    auto chart = PIACONMD(Q7NDBS());
    if (!chart->open() || !chart->findCode(mc, ss).found()) return QString();
    // simplified() trims and collapses runs of blanks; "Rossi      Mario   " becomes "Rossi
    // Mario".
    return chart->fieldGet(QStringLiteral("descr")).toText().simplified();
}

// An account as the forms show it: "mc.ss" and its description.
QString accountLabel(int mc, int ss) {
    const QString descr = accountDescription(mc, ss);
    const QString code = QStringLiteral("%1.%2").arg(mc).arg(ss);
    // mc 303 and ss 2 with no such account give "303.2"; with a description the code, one space
    // and the description follow each other.
    return descr.isEmpty() ? code : code + QLatin1Char(' ') + descr;
}

// One open collection as the boxes offer them.
struct Collection {
    int code = 0;
    QString descr;
};

// Walks raccolta from dbGoTop in its current order, skipping deleted records and those whose
// trimmed "chiusa" is "S"; descriptions lose their field padding.
std::vector<Collection> openCollections() {
    std::vector<Collection> out;
    auto table = RACCOLTAMD(Q7NDBS());
    if (!table->open()) return out;
    for (table->dbGoTop(); !table->eof(); table->dbSkip(1)) {
        if (table->deleted() || table->fieldGet(QStringLiteral("chiusa")).toText().trimmed() == QLatin1String("S"))
            continue;
        out.push_back({static_cast<int>(table->fieldGet(QStringLiteral("ra_id")).toInt()),
                       table->fieldGet(QStringLiteral("ra_descr")).toText().trimmed()});
    }
    return out;
}

// An action's window: labelled boxes one under the other, then "Salva" and
// "Abbandona" (Alt+S, Escape). The save step checks the boxes and reads
// them; the window closes only when it passes.
class ActionWindow {
public:
    ActionWindow(QWidget* parent, const QString& caption) {
        // When the modal window cannot be made the other members stay null and run() answers
        // false; Escape closes the window without calling the save step.
        m_window = ZBTMODALWINDOW(Value(), kvx::ParentArg(parent));
        if (!m_window) return;
        m_window->KvxCaption(caption);
        m_central = new QWidget(m_window);
        m_layout = new QVBoxLayout(m_central);
        m_window->setCentralWidget(m_central);
        leaveOnEscape(m_window);
    }

    kvx_cwBoxLabeled* text(const char* name, const QString& caption, int width, const QString& value = QString()) {
        // The validator refuses typed characters outside the code page; the width is kept for
        // textsFit, which checks pasted text at save time.
        kvx_cwBoxLabeled* box = add(KVXCWINPUTTEXT(Value(QString::fromLatin1(name)), kvx::ParentArg(m_central)), caption);
        if (!box) return nullptr;
        forms::editorOf(box)->KvxValidator(forms::codePageValidator());
        box->KvxValue(Value(value));
        m_texts.emplace_back(box, width);
        return box;
    }
    kvx_cwBoxLabeled* number(const char* name, const QString& caption, const QString& mask, const Value& value) {
        // The mask comes from the caller (kCodeMask or kAmountMask); number boxes take no width
        // check.
        kvx_cwBoxLabeled* box = add(KVXCWINPUTNUMERIC(Value(QString::fromLatin1(name)), kvx::ParentArg(m_central)), caption);
        if (!box) return nullptr;
        forms::editorOf(box)->KvxInputMask(mask);
        box->KvxValue(value);
        return box;
    }
    // Returns the combo itself, not its labelled box, so callers read currentIndex or currentText;
    // current picks the entry shown first.
    QComboBox* choice(const char* name, const QString& caption, const QStringList& items, int current = 0) {
        kvx_cwBoxLabeled* box = add(KVXCWCOMBOBOX(Value(QString::fromLatin1(name)), kvx::ParentArg(m_central)), caption);
        auto* combo = box ? box->editAs<QComboBox>() : nullptr;
        if (!combo) return nullptr;
        combo->addItems(items);
        combo->setCurrentIndex(current);
        // The filter is parented to the combo, so it needs no separate owner.
        new CloseListOnEscape(combo);
        return combo;
    }
    void note(const QString& text) {
        if (!m_layout) return;
        auto* label = ZBTHTMLLABEL(Value(), kvx::ParentArg(m_central));
        if (!label) return;
        label->setText(text);
        m_layout->addWidget(label);
    }
    // One line of plain text, never wrapped (the window widens to hold it).
    QLabel* line(const QString& text) {
        if (!m_layout) return nullptr;
        auto* label = new QLabel(text, m_central);
        label->setTextFormat(Qt::PlainText);
        m_layout->addWidget(label);
        return label;
    }
    // A line under the boxes (an account's mastro and conto) naming what
    // they hold, kept up to date while they are typed in.
    void describe(std::initializer_list<kvx_cwBoxLabeled*> boxes, const std::function<QString()>& text) {
        // The label sits under the boxes added so far; it is refreshed on each textChanged of
        // their line edits and once at once, so a cash box preset to 101 shows its label before
        // anything is typed.
        QLabel* label = line(QString());
        if (!label) return;
        QPointer<QLabel> target(label);
        const auto update = [target, text] {
            if (target) target->setText(text());
        };
        for (kvx_cwBoxLabeled* box : boxes) {
            kvx_abstract007* edit = forms::editorOf(box);
            // A box with no line edit is not watched, and its label changes only when another
            // watched box changes.
            if (QLineEdit* line = edit ? edit->lineEdit() : nullptr)
                QObject::connect(line, &QLineEdit::textChanged, label, update);
        }
        update();
    }

    // Shows the window; answers true when `save` passed and closed it.
    bool run(const std::function<bool()>& save) {
        if (!m_window) return false;
        // The buttons are added last, so they come under every box, note and line.
        auto* buttons = new QHBoxLayout;
        auto* ok = new QPushButton(forms::tr(QStringLiteral("&Salva")), m_central);
        auto* cancel = new QPushButton(forms::tr(QStringLiteral("&Abbandona")), m_central);
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        m_layout->addLayout(buttons);
        bool saved = false;
        QPointer<zbt_ModalWindow> window(m_window);
        // saved lives on this call's stack and is read only after KvxActivate returns; the handler
        // sets it only when textsFit and the caller's save both pass, and ignores a click after
        // that.
        QObject::connect(ok, &QPushButton::clicked, [this, &saved, window, save] {
            // textsFit runs before save, so the caller's checks see text that fits its width; a
            // refusal leaves the window open for another try.
            if (!window || saved || !textsFit() || !save()) return;
            saved = true;
            if (window) window->KvxRelease();
        });
        QObject::connect(cancel, &QPushButton::clicked, [window] {
            if (window) window->KvxRelease();
        });
        // m_boxes keeps the order of creation, so focus goes to the first box of the window.
        if (!m_boxes.empty()) m_boxes.front()->setFocus();
        m_window->KvxActivate();
        return saved;
    }

    // Trimmed, so a box holding only blanks reads as empty and fails the "isEmpty" checks.
    static QString textOf(kvx_cwBoxLabeled* box) { return box ? box->KvxValue().toText().trimmed() : QString(); }
    static platform::Number numberOf(kvx_cwBoxLabeled* box) {
        const Value v = box ? box->KvxValue() : Value();
        // An empty or non-numeric box reads as 0, which the callers' "<= 0" and "0 <" checks then
        // refuse.
        return v.isNumber() ? v.toNumber() : platform::Number(0);
    }
    // The value is truncated toward zero to 64 bits, then narrowed to int; 12.7 gives 12.
    static int intOf(kvx_cwBoxLabeled* box) { return static_cast<int>(numberOf(box).toInt64()); }
    // The stop box, the focus back on the box; false for the save step.
    static bool refuse(kvx_cwBoxLabeled* box, const QString& message) {
        return forms::refuse(forms::editorOf(box), message);
    }

private:
    // Each text within its field's width and held by the code page (typed
    // text is refused as it comes, pasted text here).
    bool textsFit() {
        // The loop stops at the first failing box, so only one stop box shows; the width counts
        // QChars of the trimmed text, so 31 characters in a width of 30 are refused.
        for (const auto& [box, width] : m_texts) {
            if (!box) continue;
            const QString t = textOf(box);
            if (t.size() > width) return refuse(box, QStringLiteral("The text is too long"));
            if (!platform::codepage::canEncode(t)) return refuse(box, QStringLiteral("The text holds characters that cannot be stored"));
        }
        return true;
    }

    // Appending to both the layout and m_boxes fixes the vertical order and which box takes the
    // first focus.
    kvx_cwBoxLabeled* add(kvx_cwBoxLabeled* box, const QString& caption) {
        if (!box) return nullptr;
        box->KvxCaption(forms::tr(caption));
        m_layout->addWidget(box);
        m_boxes.push_back(box);
        return box;
    }

    // Every widget is owned by Qt's parent tree; the QPointers only watch them and become null
    // when they are deleted.
    QPointer<zbt_ModalWindow> m_window;
    QPointer<QWidget> m_central;
    QPointer<QVBoxLayout> m_layout;
    std::vector<QPointer<kvx_cwBoxLabeled>> m_boxes;
    std::vector<std::pair<QPointer<kvx_cwBoxLabeled>, int>> m_texts;
};

// The masks given to the amount boxes and to the account-code boxes.
const QString kAmountMask = QStringLiteral("99999.99");
const QString kCodeMask = QStringLiteral("9999");

// The window model of the main form: its window is the main window, the
// parent model of the editor forms.
class MainModel : public winmodel {
public:
    QString className() const override { return QStringLiteral("OOP001MODEL"); }
    // Fills the protected fields of winmodel, so forms given this model as parent find the main
    // window through ParentWindow.
    void setWindow(QWidget* window, QWidget* central) {
        oWindow = window;
        oCentral = central;
    }
};

class MainForm : public fondo::MainForm {
public:
    QString className() const override { return QStringLiteral("OOP001"); }

    int Activate() override {
        // On failure to make the main window, 1 is returned and nothing else is built.
        m_window = KVXMAINWINDOW(Value(QStringLiteral("OOP001")));
        if (!m_window) return 1;
        // The data folder in use, so two copies on two folders are told
        // apart; Qt adds the application's name after it.
        m_window->setWindowTitle(setting("DataDir"));
        // The central widgets come before the menus and tool bar, whose actions use them, and the
        // model is made after m_central exists.
        buildCentral();
        buildMenus();
        buildToolBar();
        m_model = std::make_shared<MainModel>();
        m_model->setWindow(m_window, m_central);
        // reload runs before the grid takes focus, so focus lands on filled rows.
        reload();
        if (m_students) m_students->setFocus();
        fitToScreen();
        // Again once shown: the window manager's frame is known then, and
        // the students grid has taken its size at its wake-up.
        fitOnceAwake();
        return m_window->KvxActivate();
    }

private:
    // fitToScreen once the students grid is awake (it takes its size then),
    // looked at every 20 ms however slow the start; the timer goes with the
    // window.
    void fitOnceAwake() {
        QTimer::singleShot(20, m_window, [this] {
            if (m_students && !m_students->KvxIsWakeUp())
                fitOnceAwake();
            else
                fitToScreen();
        });
    }

    // The size it would like, within the screen's free area less the
    // window's frame, never below what its contents need; centred.
    void fitToScreen() {
        if (!m_window) return;
        // Before the window is shown it may have no screen, so the primary screen stands in; with
        // neither, no size is set.
        const QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        // Before the window manager frames the window this difference is usually zero; e.g. a
        // 16x39 frame on a 1920x1040 free area leaves room of 1904x1001.
        const QSize frame = m_window->frameGeometry().size() - m_window->geometry().size();
        const QSize room = screen->availableGeometry().size() - frame;
        // The layouts first: the window's minimum size is theirs only once
        // they have run since the grid last changed its own.
        const auto relayout = [this] {
            // Both the central widget's layout and the window's own are activated, inner first.
            for (QWidget* w : {m_central.data(), static_cast<QWidget*>(m_window.data())})
                if (w && w->layout()) w->layout()->activate();
        };
        relayout();
        // The students grid asks for up to 24 rows; on a small screen it
        // gives up those that do not fit (it scrolls).
        const int excess = m_window->minimumSizeHint().height() - room.height();
        if (excess > 0 && m_students) {
            m_students->setMinimumHeight(std::max(m_students->minimumHeight() - excess, 0));
            relayout();
        }
        // 1000x720 is clipped to the room, then raised to the minimum size; room 800x600 with a
        // minimum of 700x650 gives 800x650.
        m_window->resize(QSize(1000, 720).boundedTo(room).expandedTo(m_window->minimumSizeHint()));
        CENTERFORM(m_window);
    }

    // ---- the window

    void buildCentral() {
        // The students grid fills the left with stretch 1; on its right a column holds the
        // collections grid (stretch 1) and the totals; the account code runs along the bottom.
        m_central = new QWidget(m_window);
        auto* outer = new QVBoxLayout(m_central);
        auto* top = new QHBoxLayout;
        auto* side = new QVBoxLayout;
        {
            kvx::ObjectScope scope(m_central);
            m_students = ZBTTABLEALUNNI(Value(QStringLiteral("ALUNNI")));
            m_collections = ZBTTABLERACCOLTE(Value(QStringLiteral("RACCOLTE")));
        }
        m_totals = ZBTHTMLLABEL(Value(QStringLiteral("TOTALI")), kvx::ParentArg(m_central));
        m_account = ACCNCODE(Value(QStringLiteral("CONTO")), kvx::ParentArg(m_central));
        if (m_students) top->addWidget(m_students, 1);
        if (m_collections) {
            side->addWidget(m_collections, 1);
            // The collections grid passes the clicked link as its last argument; an empty argument
            // list gives an empty link, which onLink ignores.
            m_collections->setCallback(Value::block([this](const platform::Array& args) {
                onLink(args.empty() ? QString() : args.back().toText());
                return Value(true);
            }));
        }
        if (m_totals) side->addWidget(m_totals);
        top->addLayout(side);
        outer->addLayout(top, 1);
        if (m_account) {
            m_account->disableButton(true);  // the finder has no search behind it
            // The account code starts at 101.0 until the user changes it.
            m_account->setCode(101, 0);
            outer->addWidget(m_account);
        }
        m_window->setCentralWidget(m_central);
    }

    void buildMenus() {
        kvx_menubar* bar = KVXMAINMENU(Value(QStringLiteral("MENU")), kvx::ParentArg(m_window));
        if (!bar) return;
        // Each item wraps its function in a Value block; the name passed first identifies the item
        // in its menu.
        auto item = [this](kvx_menu* menu, const char* name, const QString& text, std::function<void()> fn) {
            if (!menu) return;
            menu->KvxAddMenuItem(Value(QString::fromLatin1(name)), text, Value::block([fn](const platform::Array&) {
                                     fn();
                                     return Value(true);
                                 }));
        };
        kvx_menu* archive = bar->KvxAddMenuPopup(Value(QStringLiteral("ARCHIVIO")), forms::tr(QStringLiteral("&Archivio")));
        item(archive, "ALUNNO", forms::tr(QStringLiteral("Nuovo &alunno...")), [this] { addStudent(); });
        item(archive, "MASTRO", forms::tr(QStringLiteral("Nuovo &mastro con sottoconti...")), [this] { addMastro(); });
        item(archive, "CONTATORI", forms::tr(QStringLiteral("&Contatori...")), [this] { counters(); });
        item(archive, "PIANO", forms::tr(QStringLiteral("&Piano dei conti...")), [this] { chart(); });
        // The exit caption comes from the settings as it stands, untranslated; a missing key gives
        // an empty caption.
        item(archive, "ESCE", setting("btExit_Caption"), [this] {
            if (m_window) m_window->close();
        });
        kvx_menu* funds = bar->KvxAddMenuPopup(Value(QStringLiteral("RACCOLTE")), forms::tr(QStringLiteral("&Raccolte")));
        item(funds, "APRI", forms::tr(QStringLiteral("&Apri raccolta...")), [this] { openCollection(); });
        item(funds, "QUOTA", forms::tr(QStringLiteral("&Quota di un alunno...")), [this] { setShare(); });
        // Both items act on the collection currently selected in the grid, or 0 when none is
        // selected.
        item(funds, "VERSAMENTO", forms::tr(QStringLiteral("&Versamento...")), [this] { payment(currentCollection()); });
        item(funds, "PAGAMENTO", forms::tr(QStringLiteral("&Pagamento raccolta...")), [this] { payOut(currentCollection()); });
        kvx_menu* cash = bar->KvxAddMenuPopup(Value(QStringLiteral("CASSA")), forms::tr(QStringLiteral("&Cassa")));
        item(cash, "CONTO", forms::tr(QStringLiteral("&Conto delle operazioni")), [this] {
            // Only moves focus to the account's mastro box; nothing is posted.
            if (m_account && m_account->mc()) m_account->mc()->setFocus();
        });
        item(cash, "FATTURA", forms::tr(QStringLiteral("Pagamento &fattura...")), [this] { bill(); });
        item(cash, "GIROCONTO", forms::tr(QStringLiteral("&Giroconto...")), [this] { transfer(); });
        item(cash, "SCONTRINO", forms::tr(QStringLiteral("&Scontrino...")), [this] { receipt(); });
        item(cash, "MOVIMENTO", forms::tr(QStringLiteral("&Movimento singolo...")), [this] { posting(); });
    }

    void buildToolBar() {
        zbt_Toolbar* bar = ZBTTOOLBAR(Value(QStringLiteral("TOOLBAR")), kvx::ParentArg(m_window));
        if (!bar) return;
        m_window->addToolBar(bar);
        // The icon and tooltip come from the settings keys "bt<key>_Icon" and "bt<key>_Tooltip";
        // "Exit" reads btExit_Icon and btExit_Tooltip, and the tooltip is translated.
        auto button = [bar](const char* name, const char* key, std::function<void()> fn) {
            const QString base = QStringLiteral("bt%1").arg(QLatin1String(key));
            bar->KvxAddButton(Value(QString::fromLatin1(name)), Value(), Value::block([fn](const platform::Array&) {
                                  fn();
                                  return Value(true);
                              }),
                              Value(setting((base + QStringLiteral("_Icon")).toLatin1().constData())),
                              Value(forms::tr(setting((base + QStringLiteral("_Tooltip")).toLatin1().constData()))));
        };
        button("BTEXIT", "Exit", [this] {
            if (m_window) m_window->close();
        });
        button("BTRECADD", "RecAdd", [this] { addStudent(); });
        button("BTRECEDIT", "RecEdit", [this] { chart(); });
    }

    // ---- reading the window

    void reload() {
        if (m_students) m_students->__loadGrid();
        if (m_collections) {
            m_collections->__loadGrid();
            // When rows exist but none is current, the first row is selected, so currentCollection
            // and the pay menu items get a code.
            if (m_collections->rowCount() > 0 && m_collections->currentRow() < 0) m_collections->setCurrentCell(0, 1);
        }
        if (m_totals && m_students) {
            // Element 0 shows as "Versati", 1 as "Usati", 2 as "In cassa"; a missing element shows
            // as 0.
            const platform::Array t = m_students->getTotali();
            auto amount = [&t](size_t i) { return zbt::amountText(i < t.size() ? t[i].toNumber() : 0).trimmed(); };
            m_totals->setText(QStringLiteral("<table><tr><td>%1</td><td align=right>%2</td></tr>"
                                             "<tr><td>%3</td><td align=right>%4</td></tr>"
                                             "<tr><td><b>%5</b></td><td align=right><b>%6</b></td></tr></table>")
                                  .arg(forms::tr(QStringLiteral("Versati")), amount(0), forms::tr(QStringLiteral("Usati")),
                                       amount(1), forms::tr(QStringLiteral("In cassa")), amount(2)));
        }
    }

    int currentStudent() const {
        if (!m_students) return 0;
        const int row = m_students->currentRow();
        // Column 0 holds the code; with no current row or no item there the result is 0.
        const QTableWidgetItem* it = row >= 0 ? m_students->item(row, 0) : nullptr;
        // A cell that is not a number converts to 0, which the actions treat as no student.
        return it ? it->text().trimmed().toInt() : 0;
    }
    int currentCollection() const {
        if (!m_collections) return 0;
        const int row = m_collections->currentRow();
        // Same reading as currentStudent, on the collections grid: column 0 holds the code, and no
        // row or no item gives 0.
        const QTableWidgetItem* it = row >= 0 ? m_collections->item(row, 0) : nullptr;
        return it ? it->text().trimmed().toInt() : 0;
    }

    // The in-arrow: a payment into that collection; the out-arrow: its pay-out.
    void onLink(const QString& link) {
        // The first character picks the action and the rest is the code; "I12" opens a payment
        // into collection 12, "O7" the pay-out of 7, and any other first character does nothing.
        const int code = link.mid(1).toInt();
        if (link.startsWith(QLatin1Char('I'))) payment(code);
        else if (link.startsWith(QLatin1Char('O'))) payOut(code);
    }

    // After an action: the code reported, the grids reloaded.
    void done(const QString& action, int code) {
        // The grids reload before the stop box, so they show the state left by the operation even
        // when it failed.
        reload();
        if (code != 0) reportCode(action, code);
    }
    // The same, where the operation found under its lock what the form's
    // check refuses (another copy acted since the form looked): said as the
    // form says it.
    void done(const QString& action, int code, int refusedCode, const char* refusal) {
        // Any other code takes the plain path; only refusedCode is replaced by the form's own
        // message.
        if (code != refusedCode) return done(action, code);
        reload();
        forms::refuse(nullptr, QString::fromLatin1(refusal));
    }

    // A combo of every student, the current one chosen; codes alongside.
    QComboBox* studentChoice(ActionWindow& w, std::vector<Student>& list) {
        // list is refilled here and its index matches the combo's, so the caller maps currentIndex
        // back to a code; the grid's current student is preselected, otherwise the first.
        list = students();
        QStringList names;
        int current = 0;
        const int code = currentStudent();
        for (size_t i = 0; i < list.size(); ++i) {
            names << list[i].name;
            if (list[i].code == code) current = static_cast<int>(i);
        }
        return w.choice("alunno", QStringLiteral("Alunno"), names, current);
    }

    // A combo of the open collections, code and description, the given one
    // chosen; with `none`, "nessuna" first (no collection). `codes` gets the
    // code of each entry (0 for "nessuna").
    QComboBox* collectionChoice(ActionWindow& w, const QString& caption, int preset, bool none,
                                std::vector<int>& codes) {
        // codes runs parallel to items; with `none`, index 0 is "nessuna" and maps to 0.
        codes.clear();
        QStringList items;
        if (none) {
            items << forms::tr(QStringLiteral("nessuna"));
            codes.push_back(0);
        }
        int current = 0;
        for (const Collection& c : openCollections()) {
            // items.size() is read before the append, so it is the index this entry will have; a
            // preset that is not among the open collections leaves the first entry chosen.
            if (c.code == preset) current = items.size();
            items << QStringLiteral("%1 - %2").arg(c.code).arg(c.descr);
            codes.push_back(c.code);
        }
        return w.choice("raccolta", caption, items, current);
    }
    // A missing combo, no selection or an index past codes all give 0.
    static int chosen(QComboBox* combo, const std::vector<int>& codes) {
        const int i = combo ? combo->currentIndex() : -1;
        return i >= 0 && i < static_cast<int>(codes.size()) ? codes[i] : 0;
    }

    // ---- actions

    void addStudent() {
        const QString action = forms::tr(QStringLiteral("Nuovo alunno"));
        ActionWindow w(m_window, action);
        auto* surname = w.text("cognome", QStringLiteral("Cognome"), 30);
        auto* name = w.text("nome", QStringLiteral("Nome"), 30);
        QComboBox* sex = w.choice("mf", QStringLiteral("Sesso"), {QStringLiteral("M"), QStringLiteral("F")});
        QString cSurname, cName, cSex;
        if (!w.run([&] {
                cSurname = ActionWindow::textOf(surname);
                cName = ActionWindow::textOf(name);
                // Without a combo the sex defaults to "M".
                cSex = sex ? sex->currentText() : QStringLiteral("M");
                if (cSurname.isEmpty()) return ActionWindow::refuse(surname, QStringLiteral("Insert the surname"));
                if (cName.isEmpty()) return ActionWindow::refuse(name, QStringLiteral("Insert the name"));
                return true;
            }))
            return;
        // ADDALUNNO answers a result code, which done reports when non-zero.
        done(action, ADDALUNNO(cSurname, cName, cSex));
    }

    void addMastro() {
        const QString action = forms::tr(QStringLiteral("Nuovo mastro"));
        ActionWindow w(m_window, action);
        auto* mc = w.number("mc", QStringLiteral("Mastro"), kCodeMask, Value(0));
        auto* descr = w.text("descr", QStringLiteral("Descrizione"), 40);
        QComboBox* pe = w.choice("pe", QStringLiteral("Tipo"), {QStringLiteral("P"), QStringLiteral("E")});
        // Each of the three rows pairs a sub-account code box with its description box.
        struct Sub {
            kvx_cwBoxLabeled* ss;
            kvx_cwBoxLabeled* descr;
        };
        std::vector<Sub> subs;
        for (int i = 1; i <= 3; ++i) {
            const QByteArray n = QByteArray::number(i);
            subs.push_back({w.number(("ss" + n).constData(), QStringLiteral("Sottoconto %1").arg(i), kCodeMask, Value(0)),
                            w.text(("sdescr" + n).constData(), QStringLiteral("Descrizione %1").arg(i), 40)});
        }
        int nMc = 0;
        QString cDescr, cPe;
        std::vector<std::pair<int, QString>> aSub;
        if (!w.run([&] {
                // The save step may run several times after refusals, so every value is read again
                // on each run.
                nMc = ActionWindow::intOf(mc);
                cDescr = ActionWindow::textOf(descr);
                cPe = pe ? pe->currentText() : QStringLiteral("P");
                // The checks run in box order, so the focus goes back to the first box in error.
                if (nMc <= 0) return ActionWindow::refuse(mc, QStringLiteral("Insert a valid code"));
                // The mastro itself is the account (nMc, 0); an existing one is refused before the
                // operation is called.
                if (accountExists(nMc, 0)) return ActionWindow::refuse(mc, QStringLiteral("The account already exists"));
                if (cDescr.isEmpty()) return ActionWindow::refuse(descr, QStringLiteral("Insert the description"));
                // Cleared because an earlier run of this step may have filled it before a refusal.
                aSub.clear();
                for (const Sub& s : subs) {
                    const int ss = static_cast<int>(ActionWindow::numberOf(s.ss).toInt64());
                    // A zero code leaves that row out; codes 5, 0 and 5 refuse the third row as a
                    // repeat of the first.
                    if (ss == 0) continue;
                    if (ss < 0) return ActionWindow::refuse(s.ss, QStringLiteral("Insert a valid code"));
                    for (const auto& taken : aSub)
                        if (taken.first == ss) return ActionWindow::refuse(s.ss, QStringLiteral("Insert a valid code"));
                    aSub.emplace_back(ss, ActionWindow::textOf(s.descr));
                }
                return true;
            }))
            return;
        // kExists from addMastro means the mastro appeared after the check above, and is told as
        // the form tells it.
        done(action, zbtops::addMastro(nMc, cDescr, cPe, aSub), zbtrc::addPiacon::kExists,
             "The account already exists");
    }

    void openCollection() {
        const QString action = forms::tr(QStringLiteral("Apri raccolta"));
        ActionWindow w(m_window, action);
        auto* descr = w.text("descr", QStringLiteral("Descrizione"), 40);
        auto* share = w.number("quota", QStringLiteral("Quota per alunno"), kAmountMask, Value(0));
        QString cDescr;
        platform::Number nShare;
        // A share of 0 is allowed; only a negative one is refused.
        if (!w.run([&] {
                cDescr = ActionWindow::textOf(descr);
                nShare = ActionWindow::numberOf(share);
                if (cDescr.isEmpty()) return ActionWindow::refuse(descr, QStringLiteral("Insert the description"));
                if (nShare < platform::Number(0)) return ActionWindow::refuse(share, QStringLiteral("Insert a valid amount"));
                return true;
            }))
            return;
        const int collection = APRIRACCOLTA(cDescr);
        if (collection == 0) {
            // It answers the new code, not a result code: 0 means none was made.
            reload();
            MSGSTOP(Value(action + QStringLiteral(": ") + forms::tr(QStringLiteral("the collection was not opened"))),
                    Value(action));
            return;
        }
        std::vector<int> codes;
        for (const Student& s : students()) codes.push_back(s.code);
        // The student list is read after the collection exists, and the share is written for every
        // student listed then.
        done(action, ADDRIPAR2(collection, Value(nShare), codes));
    }
    void setShare() {
        const QString action = forms::tr(QStringLiteral("Quota di un alunno"));
        ActionWindow w(m_window, action);
        std::vector<int> codes;
        // No "nessuna" entry here: a share needs a collection, and the grid's current one is
        // preselected.
        QComboBox* collection = collectionChoice(w, QStringLiteral("Raccolta"), currentCollection(), false, codes);
        std::vector<Student> list;
        QComboBox* student = studentChoice(w, list);
        auto* share = w.number("quota", QStringLiteral("Quota"), kAmountMask, Value(0));
        int nCollection = 0, nStudent = 0;
        platform::Number nShare;
        if (!w.run([&] {
                nCollection = chosen(collection, codes);
                nShare = ActionWindow::numberOf(share);
                const int i = student ? student->currentIndex() : -1;
                // The combo index maps to a code through list, filled by studentChoice in the same
                // order.
                nStudent = i >= 0 && i < static_cast<int>(list.size()) ? list[i].code : 0;
                // The combo lists only open collections; this check refuses a code that
                // collectionState no longer finds.
                if (nCollection <= 0 || collectionState(nCollection) == 0)
                    return forms::refuse(nullptr, QStringLiteral("No open collection"));
                if (nStudent == 0) return forms::refuse(nullptr, noStudentText());
                if (nShare < platform::Number(0))
                    return ActionWindow::refuse(share, QStringLiteral("Insert a valid amount"));
                return true;
            }))
            return;
        // kCollectionPaid means the collection was paid out meanwhile; it is told as the form
        // tells it.
        done(action, zbtops::setOpenShare(nCollection, nStudent, nShare), zbtrc::setShare::kCollectionPaid,
             "The collection is already paid");
    }

    void payment(int presetCollection) {
        const QString action = forms::tr(QStringLiteral("Versamento"));
        ActionWindow w(m_window, action);
        std::vector<Student> list;
        QComboBox* student = studentChoice(w, list);
        auto* amount = w.number("importo", QStringLiteral("Importo"), kAmountMask, Value(0));
        // The cash is a mastro whose account (mc, 0) must exist; it starts at 101.
        auto* cash = w.number("cassa", QStringLiteral("Cassa (mastro)"), kCodeMask, Value(101));
        w.describe({cash}, [cash] { return accountLabel(ActionWindow::intOf(cash), 0); });
        std::vector<int> codes;
        // With `none`, "nessuna" comes first, so a payment may name no collection.
        QComboBox* collection = collectionChoice(w, QStringLiteral("Raccolta"), presetCollection, true, codes);
        int nStudent = 0, nCash = 101, nCollection = 0;
        platform::Number nImp;
        if (!w.run([&] {
                const int i = student ? student->currentIndex() : -1;
                nStudent = i >= 0 && i < static_cast<int>(list.size()) ? list[i].code : 0;
                nImp = ActionWindow::numberOf(amount);
                nCash = ActionWindow::intOf(cash);
                nCollection = chosen(collection, codes);
                if (nStudent == 0) return forms::refuse(nullptr, noStudentText());
                // The negated "0 <" refuses zero as well as negative amounts.
                if (!(platform::Number(0) < nImp)) return ActionWindow::refuse(amount, QStringLiteral("Insert a valid amount"));
                if (nCash <= 0 || !accountExists(nCash, 0))
                    return ActionWindow::refuse(cash, QStringLiteral("Insert a valid code"));
                return true;
            }))
            return;
        // The general cash is the default, labelled as such.
        done(action, RICEVUTOSOLDI(Value(nStudent), nImp, nCash == 101 ? std::nullopt : std::optional<int>(nCash),
                                   nCollection > 0 ? std::optional<int>(nCollection) : std::nullopt));
    }

    // The collection must be open and not yet paid; the supplier is a mastro whose account (mc, 0)
    // must exist, and it starts at 303.
    void payOut(int presetCollection) {
        const QString action = forms::tr(QStringLiteral("Pagamento raccolta"));
        ActionWindow w(m_window, action);
        std::vector<int> codes;
        QComboBox* collection = collectionChoice(w, QStringLiteral("Raccolta"), presetCollection, false, codes);
        auto* descr = w.text("descr", QStringLiteral("Descrizione"), 40);
        auto* supplier = w.number("fornitore", QStringLiteral("Fornitore (mastro)"), kCodeMask, Value(303));
        w.describe({supplier}, [supplier] { return accountLabel(ActionWindow::intOf(supplier), 0); });
        w.note(forms::tr(QStringLiteral("Ogni alunno paga la quota registrata nella raccolta.")));
        int nCollection = 0, nSupplier = 0;
        QString cDescr;
        if (!w.run([&] {
                nCollection = chosen(collection, codes);
                cDescr = ActionWindow::textOf(descr);
                nSupplier = ActionWindow::intOf(supplier);
                const int state = nCollection > 0 ? collectionState(nCollection) : 0;
                if (state == 0) return forms::refuse(nullptr, QStringLiteral("No open collection"));
                // Paid out twice (by another copy meanwhile), the shares would be charged twice.
                if (state == 2) return forms::refuse(nullptr, QStringLiteral("The collection is already paid"));
                if (cDescr.isEmpty()) return ActionWindow::refuse(descr, QStringLiteral("Insert the description"));
                if (nSupplier <= 0 || !accountExists(nSupplier, 0))
                    return ActionWindow::refuse(supplier, QStringLiteral("Insert a valid code"));
                return true;
            }))
            return;
        // The 200 passed here comes from this call alone; kAlreadyPaid is told as the form tells
        // it.
        done(action, zbtops::payOutStoredShares(nCollection, cDescr, nSupplier, 200), zbtrc::payOut::kAlreadyPaid,
             "The collection is already paid");
    }

    // The account code of the window, checked; false after its message.
    bool account(int& mc, int& ss) {
        // mc and ss are left untouched when the code is refused.
        if (!m_account || !m_account->isValid()) return false;
        mc = static_cast<int>(m_account->getMc());
        ss = static_cast<int>(m_account->getSs());
        return true;
    }
    // Labels the code the account box holds, without checking it.
    QString accountText() const {
        return m_account ? accountLabel(static_cast<int>(m_account->getMc()), static_cast<int>(m_account->getSs()))
                         : QString();
    }

    // The supplier is the window's account code, read before the window opens; the cash account's
    // mastro and conto are checked together only for existence.
    void bill() {
        int mc = 0, ss = 0;
        if (!account(mc, ss)) return;
        const QString action = forms::tr(QStringLiteral("Pagamento fattura"));
        ActionWindow w(m_window, action);
        w.line(forms::tr(QStringLiteral("Fornitore: ")) + accountText());
        auto* cashMc = w.number("cassamc", QStringLiteral("Cassa (mastro)"), kCodeMask, Value(101));
        auto* cashSs = w.number("cassass", QStringLiteral("Cassa (conto)"), kCodeMask, Value(0));
        w.describe({cashMc, cashSs},
                   [cashMc, cashSs] { return accountLabel(ActionWindow::intOf(cashMc), ActionWindow::intOf(cashSs)); });
        auto* amount = w.number("importo", QStringLiteral("Importo"), kAmountMask, Value(0));
        auto* descr = w.text("descr", QStringLiteral("Descrizione"), 40);
        int nCashMc = 0, nCashSs = 0;
        platform::Number nImp;
        QString cDescr;
        if (!w.run([&] {
                nCashMc = ActionWindow::intOf(cashMc);
                nCashSs = ActionWindow::intOf(cashSs);
                nImp = ActionWindow::numberOf(amount);
                cDescr = ActionWindow::textOf(descr);
                if (!accountExists(nCashMc, nCashSs)) return ActionWindow::refuse(cashMc, QStringLiteral("Insert a valid code"));
                if (!(platform::Number(0) < nImp)) return ActionWindow::refuse(amount, QStringLiteral("Insert a valid amount"));
                if (cDescr.isEmpty()) return ActionWindow::refuse(descr, QStringLiteral("Insert the description"));
                return true;
            }))
            return;
        // The supplier account comes first, then the cash account chosen in the window.
        done(action, PAGOFATTURADACASSA(mc, ss, nCashMc, nCashSs, nImp, cDescr));
    }

    // Moves an amount from the window's account to the account named in the window; the target
    // mastro must be positive and the account must exist.
    void transfer() {
        int mc = 0, ss = 0;
        if (!account(mc, ss)) return;
        const QString action = forms::tr(QStringLiteral("Giroconto"));
        ActionWindow w(m_window, action);
        w.line(forms::tr(QStringLiteral("Dal conto: ")) + accountText());
        auto* toMc = w.number("amc", QStringLiteral("Al conto (mastro)"), kCodeMask, Value(0));
        auto* toSs = w.number("ass", QStringLiteral("Al conto (conto)"), kCodeMask, Value(0));
        w.describe({toMc, toSs},
                   [toMc, toSs] { return accountLabel(ActionWindow::intOf(toMc), ActionWindow::intOf(toSs)); });
        auto* amount = w.number("importo", QStringLiteral("Importo"), kAmountMask, Value(0));
        int nToMc = 0, nToSs = 0;
        platform::Number nImp;
        if (!w.run([&] {
                nToMc = ActionWindow::intOf(toMc);
                nToSs = ActionWindow::intOf(toSs);
                nImp = ActionWindow::numberOf(amount);
                if (nToMc <= 0 || !accountExists(nToMc, nToSs))
                    return ActionWindow::refuse(toMc, QStringLiteral("Insert a valid code"));
                if (!(platform::Number(0) < nImp)) return ActionWindow::refuse(amount, QStringLiteral("Insert a valid amount"));
                return true;
            }))
            return;
        // The leading 1 is passed as it stands; the window's account is the source.
        done(action, DACASSAACASSA(1, mc, ss, nToMc, nToSs, nImp));
    }

    // Posts a receipt whose total the operation shares among all students, using the student list
    // read after the save step passes.
    void receipt() {
        const QString action = forms::tr(QStringLiteral("Scontrino"));
        ActionWindow w(m_window, action);
        auto* supplier = w.number("fornitore", QStringLiteral("Fornitore (mastro)"), kCodeMask, Value(300));
        w.describe({supplier}, [supplier] { return accountLabel(ActionWindow::intOf(supplier), 0); });
        auto* shop = w.text("negozio", QStringLiteral("Negozio"), 30);
        auto* mastro = w.number("mastro", QStringLiteral("Mastro degli alunni"), kCodeMask, Value(200));
        auto* label = w.text("etichetta", QStringLiteral("Etichetta"), 20);
        auto* total = w.number("totale", QStringLiteral("Totale"), kAmountMask, Value(0));
        auto* descr = w.text("descr", QStringLiteral("Descrizione"), 40);
        w.note(forms::tr(QStringLiteral("Il totale si divide tra tutti gli alunni.")));
        int nSupplier = 0, nMastro = 0;
        QString cShop, cLabel, cDescr;
        platform::Number nTotal;
        if (!w.run([&] {
                nSupplier = ActionWindow::intOf(supplier);
                cShop = ActionWindow::textOf(shop);
                nMastro = ActionWindow::intOf(mastro);
                cLabel = ActionWindow::textOf(label);
                nTotal = ActionWindow::numberOf(total);
                cDescr = ActionWindow::textOf(descr);
                if (nSupplier <= 0 || !accountExists(nSupplier, 0))
                    return ActionWindow::refuse(supplier, QStringLiteral("Insert a valid code"));
                if (cShop.isEmpty()) return ActionWindow::refuse(shop, QStringLiteral("Insert the description"));
                // Only the sign of the students' mastro is checked; whether it exists in the chart
                // is not.
                if (nMastro <= 0)
                    return ActionWindow::refuse(mastro, QStringLiteral("Insert a valid code"));
                if (cLabel.isEmpty()) return ActionWindow::refuse(label, QStringLiteral("Insert the description"));
                if (!(platform::Number(0) < nTotal)) return ActionWindow::refuse(total, QStringLiteral("Insert a valid amount"));
                if (cDescr.isEmpty()) return ActionWindow::refuse(descr, QStringLiteral("Insert the description"));
                return true;
            }))
            return;
        std::vector<std::pair<int, QString>> aStudents;
        for (const Student& s : students()) aStudents.emplace_back(s.code, s.name);
        // This operation answers a bool, not a result code, so done is not used and a failure
        // shows its own stop box.
        const bool ok = REGISTROPAGOSCONTRINO(nSupplier, cShop, nMastro, cLabel, nTotal, cDescr, aStudents);
        reload();
        if (!ok) MSGSTOP(Value(action + QStringLiteral(": ") + forms::tr(QStringLiteral("not every posting was made"))), Value(action));
    }

    // Posts one amount on the window's account, on the D or A side chosen in the window.
    void posting() {
        int mc = 0, ss = 0;
        if (!account(mc, ss)) return;
        const QString action = forms::tr(QStringLiteral("Movimento singolo"));
        ActionWindow w(m_window, action);
        w.line(forms::tr(QStringLiteral("Conto: ")) + accountText());
        auto* amount = w.number("importo", QStringLiteral("Importo"), kAmountMask, Value(0));
        QComboBox* side = w.choice("da", QStringLiteral("Dare / Avere"), {QStringLiteral("D"), QStringLiteral("A")});
        auto* descr = w.text("descr", QStringLiteral("Descrizione"), 60);
        platform::Number nImp;
        QString cDA, cDescr;
        if (!w.run([&] {
                nImp = ActionWindow::numberOf(amount);
                cDA = side ? side->currentText() : QStringLiteral("D");
                cDescr = ActionWindow::textOf(descr);
                if (!(platform::Number(0) < nImp)) return ActionWindow::refuse(amount, QStringLiteral("Insert a valid amount"));
                if (cDescr.isEmpty()) return ActionWindow::refuse(descr, QStringLiteral("Insert the description"));
                return true;
            }))
            return;
        done(action, INSERISCIMOVIMENTO(mc, ss, nImp, cDA, cDescr));
    }

    void counters() {
        // The main model is the parent model, so the form's ParentWindow is the main window; the
        // grids reload after the form returns.
        auto form = oop003::New(Value::object(m_model));
        if (form->Window()) leaveOnEscape(form->Window());
        form->Activate();
        reload();
    }

    void chart() {
        auto form = oop005::New(Value::object(m_model));
        if (m_account)
            form->PrepareUi(Value::object(std::make_shared<pdcCargo>(m_account->getMc(), m_account->getSs())));
        if (form->Window()) leaveOnEscape(form->Window());
        form->Activate();
        reload();
        // The code is set again from its own values after the chart form closes.
        if (m_account) m_account->setCode(m_account->getMc(), m_account->getSs());
    }

    QPointer<kvx_mainWindow> m_window;
    QPointer<QWidget> m_central;
    QPointer<zbt_TableAlunni> m_students;
    QPointer<zbt_TableRaccolte> m_collections;
    QPointer<zbt_HtmlLabel> m_totals;
    QPointer<Accn_Code> m_account;
    // Held as a shared pointer so it can be passed as an object value to the forms opened from
    // here.
    std::shared_ptr<MainModel> m_model;
};

class MainFormClass : public fondo::MainFormClass {
public:
    // Each call gives a new, unactivated main form.
    std::unique_ptr<fondo::MainForm> New() override { return std::make_unique<MainForm>(); }
};

}  // namespace

// C linkage keeps the name unmangled; the class object is a function-local static, made on the
// first call, and every call returns the same one.
extern "C" fondo::MainFormClass* OOP001() {
    static MainFormClass cls;
    return &cls;
}
