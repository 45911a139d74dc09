// What a screen reader finds, read in process through Qt's accessibility: the
// main window's drawn lines and its meter while a file plays, the buttons'
// names, and the labels of a dialog's edits.
#include "sim.h"

#include <QAccessible>
#include <QApplication>
#include <QWidget>
#include <cmath>
#include <functional>

namespace enginetest {
namespace {

QAccessibleInterface *FindInterface(QAccessibleInterface *root, const std::function<bool(QAccessibleInterface *)> &is)
{
    if (!root)
        return nullptr;
    if (is(root))
        return root;
    for (int i = 0; i < root->childCount(); i++)
        if (QAccessibleInterface *found = FindInterface(root->child(i), is))
            return found;
    return nullptr;
}

QAccessibleInterface *TopLevel(const QString &title)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().contains(title))
            return QAccessible::queryAccessibleInterface(w);
    return nullptr;
}

// 16-bit stereo frames whose left peak is `left` and right peak `right`.
Bytes SquareFrames(uint32_t frames, int16_t left, int16_t right)
{
    Bytes b;
    for (uint32_t i = 0; i < frames; i++) {
        const int sign = (i / 50) % 2 ? -1 : 1;
        for (int16_t v : {(int16_t)(sign * left), (int16_t)(sign * right)}) {
            b.push_back((uint8_t)(v & 0xFF));
            b.push_back((uint8_t)((uint16_t)v >> 8));
        }
    }
    return b;
}

class AccessTest : public EngineTest {};

TEST_F(AccessTest, MainWindowReadsItsLinesAndItsMeterWhileAFilePlays)
{
    Start();
    WriteAll(Path("tone.wav"), WaveFile(44100, 2, 16, SquareFrames(44100 * 4, 16384, 4096)));
    snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("tone.wav").c_str());
    ASSERT_TRUE(EnterPlayMode());
    RedrawFileLines();
    Command(IDM_START);
    TestRunFor(500);
    // Nobody reads the window yet (the toolkit's own look-ups as it shows a
    // window do not count): the meter is not described for nobody.
    if (!QAccessible::isActive()) {
        EXPECT_FALSE(AccessibleClientsListen());
    }
    QAccessibleInterface *frame = TopLevel("KELDAP");
    ASSERT_NE(frame, nullptr);
    TestRunFor(1500);
    ASSERT_TRUE(Running);
    QAccessibleInterface *client = FindInterface(
        frame, [](QAccessibleInterface *i) { return i->textInterface() && i->role() == QAccessible::Client; });
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->text(QAccessible::Name).toStdString(), Text(MainWindow));

    // The lines in reading order: the folder, the file, then the format and the figures.
    const QString text = client->textInterface()->text(0, client->textInterface()->characterCount());
    const QStringList rows = text.split('\n');
    ASSERT_GE(rows.size(), 4) << text.toStdString();
    EXPECT_EQ(rows[0].toStdString(), (dir.string() + "/").substr(0, 35));  // the line's 35 characters
    EXPECT_EQ(rows[1].toStdString(), "tone.wav");
    EXPECT_TRUE(rows[2].startsWith("44 kHz Pos:")) << rows[2].toStdString();
    EXPECT_TRUE(rows[3].startsWith("16 bit Total:")) << rows[3].toStdString();

    for (const char *name : {"Play", "Stop", "Pause"})
        EXPECT_NE(FindInterface(client,
                                [name](QAccessibleInterface *i) {
                                    return i->role() == QAccessible::Button && i->text(QAccessible::Name) == name;
                                }),
                  nullptr)
            << name;

    // The meter is described from the next reading on, now that a client has read the window.
    TestRunFor(500);
    ASSERT_TRUE(Running);
    QAccessibleInterface *meter =
        FindInterface(client, [](QAccessibleInterface *i) { return i->role() == QAccessible::ProgressBar; });
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->text(QAccessible::Name).toStdString(), "Level meter");
    // 16384 and 4096 of 32768: -6.0 and -18.1 dB.
    EXPECT_EQ(meter->text(QAccessible::Value).toStdString(), "left -6.0 dB, right -18.1 dB");
    ASSERT_NE(meter->valueInterface(), nullptr);
    EXPECT_NEAR(meter->valueInterface()->currentValue().toDouble(), -6.02, 0.01);
    EXPECT_FALSE(meter->rect().isEmpty());
    Command(IDM_STOP);
}

// A static text names the edit that follows it ("file Name" for the name's edit).
TEST_F(AccessTest, DialogEditsAreLabelledByTheirStaticTexts)
{
    Start();
    std::string named;
    TestOnNextDialog([&named](HWND dialog) {
        if (QAccessibleInterface *top = TopLevel(QString::fromStdString(EngineTest::Text(dialog)))) {
            FindInterface(top, [&named](QAccessibleInterface *i) {
                if (i->role() == QAccessible::EditableText && !i->text(QAccessible::Name).isEmpty())
                    named += i->text(QAccessible::Name).toStdString() + ";";
                return false;
            });
        }
        TestClickDlgItem(IDCANCEL);
    });
    Command(IDM_NEW);
    TestRunUntilIdle();
    EXPECT_EQ(named, "file Name;");  // the time limit's edit has no static text before it
}

}  // namespace
}  // namespace enginetest
