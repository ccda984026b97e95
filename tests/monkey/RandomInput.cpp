// A seeded random walk of mouse and keyboard input over one window of the program: the main window,
// the report preview tab, the report designer (with its tool windows) or the grid's print preview.
// Clicks, double and right clicks, drags, wheel turns and key presses enter through the window system,
// anywhere in the window or in the pop-up menu it opened; a modal dialog the walk opens gets a few
// events of its own and is then closed (Esc, then its close button). The program works on a copy of the
// demo program folder, prints nothing (no printers) and opens no other program (a recording desktop).
//
//   random_input --window main|preview|designer|gridprint [--seed N] [--events N] [--seconds N]
//                [--hang-seconds N] [--verbose]
//
// The same seed gives the same sequence of input. The run ends after the given number of events or
// seconds (whichever comes first) and prints the seed, the number of events and the time taken. A
// crash, a sanitizer report or a window that stops taking input for --hang-seconds ends it with a
// failure that names the seed, the event number and the last events sent.
#include "app/ErrorReport.h"
#include "app/QtTranslations.h"
#include "app/ScriptDialogs.h"
#include "app/TMain.h"
#include "app/Tdbgrideh_print.h"
#include "gridprint/PreviewFormEh.h"
#include "platform/Desktop.h"
#include "platform/qt/QtPlatform.h"
#include "report/designer/TfrDesigner.h"
#include "report/designer/TfrDesignerForm.h"
#include "report/engine/BandEngine.h"
#include "support/TempFolder.h"
#include "support/WindowInput.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTranslator>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VANTARO_HAS_SANITIZER_CALLBACK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTARO_HAS_SANITIZER_CALLBACK 1
#endif
#endif
#ifdef VANTARO_HAS_SANITIZER_CALLBACK
#include <sanitizer/common_interface_defs.h>
#endif

using namespace vantaro;
namespace fs = std::filesystem;
namespace t = vantaro::test;

namespace {

// ---- what the run reports when it fails -----------------------------------------------------------

// The last events sent, kept in fixed storage so a signal handler can print them.
constexpr int kKept = 40;
char recent[kKept][160];
std::atomic<long> eventNumber{0};
std::atomic<long> lastStepMs{0};
unsigned long runSeed = 0;
char windowName[16] = "";

long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Remember(const std::string& text)
{
    const long n = eventNumber.load();
    std::snprintf(recent[n % kKept], sizeof recent[0], "#%ld %s", n, text.c_str());
}

void WriteOut(const char* s) { [[maybe_unused]] auto r = ::write(2, s, std::strlen(s)); }

void PrintRecent()
{
    char line[200];
    std::snprintf(line, sizeof line, "random_input: window %s, seed %lu, failed at event %ld; the last events:\n",
                  windowName, runSeed, eventNumber.load());
    WriteOut(line);
    const long n = eventNumber.load();
    for (long i = std::max(0L, n - kKept + 1); i <= n; ++i) {
        WriteOut("  ");
        WriteOut(recent[i % kKept]);
        WriteOut("\n");
    }
}

void OnFatalSignal(int sig)
{
    PrintRecent();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// ---- the walk ----------------------------------------------------------------------------------------

// The desktop without the desktop: the clipboard stays in the process and no document is opened.
class QuietDesktop : public Desktop {
public:
    void SetClipboard(const std::vector<ClipboardItem>& items) override { items_ = items; }
    std::string ClipboardData(const std::string& mimeType) override
    {
        for (const auto& i : items_)
            if (i.MimeType == mimeType) return i.Bytes;
        return {};
    }
    bool OpenDocument(const std::string&) override { return true; }

private:
    std::vector<ClipboardItem> items_;
};

enum class Target { Main, Preview, Designer, GridPrint };

struct Options {
    Target target = Target::Main;
    unsigned long seed = 1;
    long events = 2000;
    long seconds = 0;
    long hangSeconds = 120;
    bool verbose = false;
};

const int kKeys[] = {Qt::Key_A, Qt::Key_B, Qt::Key_E, Qt::Key_S, Qt::Key_X, Qt::Key_1, Qt::Key_0,
                     Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Backtab,
                     Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown,
                     Qt::Key_Home, Qt::Key_End, Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Insert, Qt::Key_F2,
                     Qt::Key_F5, Qt::Key_F8, Qt::Key_F9, Qt::Key_F11, Qt::Key_Menu, Qt::Key_Plus, Qt::Key_Minus,
                     Qt::Key_Less, Qt::Key_Bar};
const int kControlKeys[] = {Qt::Key_Z, Qt::Key_Y, Qt::Key_C, Qt::Key_V, Qt::Key_X, Qt::Key_A, Qt::Key_S,
                            Qt::Key_F, Qt::Key_N, Qt::Key_O, Qt::Key_P, Qt::Key_Up, Qt::Key_Down, Qt::Key_Left,
                            Qt::Key_Right, Qt::Key_Home, Qt::Key_End};

class Walk : public QObject {
public:
    Walk(const Options& o, const fs::path& folder) : o_(o), rng_(o.seed), folder_(folder) {}

    void Start()
    {
        main_ = std::make_unique<TMain>(folder_.string() + "/");
        main_->resize(1200, 800);
        main_->show();
        if (TfrDesigner* designer = TfrDesigner::Instance())
            designer->SettingsPath = (folder_ / "designer-settings.ini").string();
        if (o_.target != Target::Main) RunQuery();
        clock_.start();
        lastStepMs = NowMs();
        Schedule();
    }

    bool Finished() const { return finished_; }
    long Events() const { return eventNumber.load(); }
    qint64 Elapsed() const { return clock_.elapsed(); }

private:
    // The query of the preview, the designer and the grid print: one with a template, picked and run by
    // keys on the tree, then reported (F8).
    void RunQuery()
    {
        auto* tree = main_->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
        const auto items = tree->findItems(QStringLiteral("科室收入日报"), Qt::MatchExactly | Qt::MatchRecursive);
        if (items.isEmpty()) throw std::runtime_error("the demo folder has no query 科室收入日报");
        tree->scrollToItem(items.first());
        t::Click(tree->viewport(), tree->visualItemRect(items.first()).center());
        t::Key(tree, Qt::Key_F5);
        if (o_.target == Target::Preview) t::Key(tree, Qt::Key_F8);
    }

    void Schedule() { QTimer::singleShot(1, this, [this] { Step(); }); }

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    double Unit() { return std::uniform_real_distribution<double>(0, 1)(rng_); }

    // Every step draws the same numbers in the same order whatever the windows show, so a seed gives
    // one sequence of choices.
    struct Draw {
        int tab, budget, popup, tool;
        double toolAt;
        int kind;
        double ax, ay, bx, by;
        int key, controlKey, steps;
    };
    Draw NextDraw()
    {
        Draw d{};
        d.tab = Pick(4);
        d.budget = Pick(12);
        d.popup = Pick(5);
        d.tool = Pick(4);
        d.toolAt = Unit();
        d.kind = Pick(100);
        d.ax = Unit();
        d.ay = Unit();
        d.bx = Unit();
        d.by = Unit();
        d.key = kKeys[Pick(int(std::size(kKeys)))];
        d.controlKey = kControlKeys[Pick(int(std::size(kControlKeys)))];
        d.steps = Pick(7) - 3;
        return d;
    }

    // The window the walk works on for its target (null while it is being opened).
    QWidget* Root()
    {
        switch (o_.target) {
        case Target::Main:
        case Target::Preview:
            return main_.get();
        case Target::Designer:
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* f = dynamic_cast<TfrDesignerForm*>(w); f && f->isVisible()) return f;
            return nullptr;
        case Target::GridPrint: {
            TPreviewFormEh& f = TPreviewFormEh::Shared();
            return f.isVisible() ? &f : nullptr;
        }
        }
        return nullptr;
    }

    // Brings the target window back when the walk closed it (as a user would open it again).
    void Reopen()
    {
        if (!main_->isVisible()) main_->show();
        if (o_.target == Target::Preview) {
            auto* tabs = main_->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
            if (tabs && tabs->currentIndex() != 1 && draw_.tab == 0) tabs->setCurrentIndex(1);
        }
        if (opening_ || QApplication::activeModalWidget()) return;
        const char* action = o_.target == Target::Designer ? "N23" : o_.target == Target::GridPrint ? "A_print" : nullptr;
        if (!action) return;
        opening_ = true;
        ++eventNumber;
        Remember(std::string("open the window again by ") + action);
        QTimer::singleShot(0, this, [this, action] {
            // Cleared first: the window runs modally inside the trigger.
            opening_ = false;
            QAction* a = main_->findChild<QAction*>(QString::fromLatin1(action));
            if (a && a->isEnabled()) a->trigger();
        });
    }

    void Step()
    {
        if (finished_) return;
        const long n = eventNumber.load();
        if (n >= o_.events || (o_.seconds > 0 && clock_.elapsed() >= o_.seconds * 1000)) {
            Finish();
            return;
        }
        // The next step is due before this one sends anything: its event may open a modal loop.
        Schedule();
        lastStepMs = NowMs();
        draw_ = NextDraw();
        if (lastEventMs_ == 0) lastEventMs_ = NowMs();
        if (NowMs() - lastEventMs_ > o_.hangSeconds * 1000) {
            WriteOut("random_input: STUCK, the window could not be brought back to take input\n");
            PrintRecent();
            std::_Exit(4);
        }

        QWidget* root = Root();
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) modal_ = nullptr;
        if (o_.target == Target::GridPrint && dynamic_cast<Tdbgrideh_print*>(modal) &&
            !TPreviewFormEh::Shared().isVisible()) {
            // The grid's print dialog of this window's own way in: to the preview.
            if (auto* b = modal->findChild<QPushButton*>(QStringLiteral("B_PREVIEW"))) {
                ++eventNumber;
                lastEventMs_ = NowMs();
                Remember("click 预览 in the print dialog");
                t::Click(b);
            }
            return;
        }
        if (!root) {
            Reopen();
            if (!modal) return;
        } else if (o_.target == Target::Main || o_.target == Target::Preview)
            Reopen();

        QWidget* target = root;
        if (modal && modal != root) {
            // A dialog the walk opened: a few events of its own, then closed. File and print dialogs are
            // closed at once: their files and printers are the user's.
            if (modal != modal_) {
                modal_ = modal;
                modalBudget_ = draw_.budget;
                if (qobject_cast<QFileDialog*>(modal) || modal->inherits("QPrintDialog") ||
                    modal->inherits("QPageSetupDialog"))
                    modalBudget_ = 0;
            }
            if (modalBudget_-- <= 0) {
                ++eventNumber;
                lastEventMs_ = NowMs();
                Remember("close the modal " + std::string(modal->metaObject()->className()) + " " +
                         modal->objectName().toStdString());
                // Esc and the close button are the ways out of every dialog.
                if (t::CloseModal(modal)) closeAttempts_ = 0;
                else if (++closeAttempts_ > 20) {
                    WriteOut("random_input: a modal dialog that neither Esc nor its close button closes\n");
                    PrintRecent();
                    std::_Exit(5);
                }
                return;
            }
            target = modal;
        }
        if (QWidget* popup = QApplication::activePopupWidget(); popup && draw_.popup != 0) target = popup;
        else if (target == root && o_.target == Target::Designer && draw_.tool == 0) {
            // The designer's tool windows: the inspector and the field list.
            std::vector<QWidget*> tools;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != root && w->isVisible() && w->parentWidget() && w->parentWidget()->window() == root &&
                    !qobject_cast<QMenu*>(w))
                    tools.push_back(w);
            if (!tools.empty()) target = tools[std::min(tools.size() - 1, std::size_t(draw_.toolAt * tools.size()))];
        }
        if (!target || !target->isVisible()) return;
        Send(target);
    }

    static QPoint Point(QWidget* w, double x, double y)
    {
        return QPoint(int(x * (w->width() - 1)), int(y * (w->height() - 1)));
    }

    static std::string Where(QWidget* w, QPoint p)
    {
        QWidget* child = w->childAt(p);
        QWidget* named = child;
        while (named && named != w &&
               (named->objectName().isEmpty() || named->objectName().startsWith(QLatin1String("qt_"))))
            named = named->parentWidget();
        return std::string(w->metaObject()->className()) + "(" + w->objectName().toStdString() + ") at " +
               std::to_string(p.x()) + "," + std::to_string(p.y()) + " over " +
               (child ? std::string(child->metaObject()->className()) : std::string("-")) +
               (named && named != child ? "/" + named->objectName().toStdString() : std::string());
    }

    // One event of the step's random kind.
    void Send(QWidget* w)
    {
        const int kind = draw_.kind;
        const QPoint a = Point(w, draw_.ax, draw_.ay), b = Point(w, draw_.bx, draw_.by);
        const int key = draw_.key, controlKey = draw_.controlKey, steps = draw_.steps;
        ++eventNumber;
        lastEventMs_ = NowMs();
        // A gesture cut short (its window went) leaves no button held for the next one.
        t::detail::HeldButtons() = Qt::NoButton;
        std::string text;
        QPointer<QWidget> guard(w);
        if (kind < 30) {
            text = "click " + Where(w, a);
            Remember(text);
            t::Click(w, a);
        } else if (kind < 38) {
            text = "double click " + Where(w, a);
            Remember(text);
            t::DoubleClick(w, a);
        } else if (kind < 46) {
            text = "right click " + Where(w, a);
            Remember(text);
            t::RightClick(w, a);
        } else if (kind < 56) {
            text = "drag " + Where(w, a) + " to " + std::to_string(b.x()) + "," + std::to_string(b.y());
            Remember(text);
            t::MouseMove(w, a);
            if (guard) t::MousePress(w, a);
            for (int i = 1; i <= 5 && guard; ++i)
                t::MouseEvent(w, QEvent::MouseMove, a + (b - a) * i / 5, Qt::NoButton, Qt::NoModifier, 20);
            if (guard) t::MouseRelease(w, b);
        } else if (kind < 63) {
            text = "wheel " + std::to_string(steps ? steps : 1) + " " + Where(w, a);
            Remember(text);
            t::Wheel(w, a, steps ? steps : 1, kind == 62 ? Qt::ControlModifier : Qt::NoModifier);
        } else if (kind < 67) {
            text = "move " + Where(w, a);
            Remember(text);
            t::MouseMove(w, a);
        } else if (kind < 90) {
            text = "key " + QKeySequence(key).toString().toStdString();
            Remember(text);
            t::Key(t::WindowOf(w), key);
        } else if (kind < 97) {
            text = "key Ctrl+" + QKeySequence(controlKey).toString().toStdString();
            Remember(text);
            t::Key(t::WindowOf(w), controlKey, Qt::ControlModifier);
        } else {
            text = "key Shift+F10";
            Remember(text);
            t::Key(t::WindowOf(w), Qt::Key_F10, Qt::ShiftModifier);
        }
        if (o_.verbose) std::cerr << clock_.elapsed() << " ms #" << eventNumber.load() << " " << text << std::endl;
    }

    // Closes what the walk left open, answering the designer's question about unsaved work with No, and
    // ends the program's loop.
    void Finish()
    {
        finished_ = true;
        frDesignerAskHook() = [](const std::string&, const std::string&, TfrAskButtons) { return int(anNo); };
        FinishStep();
    }

    // One step of closing: the next is due first, as closing may open a question of its own.
    void FinishStep()
    {
        lastStepMs = NowMs();
        QWidget* popup = QApplication::activePopupWidget();
        QWidget* modal = QApplication::activeModalWidget();
        if (!popup && !modal) {
            QCoreApplication::quit();
            return;
        }
        QTimer::singleShot(5, this, [this] { FinishStep(); });
        if (popup) popup->close();
        else t::CloseModal(modal);
    }

    Options o_;
    std::mt19937_64 rng_;
    fs::path folder_;
    std::unique_ptr<TMain> main_;
    QElapsedTimer clock_;
    bool finished_ = false;
    bool opening_ = false;
    QPointer<QWidget> modal_;
    int modalBudget_ = 0;
    long lastEventMs_ = 0;
    int closeAttempts_ = 0;
    Draw draw_{};
};

bool ParseOptions(int argc, char** argv, Options& o)
{
    bool eventsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--window") {
            const std::string w = value();
            if (w == "main") o.target = Target::Main;
            else if (w == "preview") o.target = Target::Preview;
            else if (w == "designer") o.target = Target::Designer;
            else if (w == "gridprint") o.target = Target::GridPrint;
            else throw std::runtime_error("unknown window " + w);
            std::snprintf(windowName, sizeof windowName, "%s", w.c_str());
        } else if (arg == "--seed") o.seed = std::stoul(value());
        else if (arg == "--events") {
            o.events = std::stol(value());
            eventsGiven = true;
        }
        else if (arg == "--seconds") o.seconds = std::stol(value());
        else if (arg == "--hang-seconds") o.hangSeconds = std::stol(value());
        else if (arg == "--verbose") o.verbose = true;
        else if (arg == "--help") return false;
        else throw std::runtime_error("unknown argument " + arg);
    }
    // A run of a given time runs that time unless a number of events is given too.
    if (o.seconds > 0 && !eventsGiven) o.events = std::numeric_limits<long>::max();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    std::snprintf(windowName, sizeof windowName, "main");
    try {
        if (!ParseOptions(argc, argv, o)) {
            std::cout << "random_input --window main|preview|designer|gridprint [--seed N] [--events N] "
                         "[--seconds N] [--hang-seconds N] [--verbose]\n";
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "random_input: " << e.what() << "\n";
        return 2;
    }
    if (const QByteArray seed = qgetenv("VANTARO_RANDOM_INPUT_SEED"); !seed.isEmpty()) o.seed = seed.toULong();
    runSeed = o.seed;

    // The program's own folder and per-user settings: copies in a folder of this run.
    t::TempFolder run("vantaro-random-input");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((run.Path() / "config").string()));
    qputenv("HOME", QByteArray::fromStdString(run.Path().string()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    // The walk may close the main window (退出); the run goes on and opens it again.
    app.setQuitOnLastWindowClosed(false);
    const fs::path demo = fs::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() / "program";
    if (!fs::exists(demo / "查询库") || !fs::exists(demo / "hospital.db")) {
        // CTest counts this code as skipped.
        std::cout << "random_input: SKIPPED, the demo program folder is not built (ninja program_folder)\n";
        return 77;
    }
    const fs::path folder = run.Path() / "program";
    fs::copy(demo, folder, fs::copy_options::recursive);

    // As the program starts, without printers and without the desktop's programs.
    InstallFontSubstitutions();
    InstallBandEngine();
    const std::unique_ptr<QTranslator> qtTexts = InstallQtTranslations();
    QuietDesktop desktop;
    SetPlatformDesktop(&desktop);
    InstallScriptDialogs();
    frEngineHooks().ErrorBox = [](const std::string& title, const std::string& text) {
        QMessageBox::critical(nullptr, QString::fromStdString(title), QString::fromStdString(text));
    };

    // What the offscreen platform says it cannot do (raise a window, grab the keyboard) is no finding.
    static QtMessageHandler previousHandler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (!message.startsWith(QLatin1String("This plugin does not support")))
            previousHandler(type, context, message);
    });
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(sig, OnFatalSignal);
#ifdef VANTARO_HAS_SANITIZER_CALLBACK
    __sanitizer_set_death_callback(PrintRecent);
#endif
    std::cout << "random_input: window " << windowName << ", seed " << o.seed << ", up to "
              << (o.events == std::numeric_limits<long>::max() ? std::string("any number of") : std::to_string(o.events))
              << " events" << (o.seconds ? " or " + std::to_string(o.seconds) + " s" : std::string()) << std::endl;

    // The watchdog: a window that takes no input for the given time has hung.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (!done && NowMs() - lastStepMs.load() > o.hangSeconds * 1000) {
                char line[160];
                std::snprintf(line, sizeof line, "random_input: HANG, no input taken for %ld s\n", o.hangSeconds);
                WriteOut(line);
                PrintRecent();
                std::_Exit(3);
            }
        }
    });

    int rc = 0;
    {
        Walk walk(o, folder);
        try {
            QTimer::singleShot(0, &walk, [&] { walk.Start(); });
            lastStepMs = NowMs();
            do
                app.exec();
            while (!walk.Finished());
        } catch (const std::exception& e) {
            std::cerr << "random_input: " << e.what() << "\n";
            PrintRecent();
            rc = 1;
        }
        std::cout << "random_input: window " << windowName << ", seed " << o.seed << ": " << walk.Events()
                  << " events in " << walk.Elapsed() / 1000.0 << " s" << (rc ? ", FAILED" : ", no failure") << std::endl;
    }
    done = true;
    watchdog.join();
    SetPlatformDesktop(nullptr);
    return rc;
}
