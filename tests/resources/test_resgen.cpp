// The committed images are exactly what the generator draws: no file is
// stale, missing or left over.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>

#include "testdir.h"

// Runs the generator as a child process into an emptied scratch directory, then compares file
// names and contents with the committed directory. PNGs are compared as decoded images, SVGs byte
// for byte.
TEST(ResourceGenerator, RedrawsTheCommittedImagesPixelForPixel)
{
    const QString out = QString::fromStdString(qxtest::TempDir()) + "/images";
    // Images left from an earlier run would be listed as drawn and could hide one the generator no
    // longer makes.
    QDir(out).removeRecursively();

    QProcess gen;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");  // the tool's Qt start-up, not ours to judge
    gen.setProcessEnvironment(env);
    gen.start(QX_RESGEN, {out});
    // False on a failed start as well as after 60 seconds. The exit code means something only
    // after a normal exit, so that is checked first.
    ASSERT_TRUE(gen.waitForFinished(60000));
    ASSERT_EQ(gen.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().toStdString();

    const QStringList drawn = QDir(out).entryList({"*.png"}, QDir::Files, QDir::Name);
    const QStringList committed = QDir(QX_IMAGES_DIR).entryList({"*.png"}, QDir::Files, QDir::Name);
    // Two empty lists would compare equal and the loop would check nothing.
    ASSERT_FALSE(drawn.isEmpty());
    // Both lists are sorted by name. A leftover committed file shows up only here, as the loop
    // follows the drawn names.
    EXPECT_EQ(drawn, committed);
    for (const QString &name : drawn) {
        const QImage fresh(out + "/" + name), kept(QString(QX_IMAGES_DIR) + "/" + name);
        ASSERT_FALSE(kept.isNull()) << name.toStdString();
        EXPECT_EQ(fresh.format(), kept.format()) << name.toStdString();
        // Image equality compares the colours that indexed pixels resolve to, so a reordered
        // palette needs its own check.
        EXPECT_EQ(fresh.colorTable(), kept.colorTable()) << name.toStdString();
        EXPECT_TRUE(fresh == kept) << name.toStdString() << " differs: run resources/gen/run";
    }
    // The icon's SVG, for the desktop's scalable size.
    const QStringList drawnSvg = QDir(out).entryList({"*.svg"}, QDir::Files, QDir::Name);
    EXPECT_EQ(drawnSvg, QDir(QX_IMAGES_DIR).entryList({"*.svg"}, QDir::Files, QDir::Name));
    for (const QString &name : drawnSvg) {
        QFile fresh(out + "/" + name), kept(QString(QX_IMAGES_DIR) + "/" + name);
        ASSERT_TRUE(fresh.open(QIODevice::ReadOnly) && kept.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(fresh.readAll(), kept.readAll()) << name.toStdString() << " differs: run resources/gen/run";
    }
}
