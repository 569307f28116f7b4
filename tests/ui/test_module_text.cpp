// Module titles with the characters of their formats' code pages, played in
// the real main window: the info zone shows them as the file holds them, drawn
// and as a screen reader reads them.
#include "mainwnd_fixture.h"
#include "modgen.h"
#include "qt/wininternal.h"
#include "render.h"
#include "winloop.h"

#include <QString>
#include <QWidget>

using modgen::Format;

namespace {

// The zone's text as a screen reader reads it.
QString ZoneText(HWND zone) { return qxp::windowWidget(zone)->accessibleDescription(); }

class ModuleText : public mw::MainWindow {};

TEST_F(ModuleText, TitlesShowTheirFormatsCharactersInTheInfoZone)
{
    struct Case {
        const char *file;
        Format format;
        const char *title;
        QString shown;
    } cases[] = {
        {"cafe.mod", Format::MOD, "Caf\xE9 \xE9t\xE9", QStringLiteral(u"Caf\u00E9 \u00E9t\u00E9")},
        {"box.s3m", Format::S3M, "\xDA\xC4\xBF Box \xB3", QStringLiteral(u"\u250C\u2500\u2510 Box \u2502")},
        {"box.xm", Format::XM, "\xC9\xCD\xBB XM \xBA", QStringLiteral(u"\u2554\u2550\u2557 XM \u2551")},
        {"box.it", Format::IT, "\xB0\xB1\xB2 IT \xDB", QStringLiteral(u"\u2591\u2592\u2593 IT \u2588")},
    };
    GenOptions.ScrollingText = 0;
    Open();
    const HWND zone = Item(ID_INFOZONE);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Play(modgen::writeSong(mw::TestDir(), c.file, c.title, 30, 0, c.format));
        EXPECT_TRUE(qxt::pumpUntil([&] { return ZoneText(zone).contains(c.shown); })) << ZoneText(zone).toStdString();
        // Drawn as the same title given as UTF-8 is drawn.
        const QImage drawn = qxt::windowPixels(zone).copy(3, 4, 307, 23);
        WinSendMsg(zone, IZM_SETTITLE, MPFROMP(c.shown.toUtf8().constData()), MPFROMP("MikMod.dll"));
        qxt::pumpIdle();
        EXPECT_EQ(qxt::windowPixels(zone).copy(3, 4, 307, 23), drawn);
        // Stopped, then emptied, so that the next one plays at once.
        Cmd(QC_STOP);
        qxt::pumpUntil([] { return tid.load() == 0; });
        Cmd(QC_STOP);
        qxt::pumpIdle();
    }
}

}  // namespace
