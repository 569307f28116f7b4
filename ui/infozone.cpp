// The info zone: the main window's display panel with the song title, the
// state label, the song number and queue length, and the play time.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine.h"
#include "genoptions.h"
#include "glyphs.h"
#include "messages.h"
#include "resid.h"
#include "ui.h"
#include "version.h"

#define IZS_IDLE 0
#define IZS_PLAYING 1
#define IZS_STOPPED 2
#define IZS_PAUSED 3

#define CX_CANVAS 850
#define CY_CANVAS 24
// The title window shows 307 columns of the canvas.
#define CX_TITLEWND 307
// Ink can lie a column outside the text box on either side (the left edge
// of a T, the end of an r): the window shows one column before the title's
// origin, and a title fits when its box and those two columns do.
#define CX_BEARING 1
// The title starts this far into the canvas, so the back turn at offset -8
// shows the canvas's own blank columns, never pixels outside it.
#define X_TITLE (8 + CX_BEARING)
// Blank canvas past the title's end, more than the forward turn shows.
#define CX_TRAIL 8

// By glyph index: the digits 0 to 9, then GLYPH_BLANK.
static const ULONG aidBigDigit[11] = {BMP_BIG_0, BMP_BIG_1, BMP_BIG_2, BMP_BIG_3, BMP_BIG_4,    BMP_BIG_5,
                                      BMP_BIG_6, BMP_BIG_7, BMP_BIG_8, BMP_BIG_9, BMP_BIG_BLANK};
static const ULONG aidSmallDigit[11] = {BMP_SMALL_0, BMP_SMALL_1, BMP_SMALL_2, BMP_SMALL_3, BMP_SMALL_4,    BMP_SMALL_5,
                                        BMP_SMALL_6, BMP_SMALL_7, BMP_SMALL_8, BMP_SMALL_9, BMP_SMALL_BLANK};

static HBITMAP ahbmpBigDigit[11];
static HBITMAP ahbmpSmallDigit[11];
static HBITMAP hbmpSlash, hbmpColonLit, hbmpColonDark;
static HBITMAP hbmpLblPlaying, hbmpLblStopped, hbmpLblPaused, hbmpLblBlank;

static USHORT sZoneState = IZS_IDLE;
static LONG lSongTime = -3;
static ULONG sSongNum = 0;
static ULONG sSongCount = 0;
static char *pszTitle = nullptr;
static char *pszTitle2 = nullptr;
static HDC hdcTitle = 0;
static HPS hpsTitle = 0;
static HBITMAP hbmpTitle = 0;
static LONG cxCanvas = CX_CANVAS;
static LONG lTitleWidth = 0;
static POINTL ptlScroll = {0, 0};
static SHORT sScrollStep = 0;
// What the time cells show, so a tick draws only the cells that change;
// -1 and 0 for a cell whose content is not known.
static const LONG axTimeCell[4] = {216, 237, 268, 289};
static int aiTimeShown[4] = {-1, -1, -1, -1};
static HBITMAP hbmColonShown = 0;
// The count's two glyphs on screen, -1 when not known (a paint draws them
// anew). A long song list queued entry by entry shows 99 for nearly all of
// its entries.
static std::array<int, 2> aiCountShown = {-1, -1};
// What the accessible text last said, so it changes only when the display does.
static char szZoneText[600];
static char szZoneNews[600];  // the text without the clock: what is announced

static void DrawGlyph(HPS hps, HBITMAP hbm, LONG x, LONG y)
{
    POINTL ptl = {x, y};
    WinDrawBitmap(hps, hbm, nullptr, &ptl, 0, 0, DBM_NORMAL);
}

static void DrawLabel(HPS hps, USHORT usState, BOOL fPausedShown)
{
    HBITMAP hbm = hbmpLblBlank;
    if (usState == IZS_PLAYING)
        hbm = hbmpLblPlaying;
    else if (usState == IZS_STOPPED)
        hbm = hbmpLblStopped;
    else if (usState == IZS_PAUSED && fPausedShown)
        hbm = hbmpLblPaused;
    DrawGlyph(hps, hbm, 162, 18);
}

static void DrawColon(HPS hps, LONG lTime) { DrawGlyph(hps, (lTime % 2 == 0) ? hbmpColonLit : hbmpColonDark, 258, 3); }

static void ForgetTimeCells(void)
{
    for (int &i : aiTimeShown)
        i = -1;
    hbmColonShown = 0;
}

static void RememberTimeCells(LONG lTime, HBITMAP hbmColon)
{
    std::array<int, 4> g = TimeGlyphs(lTime);
    for (int i = 0; i < 4; i++)
        aiTimeShown[i] = g[i];
    hbmColonShown = hbmColon;
}

// The colon and the four digits for lTime, each drawn only where it differs
// from what the cell shows.
static void UpdateTimeCells(HPS hps, LONG lTime)
{
    HBITMAP hbmColon = (lTime % 2 == 0) ? hbmpColonLit : hbmpColonDark;
    if (hbmColon != hbmColonShown) {
        DrawGlyph(hps, hbmColon, 258, 3);
        hbmColonShown = hbmColon;
    }
    std::array<int, 4> g = TimeGlyphs(lTime);
    for (int i = 0; i < 4; i++) {
        if (g[i] != aiTimeShown[i]) {
            DrawGlyph(hps, ahbmpBigDigit[g[i]], axTimeCell[i], 3);
            aiTimeShown[i] = g[i];
        }
    }
}

void DrawTime(HPS hps, LONG lTime, HBITMAP *ahbmp)
{
    std::array<int, 4> g = TimeGlyphs(lTime);
    DrawGlyph(hps, ahbmp[g[0]], 216, 3);
    DrawGlyph(hps, ahbmp[g[1]], 237, 3);
    DrawGlyph(hps, ahbmp[g[2]], 268, 3);
    DrawGlyph(hps, ahbmp[g[3]], 289, 3);
}

static void CopyTitle(HPS hps)
{
    POINTL aptl[3] = {{3, 35}, {3 + CX_TITLEWND, 58}, {ptlScroll.x + X_TITLE - CX_BEARING, ptlScroll.y}};
    GpiBitBlt(hps, hpsTitle, 3, aptl, ROP_SRCCOPY, BBO_IGNORE);
}

// One tick of scrolling: what the title window shows moves by the step, and
// only the column that comes in is copied from the canvas. The result is
// CopyTitle's at the new offset, for a fraction of the pixels.
static void ScrollTitle(HWND hwnd, HPS hps)
{
    RECTL rclTitle = {3, 35, 3 + CX_TITLEWND, 58};
    RECTL rclNew;
    if (WinScrollWindow(hwnd, -sScrollStep, 0, &rclTitle, &rclTitle, 0, &rclNew, 0) == RGN_ERROR) {
        CopyTitle(hps);
        return;
    }
    POINTL aptl[3] = {{rclNew.xLeft, rclNew.yBottom},
                      {rclNew.xRight, rclNew.yTop},
                      {ptlScroll.x + X_TITLE - CX_BEARING + rclNew.xLeft - 3, ptlScroll.y + rclNew.yBottom - 35}};
    GpiBitBlt(hps, hpsTitle, 3, aptl, ROP_SRCCOPY, BBO_IGNORE);
}

static BOOL TitleScrolls(void) { return lTitleWidth + 2 * CX_BEARING > CX_TITLEWND && GenOptions.ScrollingText == 1; }

static void UpdateText(HWND hwnd)
{
    char sz[sizeof(szZoneText)];
    FormatZoneText(sz, sizeof(sz), sZoneState, sSongNum, sSongCount, lSongTime, pszTitle);
    if (strcmp(sz, szZoneText) == 0)
        return;
    strcpy(szZoneText, sz);
    // A reader hears a new song or state, not every tick of the clock.
    char szNews[sizeof(szZoneNews)];
    FormatZoneText(szNews, sizeof(szNews), sZoneState, sSongNum, sSongCount, 0, pszTitle);
    if (strcmp(szNews, szZoneNews) != 0) {
        strcpy(szZoneNews, szNews);
        WinSetAccessibleText(hwnd, szZoneText);
    } else {
        WinUpdateAccessibleText(hwnd, szZoneText);
    }
}

// A copy of pszNew, or null when there is no memory for it.
static char *CopyText(PCSZ pszNew)
{
    size_t cb = strlen(pszNew) + 1;
    char *psz = static_cast<char *>(malloc(cb));
    if (psz)
        memcpy(psz, pszNew, cb);
    return psz;
}

static void FreeCanvas(HDC hdc, HPS hps, HBITMAP hbm)
{
    if (hps) {
        GpiSetBitmap(hps, 0);
        GpiDestroyPS(hps);
    }
    if (hbm)
        GpiDeleteBitmap(hbm);
    if (hdc)
        DevCloseDC(hdc);
}

// Puts a canvas cx wide in place of the current one. The current one stays
// until the new one is whole, so a failure leaves the title as it was.
static BOOL MakeCanvas(LONG cx)
{
    HDC hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, 0);
    SIZEL sizl = {cx, CY_CANVAS};
    HPS hps = hdc ? GpiCreatePS(hab, hdc, &sizl, PU_PELS | GPIA_ASSOC) : 0;
    HBITMAP hbm = 0;
    if (hps) {
        BITMAPINFOHEADER2 bmi;
        memset(&bmi, 0, sizeof(bmi));
        bmi.cbFix = 64;
        bmi.cx = static_cast<ULONG>(cx);
        bmi.cy = CY_CANVAS;
        bmi.cPlanes = 1;
        bmi.cBitCount = 24;
        hbm = GpiCreateBitmap(hps, &bmi, 0, nullptr, nullptr);
    }
    if (!hbm || GpiSetBitmap(hps, hbm) == HBM_ERROR) {
        FreeCanvas(hdc, hps, hbm);
        WinGetLastError(hab);
        return FALSE;
    }
    GpiSetBackMix(hps, BM_OVERPAINT);
    GpiSetColor(hps, CLR_RED);
    GpiSetBackColor(hps, CLR_BLACK);
    WinGetLastError(hab);

    FreeCanvas(hdcTitle, hpsTitle, hbmpTitle);
    hdcTitle = hdc;
    hpsTitle = hps;
    hbmpTitle = hbm;
    cxCanvas = cx;
    return TRUE;
}

static void LoadGlyphs(HWND hwnd)
{
    HPS hps = WinGetPS(hwnd);
    for (int i = 0; i < 11; i++) {
        ahbmpBigDigit[i] = GpiLoadBitmap(hps, 0, aidBigDigit[i], 0, 0);
        ahbmpSmallDigit[i] = GpiLoadBitmap(hps, 0, aidSmallDigit[i], 0, 0);
    }
    hbmpSlash = GpiLoadBitmap(hps, 0, BMP_SLASH, 0, 0);
    hbmpColonLit = GpiLoadBitmap(hps, 0, BMP_COLON_LIT, 0, 0);
    hbmpColonDark = GpiLoadBitmap(hps, 0, BMP_COLON_DARK, 0, 0);
    hbmpLblPlaying = GpiLoadBitmap(hps, 0, BMP_LBL_PLAYING, 0, 0);
    hbmpLblStopped = GpiLoadBitmap(hps, 0, BMP_LBL_STOPPED, 0, 0);
    hbmpLblPaused = GpiLoadBitmap(hps, 0, BMP_LBL_PAUSED, 0, 0);
    hbmpLblBlank = GpiLoadBitmap(hps, 0, BMP_LBL_BLANK, 0, 0);
    WinReleasePS(hps);
}

static void SetTitle(HWND hwnd, PCSZ pszText, PCSZ pszSecond)
{
    // Everything the new title needs is made before anything changes: when
    // some of it cannot be, the zone goes on showing the previous title.
    PCSZ pszFirst = pszText ? pszText : "Quavix " QX_VERSION;
    PCSZ pszLine2 = !pszText ? "A module player" : pszSecond ? pszSecond : "";
    char *pszNew = CopyText(pszFirst);
    char *pszNew2 = pszNew ? CopyText(pszLine2) : nullptr;
    if (!pszNew2) {
        free(pszNew);
        return;
    }

    // Measured in the space that draws it: the zone's own space has the
    // main window's font, the canvas the default one.
    BOOL fFits = hpsTitle || MakeCanvas(CX_CANVAS);
    POINTL aptl[TXTBOX_COUNT];
    LONG cch = static_cast<LONG>(strlen(pszNew));
    fFits = fFits && GpiQueryTextBox(hpsTitle, cch, pszNew, TXTBOX_COUNT, aptl);
    LONG lWidth = fFits ? aptl[TXTBOX_BOTTOMRIGHT].x - aptl[TXTBOX_BOTTOMLEFT].x : 0;
    // A title wider than the canvas gets a canvas that holds all of it.
    LONG cxNeeded = X_TITLE + lWidth + CX_TRAIL;
    if (fFits && (cxNeeded > cxCanvas || (cxCanvas > CX_CANVAS && cxNeeded <= CX_CANVAS)))
        fFits = MakeCanvas(cxNeeded > CX_CANVAS ? cxNeeded : CX_CANVAS);
    if (!fFits) {
        free(pszNew);
        free(pszNew2);
        return;
    }

    free(pszTitle);
    free(pszTitle2);
    pszTitle = pszNew;
    pszTitle2 = pszNew2;
    lTitleWidth = lWidth;
    if (!pszText) {
        lSongTime = -3;
        sZoneState = IZS_IDLE;
    } else if (pszSecond) {
        lSongTime = -2;
        sZoneState = IZS_PLAYING;
    }

    HPS hps = WinGetPS(hwnd);
    DrawLabel(hps, sZoneState, FALSE);
    DrawGlyph(hps, hbmpColonDark, 258, 3);
    DrawTime(hps, lSongTime, ahbmpBigDigit);
    RememberTimeCells(lSongTime, hbmpColonDark);

    // The whole canvas is cleared, so no earlier title shows past this one.
    ptlScroll.x = 0;
    POINTL ptl = {X_TITLE, 7};
    RECTL rcl = {0, 0, cxCanvas, CY_CANVAS};
    GpiCharStringPosAt(hpsTitle, &ptl, &rcl, CHS_OPAQUE, cch, pszTitle, nullptr);
    CopyTitle(hps);
    WinReleasePS(hps);

    sScrollStep = 0;
    if (TitleScrolls()) {
        WinStartTimer(hab, hwnd, TID_INFOZONE, 40);
        sScrollStep = 1;
    } else {
        WinStartTimer(hab, hwnd, TID_INFOZONE, 500);
    }
    UpdateText(hwnd);
}

static void DrawSongNum(HWND hwnd, HPS hps)
{
    std::array<int, 2> g = SongNumGlyphs(sSongNum);
    DrawGlyph(hps, ahbmpSmallDigit[g[1]], 172, 3);
    DrawGlyph(hps, ahbmpSmallDigit[g[0]], 162, 3);
    UpdateText(hwnd);
}

static void ShowSongCount(HWND hwnd)
{
    std::array<int, 2> g = SongCountGlyphs(sSongCount);
    if (g != aiCountShown) {
        HPS hps = WinGetPS(hwnd);
        DrawGlyph(hps, ahbmpSmallDigit[g[0]], 192, 3);
        DrawGlyph(hps, ahbmpSmallDigit[g[1]], 202, 3);
        WinReleasePS(hps);
        aiCountShown = g;
    }
    UpdateText(hwnd);
}

static void Paint(HWND hwnd)
{
    RECTL rcl;
    HPS hps = WinBeginPaint(hwnd, 0, &rcl);
    WinFillRect(hps, &rcl, CLR_BLACK);
    POINTL ptl = {0, 0};
    GpiSetColor(hps, CLR_WHITE);
    GpiMove(hps, &ptl);
    ptl = {312, 0};
    GpiLine(hps, &ptl);
    ptl = {312, 61};
    GpiLine(hps, &ptl);
    GpiSetColor(hps, CLR_DARKGRAY);
    ptl = {0, 61};
    GpiLine(hps, &ptl);
    ptl = {0, 0};
    GpiLine(hps, &ptl);
    DrawLabel(hps, sZoneState, TRUE);
    DrawGlyph(hps, hbmpSlash, 182, 3);
    CopyTitle(hps);
    DrawTime(hps, lSongTime, ahbmpBigDigit);
    DrawColon(hps, lSongTime);
    // Cells outside the paint's rectangle kept their old glyphs: then the
    // next tick draws them all.
    if (rcl.xLeft <= axTimeCell[0] && rcl.xRight >= axTimeCell[3] + 21 && rcl.yBottom <= 3 && rcl.yTop >= 28)
        RememberTimeCells(lSongTime, (lSongTime % 2 == 0) ? hbmpColonLit : hbmpColonDark);
    else
        ForgetTimeCells();
    WinEndPaint(hps);
    aiCountShown = {-1, -1};
    WinSendMsg(hwnd, IZM_SETSONGNUM, MPFROMLONG(sSongNum), MPVOID);
    WinSendMsg(hwnd, IZM_SETSONGCOUNT, MPFROMLONG(sSongCount), MPVOID);
}

static void Tick(HWND hwnd)
{
    MODULE *pMod = Player_GetModule();
    if (pMod)
        lSongTime = static_cast<LONG>(pMod->sngtime >> 10);
    if (lSongTime < 0 && sScrollStep == 0)
        return;
    HPS hps = WinGetPS(hwnd);
    if (lSongTime >= 0) {
        UpdateTimeCells(hps, lSongTime);
        UpdateText(hwnd);
    }
    if (sScrollStep != 0) {
        LONG lEnd = lTitleWidth - 300;
        if (ptlScroll.x == lEnd)
            sScrollStep = -1;
        else if (ptlScroll.x == -8)
            sScrollStep = 1;
        ptlScroll.x += sScrollStep;
        ScrollTitle(hwnd, hps);
    }
    WinReleasePS(hps);
}

MRESULT fnInfoZone(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE:
        WinSetAccessibleName(hwnd, "Song display");
        LoadGlyphs(hwnd);
        WinStartTimer(hab, hwnd, TID_INFOZONE, 500);
        MakeCanvas(CX_CANVAS);
        WinSendMsg(hwnd, IZM_SETTITLE, MPVOID, MPVOID);
        break;
    case WM_PAINT: Paint(hwnd); return 0;
    case WM_TIMER: Tick(hwnd); break;
    case WM_DESTROY:
        WinStopTimer(hab, hwnd, TID_INFOZONE);
        free(pszTitle);
        free(pszTitle2);
        pszTitle = pszTitle2 = nullptr;
        FreeCanvas(hdcTitle, hpsTitle, hbmpTitle);
        hdcTitle = 0;
        hpsTitle = 0;
        hbmpTitle = 0;
        cxCanvas = CX_CANVAS;
        szZoneText[0] = 0;
        szZoneNews[0] = 0;
        ForgetTimeCells();
        break;
    case DM_DRAGOVER: return MRFROM2SHORT(DOR_DROP, DO_UNKNOWN);
    case DM_DROP:
    case WM_BUTTON1MOTIONSTART:
    case WM_BUTTON2MOTIONSTART:
    case WM_CONTEXTMENU: WinSendMsg(WinQueryWindow(hwnd, QW_PARENT), msg, mp1, mp2); break;
    case IZM_SETTITLE: SetTitle(hwnd, static_cast<PCSZ>(PVOIDFROMMP(mp1)), static_cast<PCSZ>(PVOIDFROMMP(mp2))); break;
    case IZM_SETSONGNUM: {
        sSongNum = LONGFROMMP(mp1);
        HPS hps = WinGetPS(hwnd);
        DrawSongNum(hwnd, hps);
        WinReleasePS(hps);
        break;
    }
    case IZM_SETSONGCOUNT:
        sSongCount = LONGFROMMP(mp1);
        ShowSongCount(hwnd);
        break;
    case IZM_SETSCROLL:
        sScrollStep = 0;
        if (LONGFROMMP(mp1) == 0) {
            ptlScroll.x = 0;
            HPS hps = WinGetPS(hwnd);
            CopyTitle(hps);
            WinReleasePS(hps);
        } else if (TitleScrolls()) {
            sScrollStep = 1;
        }
        return 0;
    case IZM_SETSTOPPED:
        lSongTime = -3;
        sZoneState = IZS_STOPPED;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        UpdateText(hwnd);
        break;
    case IZM_TOGGLEPAUSE:
        sZoneState = sZoneState == IZS_PAUSED ? IZS_PLAYING : IZS_PAUSED;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        UpdateText(hwnd);
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
