// Draws every image resource of the player and writes it as PNG; optionally a
// contact sheet and a mock of the main window for looking at them.
#include "art.h"
#include "resid.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

// Writes the catalogue's images as PNG files plus the icon as SVG, then builds any contact sheet
// or window mock asked for. main() needs the output folder first; after that come pairs of option
// and path. stored() gives both the files and the sheet their pixels, reduced to an item's palette
// where it has one. The sheet draws straight from the catalogue, whereas the mock reads the PNGs
// back from the output folder, so the catalogue must be written before it. Failed reads or writes
// end the run with 1, bad usage with 2.
QImage stored(const art::Item &item)
{
    const QImage img = item.draw();
    return item.palette ? art::indexed(img, *item.palette) : img;
}

// The contact sheet: every image at 1x and 4x with its file name.
QImage contactSheet()
{
    // The background is far wider than a cell, so it is recognised by file name and gets a band of
    // its own instead of a grid place.
    const QString background = QString::number(BMP_BACKGROUND) + ".png";
    const auto &items = art::catalogue();
    // A cell fits a 40-pixel image: margin 10, 1x copy within 48, 4x copy 160, together 218 of
    // 220. A row fits 64 pixels at 4x plus the text.
    const int cols = 6, cell = 4 * 40 + 60, rowH = 4 * 64 + 30;
    int wide = 0;
    for (const auto &it : items)
        wide += it.file == background;
    // Rounds up, so a partly filled last row still gets its height: 13 images in 6 columns give
    // (13 + 5) / 6 = 3 rows.
    const int rows = int(items.size() - wide + cols - 1) / cols;
    QImage sheet(cols * cell, rows * rowH + 2 * (108 + 20), QImage::Format_RGB32);
    sheet.fill(QColor(150, 150, 150));
    QPainter p(&sheet);
    QFont f;
    f.setPixelSize(11);
    p.setFont(f);
    int y = 10, k = 0;
    for (const auto &it : items) {
        // ARGB keeps the transparency of the icons, so the sheet's grey shows through around them.
        const QImage img = stored(it).convertToFormat(QImage::Format_ARGB32);
        if (it.file == background) {
            p.drawImage(10, y, img);
            p.drawImage(360, y, img.scaled(img.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation));
            p.drawText(10, y + 124, it.file);
            // Moves the grid down 256 pixels, the same amount the sheet height reserves as 2 *
            // (108 + 20). Since k is not advanced, the background has to precede the grid images
            // in the catalogue; otherwise it would land on the first row.
            y += 2 * 108 + 40;
            continue;
        }
        const int x = (k % cols) * cell + 10, yy = y + (k / cols) * rowH;
        p.drawImage(x, yy, img);
        p.drawImage(x + 48, yy, img.scaled(img.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        p.drawText(x, yy + 4 * img.height() + 14, it.file + "  " + it.caption);
        ++k;
    }
    return sheet;
}

// Draws img with its lower left corner at (x, y) of a canvas whose origin is
// at the lower left, as the window system places glyphs.
void blit(QPainter &p, int canvasH, const QImage &img, int x, int y)
{
    // A 13-pixel glyph at y = 3 on a 62-pixel canvas gets its top row at 62 - 3 - 13 = 46.
    p.drawImage(x, canvasH - y - img.height(), img);
}

// Reads a resource back from its PNG. A missing or unreadable file ends the whole program, so
// callers need not test for a null image.
QImage load(const QString &dir, int id)
{
    QImage img(dir + "/" + QString::number(id) + ".png");
    if (img.isNull()) {
        std::fprintf(stderr, "resgen: cannot read %d.png\n", id);
        std::exit(1);
    }
    return img.convertToFormat(QImage::Format_RGB32);
}

// The main window as its painting would show it: background, raised buttons
// of template IDD_MAINWND at two pixels a dialog unit, the info zone and the
// volume bars.
QImage mockWindow(const QString &dir, bool mini)
{
    const int W = 326, H = mini ? 74 : 110;
    QImage win(W, H, QImage::Format_RGB32);
    win.fill(QColor(204, 204, 204));
    QPainter p(&win);
    // In the loop below y counts up from the bottom edge in both images, so the mini window shows
    // the lower part of the marble, bitmap rows 37 to 104.
    const QImage bg = load(dir, BMP_BACKGROUND);
    // Bitmap pixel (x, y) at window pixel (x, y) inside the 3-pixel border.
    for (int y = 3; y < H - 3; ++y)
        for (int x = 3; x < 323; ++x)
            win.setPixel(x, H - 1 - y, bg.pixel(x, 107 - y));
    // Three nested rings, the outermost with the strongest contrast. The dark lines come second
    // and therefore own the two corners they share with the light ones.
    for (int i = 0; i < 3; ++i) {
        p.setPen(QColor(i == 0 ? 240 : 214, i == 0 ? 240 : 214, i == 0 ? 240 : 214));
        p.drawLine(i, i, W - 1 - i, i);
        p.drawLine(i, i, i, H - 1 - i);
        p.setPen(QColor(i == 0 ? 40 : 120, i == 0 ? 40 : 120, i == 0 ? 40 : 120));
        p.drawLine(i, H - 1 - i, W - 1 - i, H - 1 - i);
        p.drawLine(W - 1 - i, i, W - 1 - i, H - 1 - i);
    }
    if (!mini) {
        struct B {
            int x, face;
        };
        // x is in dialog units, doubled to pixels below. The four transport buttons are 13 units
        // (26 pixels) apart but 28 pixels wide, so neighbours overlap by two; drawing from right
        // to left leaves the left one on top.
        const B buttons[] = {{143, BMP_CLOSE},  {127, BMP_OPEN}, {111, BMP_SETTINGS}, {95, BMP_QUEUEVIEW},
                             {79, BMP_MODINFO}, {63, BMP_MIXER}, {41, BMP_NEXT},      {28, BMP_STOP},
                             {15, BMP_PLAY},    {2, BMP_PREV}};
        for (const B &b : buttons) {
            const int bx = b.x * 2, by = 2, bw = 28, bh = 22;
            const int top = H - by - bh;
            p.fillRect(bx, top, bw, bh, QColor(204, 204, 204));
            p.setPen(QColor(0, 0, 0));
            // A one-pixel pen makes drawRect cover one pixel more than the size given, hence the -
            // 1 to stay within 28 x 22.
            p.drawRect(bx, top, bw - 1, bh - 1);
            p.setPen(QColor(255, 255, 255));
            p.drawLine(bx + 1, top + 1, bx + bw - 3, top + 1);
            p.drawLine(bx + 1, top + 1, bx + 1, top + bh - 3);
            p.setPen(QColor(128, 128, 128));
            p.drawLine(bx + 1, top + bh - 2, bx + bw - 2, top + bh - 2);
            p.drawLine(bx + bw - 2, top + 1, bx + bw - 2, top + bh - 2);
            const QImage f = load(dir, b.face);
            // Centred with integer halving: a 20-pixel face sits 4 from the left and 1 from the
            // top, the 21-pixel one at 3 and 0.
            p.drawImage(bx + (bw - f.width()) / 2, top + (bh - f.height()) / 2, f);
        }
    }
    // The info zone, drawn in its own coordinates.
    const int zx = 6, zy = mini ? 6 : 42;
    // With zy at 42 or 6, the zone's top is 6 pixels below the window's top in both layouts: 110 -
    // 42 - 62 and 74 - 6 - 62.
    QImage zone(313, 62, QImage::Format_RGB32);
    zone.fill(Qt::black);
    {
        // The enclosing block ends this painter before the finished zone is copied into the
        // window.
        QPainter z(&zone);
        z.setPen(QColor(128, 128, 128));
        z.drawLine(0, 0, 312, 0);
        z.drawLine(0, 0, 0, 61);
        z.setPen(Qt::white);
        z.drawLine(0, 61, 312, 61);
        z.drawLine(312, 0, 312, 61);
        z.setPen(QColor(255, 0, 0));
        QFont f;
        f.setPixelSize(14);
        z.setFont(f);
        // The y value is the text's baseline, here row 20 from the top.
        z.drawText(3 + 4, 62 - 7 - 35 + 0, "Ballad of the Broken Oscillator");
        blit(z, 62, load(dir, BMP_LBL_PLAYING), 162, 18);
        // Each glyph starts where the one before ends: small ones step by their width of 10 and
        // read " 3/12"; the big ones, 21 wide with a 10-wide colon, read " 4:07" and end at 310,
        // inside the frame.
        blit(z, 62, load(dir, BMP_SMALL_BLANK), 162, 3);
        blit(z, 62, load(dir, BMP_SMALL_3), 172, 3);
        blit(z, 62, load(dir, BMP_SLASH), 182, 3);
        blit(z, 62, load(dir, BMP_SMALL_1), 192, 3);
        blit(z, 62, load(dir, BMP_SMALL_2), 202, 3);
        blit(z, 62, load(dir, BMP_BIG_BLANK), 216, 3);
        blit(z, 62, load(dir, BMP_BIG_4), 237, 3);
        blit(z, 62, load(dir, BMP_COLON_LIT), 258, 3);
        blit(z, 62, load(dir, BMP_BIG_0), 268, 3);
        blit(z, 62, load(dir, BMP_BIG_7), 289, 3);
        // Volume bars over the zone's lower left (volume 96).
        const int level = 96 * 50 / 128;
        // 96 * 50 / 128 gives level 37, so bars 0 to 36 are lit: 17 green, 17 yellow and 3 red.
        for (int i = 0; i < 50; ++i) {
            static const QColor lit[3] = {QColor(0, 255, 0), QColor(255, 255, 0), QColor(255, 0, 0)};
            static const QColor dim[3] = {QColor(0, 128, 0), QColor(128, 128, 0), QColor(128, 0, 0)};
            const int band = i < 17 ? 0 : (i < 34 ? 1 : 2);
            z.setPen(i < level ? lit[band] : dim[band]);
            // Each bar is two pixels wide with a gap of one; the last covers columns 154 and 155,
            // left of the label at 162.
            const int x = 2 + 5 + 3 * i;
            z.drawLine(x, 62 - 1 - (2 + 9), x, 62 - 1 - (2 + 20));
            z.drawLine(x + 1, 62 - 1 - (2 + 9), x + 1, 62 - 1 - (2 + 20));
        }
    }
    blit(p, H, zone, zx, zy);
    return win;
}

QImage scaled(const QImage &img, int k)
{
    return img.scaled(img.size() * k, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

}  // namespace

int main(int argc, char **argv)
{
    // Lets the generator run without a display, while a platform chosen by the caller wins. It
    // must be set before the application object is constructed, which reads it.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: resgen OUTDIR [--sheet FILE] [--mock FILE]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "resgen: cannot create %s\n", argv[1]);
        return 1;
    }
    {
        // The block closes the SVG file before the PNGs are written.
        QFile svg(out + "/ptr816.svg");
        if (!svg.open(QIODevice::WriteOnly | QIODevice::Truncate) || svg.write(art::iconSvg().toUtf8()) < 0) {
            std::fprintf(stderr, "resgen: cannot write ptr816.svg\n");
            return 1;
        }
    }
    for (const auto &it : art::catalogue()) {
        if (!stored(it).save(out + "/" + it.file, "PNG")) {
            std::fprintf(stderr, "resgen: cannot write %s\n", qPrintable(it.file));
            return 1;
        }
    }
    // Takes arguments two at a time and stops when no path follows.
    for (int i = 2; i + 1 < argc; i += 2) {
        const QString opt = QString::fromLocal8Bit(argv[i]), path = QString::fromLocal8Bit(argv[i + 1]);
        QImage img;
        if (opt == "--sheet") {
            img = contactSheet();
        } else if (opt == "--mock") {
            const QImage full = mockWindow(out, false), mini = mockWindow(out, true);
            // Both windows at 3x with 10 pixels around and between them.
            img = QImage(3 * 326 + 20, 3 * (110 + 74) + 30, QImage::Format_RGB32);
            img.fill(QColor(90, 100, 110));
            QPainter p(&img);
            p.drawImage(10, 10, scaled(full, 3));
            p.drawImage(10, 20 + 3 * 110, scaled(mini, 3));
            p.end();
            // Also keeps the full window at its real size, beside the enlarged picture.
            mockWindow(out, false).save(path + ".1x.png");
        } else {
            std::fprintf(stderr, "resgen: unknown option %s\n", argv[i]);
            return 2;
        }
        // No format is passed, so the path's suffix decides it.
        if (!img.save(path)) {
            std::fprintf(stderr, "resgen: cannot write %s\n", argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
