// Presentation-parameter font texts and colours, and the program's texts, for Qt.
#include "gpifont.h"

#include <QString>
#include <QStringList>

#include <cstring>

namespace qxp {

namespace {

QString familyFor(const QString &face)
{
    const QString f = face.trimmed().toLower();
    if (f == "system vio" || f == "courier" || f == "system monospaced")
        return QStringLiteral("DejaVu Sans Mono");
    if (f == "tms rmn" || f == "times new roman")
        return QStringLiteral("DejaVu Serif");
    return QStringLiteral("DejaVu Sans");
}

}  // namespace

bool fontFromPresParam(const char *pszFont, QFont *pfont)
{
    if (!pszFont || !pfont)
        return false;
    const QStringList parts =
        QString::fromLatin1(pszFont, static_cast<qsizetype>(strnlen(pszFont, 256))).split(QLatin1Char('.'));
    if (parts.size() < 2)
        return false;
    bool ok = false;
    const int points = parts[0].toInt(&ok);
    if (!ok || points <= 0 || points > 200 || parts[1].trimmed().isEmpty())
        return false;

    QFont font(familyFor(parts[1]));
    // Pixels, not points: the layout is in pixels and must not change with
    // the screen's reported resolution.
    font.setPixelSize((points * 96 + 36) / 72);
    // Whole-pixel advances, so that a measured width is the drawn width.
    font.setHintingPreference(QFont::PreferFullHinting);
    for (int i = 2; i < parts.size(); ++i) {
        const QString attr = parts[i].trimmed().toLower();
        if (attr == "bold")
            font.setBold(true);
        else if (attr == "italic")
            font.setItalic(true);
        else if (attr == "underscore")
            font.setUnderline(true);
        else if (attr == "strikeout")
            font.setStrikeOut(true);
    }
    *pfont = font;
    return true;
}

QFont defaultFont()
{
    QFont font;
    fontFromPresParam("10.System Proportional", &font);
    return font;
}

QColor presColor(HWND hwnd, ULONG id, const QColor &fallback)
{
    ULONG rgb = 0;
    if (WinQueryPresParam(hwnd, id, 0, nullptr, sizeof rgb, &rgb, 0) != sizeof rgb)
        return fallback;
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace qxp
