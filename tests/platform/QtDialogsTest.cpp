/*
 * Drives the shared OK/Cancel button row inside a real modal dialog. Each case schedules the
 * user's action with WhenModal before exec() blocks, then checks the dialog result and how many
 * times the check callback ran. Without a callback, OK and Enter accept at once. With one, only
 * the callback accepts, so it can keep the dialog open on a wrong answer. A second test checks the
 * buttons' default object names and captions.
 */
#include "platform/qt/QtDialogs.h"

#include "support/QtApp.h"
#include "support/WindowInput.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace vantaro;
using namespace vantaro::test;

namespace {

// A dialog with a text box and the button row, shown modal; `answer` is what the user does to it.
struct Outcome {
    // Result of exec(), or -1 until it returns.
    int result = -1;
    // Times the check callback ran. It stays 0 when no callback is given.
    int okRuns = 0;
};

Outcome RunDialog(const std::function<void(QDialog&)>& answer, bool checkFirst)
{
    QDialog d;
    d.setObjectName("Asked");
    auto* layout = new QVBoxLayout(&d);
    auto* edit = new QLineEdit(&d);
    layout->addWidget(edit);
    Outcome out;
    // Stays empty when checkFirst is false, so the buttons then get no callback.
    std::function<void()> onOk;
    if (checkFirst)
        onOk = [&] {
            ++out.okRuns;
            // Accepts only when the text box is not empty. Otherwise the dialog stays open and
            // exec() keeps running.
            if (!edit->text().isEmpty()) d.accept();
        };
    // The buttons are named B_OK and B_Cancel here so that the cases can find them by name.
    layout->addWidget(OkCancelButtons(&d, {"B_OK", "B_Cancel"}, onOk));
    // Registered before exec(), because exec() blocks until the dialog closes. The dialog is found
    // by its object name within ten seconds.
    WhenModal<QDialog>([&](QDialog& shown) { answer(shown); }, "Asked", std::chrono::seconds(10));
    out.result = d.exec();
    return out;
}

QPushButton* ButtonNamed(QDialog& d, const char* name) { return d.findChild<QPushButton*>(name); }

} // namespace

TEST(OkCancelButtons, TheUsersAnswerDecidesTheDialog)
{
    EnsureGuiApp();
    struct Case {
        const char* what;
        bool checkFirst;
        std::function<void(QDialog&)> answer;
        int result;
        int okRuns;
    };
    // Each helper returns an answer that acts on the shown dialog: a key sent to its window, a
    // click on a named button, or typing x before another answer.
    auto press = [](int key) { return [key](QDialog& d) { Key(WindowOf(&d), key); }; };
    auto click = [](const char* name) { return [name](QDialog& d) { Click(ButtonNamed(d, name)); }; };
    auto typeThen = [](std::function<void(QDialog&)> then) {
        return [then](QDialog& d) {
            Type(&d, "x");
            then(d);
        };
    };
    const Case cases[] = {
        {"Enter accepts", false, press(Qt::Key_Return), QDialog::Accepted, 0},
        {"Esc rejects", false, press(Qt::Key_Escape), QDialog::Rejected, 0},
        {"确定 accepts", false, click("B_OK"), QDialog::Accepted, 0},
        {"取消 rejects", false, click("B_Cancel"), QDialog::Rejected, 0},
        // A dialog that checks first stays open on a wrong answer: Esc then closes it.
        {"checked OK on empty text stays", true,
         [](QDialog& d) {
             Click(ButtonNamed(d, "B_OK"));
             // The failed check left the dialog shown. Escape then rejects it, with the callback
             // run once.
             EXPECT_TRUE(d.isVisible());
             Key(WindowOf(&d), Qt::Key_Escape);
         },
         QDialog::Rejected, 1},
        {"checked Enter with text accepts", true, typeThen([](QDialog& d) { Key(WindowOf(&d), Qt::Key_Return); }),
         QDialog::Accepted, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome out = RunDialog(c.answer, c.checkFirst);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.okRuns, c.okRuns);
    }
}

TEST(OkCancelButtons, CaptionsAreTheProgramsOwn)
{
    EnsureGuiApp();
    QDialog d;
    // When no names are given, the buttons are named OkBtn and CancelBtn and carry the program's
    // own Chinese captions.
    OkCancelButtons(&d);
    ASSERT_NE(ButtonNamed(d, "OkBtn"), nullptr);
    ASSERT_NE(ButtonNamed(d, "CancelBtn"), nullptr);
    EXPECT_EQ(ButtonNamed(d, "OkBtn")->text(), QString::fromUtf8("确定"));
    EXPECT_EQ(ButtonNamed(d, "CancelBtn")->text(), QString::fromUtf8("取消"));
}
