// What a screen reader finds on the main window: the buttons' descriptions,
// the volume as a slider it can read and set, a song display that speaks
// up for a new song or state but not for every tick of its clock, only the
// buttons that show, and the popup menu as the window's menu bar.
#include "mainbuttons.h"
#include "mainwnd_fixture.h"

#include <QAccessible>
#include <QRegularExpression>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qt/wininternal.h"
#include "winloop.h"

namespace {

using mw::MainWindow;

QAccessibleInterface *Iface(HWND hwnd) { return QAccessible::queryAccessibleInterface(qxp::windowWidget(hwnd)); }

TEST_F(MainWindow, EveryButtonIsDescribedByItsBubbleText)
{
    Open();
    for (ULONG id : {ID_PREV, ID_PLAY, ID_STOP, ID_NEXT, ID_MODINFO, ID_QUEUEVIEW, ID_SETTINGS, ID_OPEN, ID_CLOSE}) {
        SCOPED_TRACE(id);
        QAccessibleInterface *a = Iface(Item(id));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::Button);
        ASSERT_NE(BubbleText(id), nullptr);
        EXPECT_EQ(a->text(QAccessible::Description), QString::fromUtf8(BubbleText(id)));
    }
}

TEST_F(MainWindow, TheVolumeIsASliderFromNoneTo128)
{
    Open();
    QAccessibleInterface *a = Iface(Item(ID_VOLUME));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Slider);
    QAccessibleValueInterface *v = a->valueInterface();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->minimumValue().toInt(), 0);
    EXPECT_EQ(v->maximumValue().toInt(), 128);
    WinSendMsg(Item(ID_VOLUME), VCM_SETVOLUME, MPFROMLONG(40), MPVOID);
    EXPECT_EQ(v->currentValue().toInt(), 40);
    struct Case {
        int set, got;
    };
    for (const Case c : {Case{100, 100}, Case{500, 128}, Case{-3, 0}, Case{7, 7}}) {
        SCOPED_TRACE(c.set);
        v->setCurrentValue(c.set);
        EXPECT_EQ(md_volume, c.got);
        EXPECT_EQ(v->currentValue().toInt(), c.got);
    }
}

// What the display announces becomes the widget's description (the toolkit
// tells readers of every change to it); what it shows is read on request.
TEST_F(MainWindow, TheSongDisplayAnnouncesSongsAndStatesNotTheClock)
{
    Open();
    const HWND zone = WinWindowFromID(hwnd, ID_INFOZONE);
    QAccessibleInterface *a = Iface(zone);
    ASSERT_NE(a, nullptr);
    QWidget *w = qxp::windowWidget(zone);
    Play(mw::MakeModule("clock.xm", "Clock Song", 30));
    ASSERT_TRUE(qxt::pumpUntil([&] { return w->accessibleDescription().contains("Clock Song"); }))
        << "the new song was not announced";

    // Two ticks of the clock: the text a reader asks for moves on, but every
    // announcement in that time (the song's name read late, say) brings more
    // news than the clock.
    std::vector<QString> announced{w->accessibleDescription()};
    auto watch = [&] {
        if (w->accessibleDescription() != announced.back())
            announced.push_back(w->accessibleDescription());
        return a->text(QAccessible::Description);
    };
    const QString start = watch();
    QString second;
    ASSERT_TRUE(qxt::pumpUntil([&] { return (second = watch()) != start; }));
    ASSERT_TRUE(qxt::pumpUntil([&] {
        const QString now = watch();
        return now != start && now != second;
    }));
    const QRegularExpression clock(", \\d+:\\d\\d,");
    for (size_t i = 1; i < announced.size(); ++i)
        EXPECT_NE(QString(announced[i]).remove(clock).toStdString(),
                  QString(announced[i - 1]).remove(clock).toStdString())
            << "the clock was announced: " << announced[i].toStdString();

    Cmd(QC_PLAYPAUSE);
    EXPECT_TRUE(qxt::pumpUntil([&] { return w->accessibleDescription().startsWith("Paused"); }))
        << "the pause was not announced";
    EXPECT_EQ(w->accessibleDescription(), a->text(QAccessible::Description));
}

// The accessible names of the window's buttons that a reader finds.
std::vector<std::string> ButtonsFound(HWND hwnd)
{
    std::vector<std::string> names;
    QAccessibleInterface *a = Iface(hwnd);
    for (int i = 0; a && i < a->childCount(); ++i)
        if (a->child(i)->role() == QAccessible::Button)
            names.push_back(a->child(i)->text(QAccessible::Name).toStdString());
    return names;
}

QAccessibleInterface *MenuItem(HWND hwnd, const char *name)
{
    QAccessibleInterface *a = Iface(hwnd);
    QAccessibleInterface *bar = a && a->childCount() > 0 ? a->child(a->childCount() - 1) : nullptr;
    if (!bar || bar->role() != QAccessible::MenuBar)
        return nullptr;
    for (int i = 0; i < bar->childCount(); ++i)
        if (bar->child(i)->text(QAccessible::Name) == QLatin1String(name))
            return bar->child(i);
    return nullptr;
}

TEST_F(MainWindow, AReaderFindsTheShownButtonsOnlyAndWorksTheViewsThroughTheMenuBar)
{
    GenOptions.MiniView = 0;
    free(GenOptions.ExtMixer);
    GenOptions.ExtMixer = nullptr;
    Open();
    const std::vector<std::string> &noMixer = qxtest::kMainButtons;
    std::vector<std::string> withMixer = noMixer;
    withMixer.insert(withMixer.begin() + 4, qxtest::kMixerButton);
    EXPECT_EQ(ButtonsFound(hwnd), noMixer);

    // A mixer set in the settings shows its button, as the General page does.
    GenOptions.ExtMixer = static_cast<PSZ>(malloc(sizeof "/usr/bin/pavucontrol"));
    strcpy(GenOptions.ExtMixer, "/usr/bin/pavucontrol");
    WinShowWindow(Item(ID_MIXER), TRUE);
    EXPECT_EQ(ButtonsFound(hwnd), withMixer);

    // The mini view from the menu bar hides every button; back again, all show.
    QAccessibleInterface *mini = MenuItem(hwnd, "Mini View");
    ASSERT_NE(mini, nullptr);
    ASSERT_NE(mini->actionInterface(), nullptr);
    mini->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(qxt::pumpUntil([] { return GenOptions.MiniView == 1; }));
    EXPECT_EQ(ButtonsFound(hwnd), std::vector<std::string>{});
    EXPECT_TRUE(MenuItem(hwnd, "Mini View")->state().checked);
    MenuItem(hwnd, "Mini View")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(qxt::pumpUntil([] { return GenOptions.MiniView == 0; }));
    EXPECT_EQ(ButtonsFound(hwnd), withMixer);
    EXPECT_FALSE(MenuItem(hwnd, "Mini View")->state().checked);
}

}  // namespace
