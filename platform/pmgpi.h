// Drawing: presentation spaces, colours, lines, text, bitmaps, memory device
// contexts and the program's embedded bitmap resources.
#pragma once

// Coordinates are the window system's: origin at the lower left, y up, one
// unit a pixel. Rectangles are inclusive at the lower left and exclusive at
// the upper right unless a call says otherwise.

// Results.
#define GPI_ERROR 0
#define GPI_OK 1
#define DEV_ERROR 0
#define DEV_OK 1
#define HBM_ERROR 0xFFFFFFFFu
#define CLR_ERROR (-255)

// Colour indices of the default palette. The colour each stands for:
// white 255,255,255; black 0,0,0; blue 0,0,255; red 255,0,0; pink 255,0,255;
// green 0,255,0; cyan 0,255,255; yellow 255,255,0; dark gray 128,128,128;
// dark blue 0,0,128; dark red 128,0,0; dark pink 128,0,128; dark green
// 0,128,0; dark cyan 0,128,128; brown 128,128,0; pale gray 204,204,204.
// Background is the window background (white), neutral the ink (black);
// default means neutral as a foreground and background as a back colour.
#define CLR_DEFAULT (-1)
#define CLR_BLACK 0
#define CLR_WHITE 1
#define CLR_BLUE 2
#define CLR_RED 3
#define CLR_PINK 4
#define CLR_GREEN 5
#define CLR_CYAN 6
#define CLR_YELLOW 7
#define CLR_DARKGRAY 8
#define CLR_DARKBLUE 9
#define CLR_DARKRED 10
#define CLR_DARKPINK 11
#define CLR_DARKGREEN 12
#define CLR_DARKCYAN 13
#define CLR_BROWN 14
#define CLR_PALEGRAY 15
#define CLR_BACKGROUND 16
#define CLR_NEUTRAL 17

// Background mixes: what happens under text.
#define BM_ERROR (-1)
#define BM_DEFAULT 0
#define BM_OVERPAINT 1
#define BM_LEAVEALONE 2

// Raster operation and options of GpiBitBlt.
#define ROP_SRCCOPY 1
#define BBO_OR 1u
#define BBO_AND 2u
#define BBO_IGNORE 3u

// GpiCharStringPosAt options.
#define CHS_OPAQUE 0x0010u
#define CHS_CLIP 0x0020u

// The points GpiQueryTextBox fills, relative to the start point.
#define TXTBOX_TOPLEFT 0
#define TXTBOX_BOTTOMLEFT 1
#define TXTBOX_TOPRIGHT 2
#define TXTBOX_BOTTOMRIGHT 3
#define TXTBOX_CONCAT 4
#define TXTBOX_COUNT 5

// WinDrawBitmap flags.
#define DBM_NORMAL 0x0000u
#define DBM_STRETCH 0x0100u
#define DBM_IMAGEATTRS 0x0200u

// Device contexts and presentation-space options.
#define OD_MEMORY 1
#define PU_PELS 0x0001u
#define GPIT_NORMAL 0x0000u
#define GPIT_MICRO 0x0100u
#define GPIA_NOASSOC 0x0000u
#define GPIA_ASSOC 0x0200u

// GpiCreateBitmap option: initialise from the given bits (not supported:
// bitmaps start black and are drawn into).
#define CBM_INIT 0x0001u

// Resource types for WinRegisterResource.
#define RT_POINTER 1u
#define RT_BITMAP 2u

// Error codes WinGetLastError reports after a failed drawing call.
#ifndef PMERR_INVALID_HWND
#define PMERR_INVALID_HWND 0x5101u
#endif
#define PMERR_INV_HPS 0x5102u
#define PMERR_INV_HDC 0x5103u
#define PMERR_INV_HBITMAP 0x5104u
#define PMERR_INV_COLOR_ATTR 0x5105u
#define PMERR_INV_BACKGROUND_MIX_ATTR 0x5106u
#define PMERR_INV_LENGTH_OR_COUNT 0x5107u
#define PMERR_INV_OR_INCOMPAT_OPTIONS 0x5108u
#define PMERR_INV_BITMAP_DIMENSION 0x5109u
#define PMERR_BITMAP_IS_SELECTED 0x510Au
#define PMERR_BITMAP_NOT_SELECTED 0x510Bu
#define PMERR_DC_IS_ASSOCIATED 0x510Cu
#define PMERR_RESOURCE_NOT_FOUND 0x510Du
#define PMERR_INV_RESOURCE_DATA 0x510Eu
#define PMERR_INV_PS_KIND 0x510Fu
#define PMERR_FONT_NOT_LOADED 0x5110u
#define PMERR_INV_PARAMETER 0x5111u
#define PMERR_INSUFFICIENT_MEMORY 0x5112u

// The header that describes a bitmap to GpiCreateBitmap and that
// GpiQueryBitmapInfoHeader fills. cbFix tells how much of it the caller
// passes (at least through cBitCount).
struct BITMAPINFOHEADER2 {
    ULONG cbFix;
    ULONG cx;
    ULONG cy;
    USHORT cPlanes;
    USHORT cBitCount;
    ULONG ulCompression;
    ULONG cbImage;
    ULONG cxResolution;
    ULONG cyResolution;
    ULONG cclrUsed;
    ULONG cclrImportant;
    USHORT usUnits;
    USHORT usReserved;
    USHORT usRecording;
    USHORT usRendering;
    ULONG cSize1;
    ULONG cSize2;
    ULONG ulColorEncoding;
    ULONG ulIdentifier;
};
static_assert(sizeof(BITMAPINFOHEADER2) == 64, "BITMAPINFOHEADER2 is 64 bytes");
typedef BITMAPINFOHEADER2 *PBITMAPINFOHEADER2;
struct BITMAPINFO2;  // colour tables: not used, always null
typedef BITMAPINFO2 *PBITMAPINFO2;
typedef PSZ *PDEVOPENDATA;
typedef SIZEL *PSIZEL;

// Window presentation spaces. WinGetPS gives a PS that draws into the
// window's image at any time (the change reaches the screen at the next
// repaint); WinReleasePS ends it. WinBeginPaint takes the window's update
// rectangle, stores it in *prclPaint (may be null) and clips the PS to it;
// with hps 0 it makes a new PS, else it clips that one. WinEndPaint ends a
// PS that WinBeginPaint made. A window without an image (a standard
// control) still gives a PS that measures text in the window's font.
HPS WinGetPS(HWND hwnd);
BOOL WinReleasePS(HPS hps);
HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint);
BOOL WinEndPaint(HPS hps);

// Fills xLeft..xRight-1, yBottom..yTop-1 with a colour index.
BOOL WinFillRect(HPS hps, const RECTL *prcl, LONG lColor);

// Attributes of a PS. The queries return CLR_ERROR / BM_ERROR for a bad
// handle.
BOOL GpiSetColor(HPS hps, LONG lColor);
LONG GpiQueryColor(HPS hps);
BOOL GpiSetBackColor(HPS hps, LONG lColor);
LONG GpiQueryBackColor(HPS hps);
BOOL GpiSetBackMix(HPS hps, LONG lMixMode);
LONG GpiQueryBackMix(HPS hps);

// Lines in the foreground colour, one pixel wide, from the current position
// to the point, both end points drawn; the point becomes the current position.
BOOL GpiMove(HPS hps, const POINTL *pptl);
LONG GpiLine(HPS hps, const POINTL *pptl);

// Text in the PS's font and foreground colour; the baseline passes through
// the start point and the first character begins there. With the back mix
// BM_OVERPAINT the text's box is filled with the back colour first. The
// current position moves to the end of the text. Texts are UTF-8, or
// Latin-1 where they are not valid UTF-8.
LONG GpiCharStringAt(HPS hps, const POINTL *pptlStart, LONG lCount, PCSZ pchString);
// As GpiCharStringAt; CHS_OPAQUE first fills prclRect with the back colour,
// CHS_CLIP clips the text to it. alAdx (character increments) is ignored.
LONG GpiCharStringPosAt(HPS hps, const POINTL *pptlStart, const RECTL *prclRect, ULONG flOptions, LONG lCount,
                        PCSZ pchString, const LONG *alAdx);
// Fills up to lCount2 of the TXTBOX_ points for the first lCount1 bytes.
BOOL GpiQueryTextBox(HPS hps, LONG lCount1, PCSZ pchString, LONG lCount2, PPOINTL aptlPoints);

// Copies pixels between any two presentation spaces (the same one included).
// lCount 3: aptlPoints = target lower left, target upper right (exclusive),
// source lower left. lCount 4 adds the source upper right (exclusive) and
// stretches. Parts outside the source or target are left alone. Only
// ROP_SRCCOPY.
LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, const POINTL *aptlPoints, LONG lRop, ULONG flOptions);

// Draws a bitmap, or its part prclSrc (null: all of it, bitmap coordinates),
// with its lower left corner at *pptlDst. With DBM_STRETCH pptlDst points to
// a RECTL that the part is stretched to fill. The colours apply only to
// monochrome bitmaps and are ignored.
BOOL WinDrawBitmap(HPS hpsDst, HBITMAP hbm, const RECTL *prclSrc, const POINTL *pptlDst, LONG clrFore, LONG clrBack,
                   ULONG fl);

// Bitmaps. GpiLoadBitmap loads an embedded bitmap by number (hmod 0, the
// program), at its natural size when cx and cy are 0, else stretched.
HBITMAP GpiLoadBitmap(HPS hps, HMODULE hmod, ULONG idBitmap, LONG cx, LONG cy);
// A blank (black) bitmap of the header's size; flOptions 0.
HBITMAP GpiCreateBitmap(HPS hps, const BITMAPINFOHEADER2 *pbmpNew, ULONG flOptions, const BYTE *pbInitData,
                        const BITMAPINFO2 *pbmiInfoTable);
// Fails while the bitmap is selected into a PS.
BOOL GpiDeleteBitmap(HBITMAP hbm);
// Fills cbFix bytes of *pbmp (cbFix set by the caller) with the bitmap's
// size and format.
BOOL GpiQueryBitmapInfoHeader(HBITMAP hbm, PBITMAPINFOHEADER2 pbmp);
// Selects a bitmap (0: none) into a memory PS; returns the one selected
// before (0 when none), HBM_ERROR on failure. A bitmap is in at most one PS.
HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm);

// Memory device contexts and their presentation spaces. Only OD_MEMORY,
// PU_PELS and GPIA_ASSOC; one PS per device context.
HDC DevOpenDC(HAB hab, LONG lType, PCSZ pszToken, LONG lCount, PDEVOPENDATA pdopData, HDC hdcComp);
LONG DevCloseDC(HDC hdc);
HPS GpiCreatePS(HAB hab, HDC hdc, PSIZEL psizlSize, ULONG flOptions);
// Frees a memory PS; its bitmap is deselected, not deleted.
BOOL GpiDestroyPS(HPS hps);
// Fills the whole drawing surface with CLR_BACKGROUND.
BOOL GpiErase(HPS hps);

// Registers an embedded resource under its number: a PNG image for RT_BITMAP
// and RT_POINTER. The bytes are not copied and must stay valid (they are the
// program's static data). Registering a number again replaces it.
BOOL WinRegisterResource(ULONG ulType, ULONG idResource, const BYTE *pbData, ULONG cbData);
