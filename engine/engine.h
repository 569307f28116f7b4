// The module engine as the program sees it: libmikmod's public calls, types
// and mixing variables. Every engine call of the program goes through here.
#pragma once

#include <mikmod.h>

// The rate in Hz at which sample iSample of the module plays at middle C: the
// note at which a tracker shows a sample's own rate, ProTracker's C-2 (period
// 428), C-4 in Scream Tracker and FastTracker, C-5 in Impulse Tracker (one
// pitch, under each tracker's own octave numbers); the other formats' loaders
// take their rate field to be that note's. SAMPLE::speed is that rate for most
// formats, but it is not for XM and for IT with linear slides (there it holds
// a finetune, and the relative note sits in the instruments' note tables) and
// it is half of it for IT with Amiga slides. XM and the like come out as
// 8363 * 2^((relative note * 128 + finetune) / 1536), with an Amiga frequency
// table's finetune in steps of 16; IT's C-5 speed is kept to 1/768 octave with
// linear slides and rounded down to even with Amiga ones. 0 when the module
// keeps no rate for the sample: an index out of range, an XM-style sample that
// no note of any instrument plays (or whose note tables were too large to come
// over from the engine host), or an Imago Orpheus file with linear slides,
// whose rates the engine's loader loses.
ULONG QX_SampleRateHz(const MODULE *mod, int iSample);

// The code page of a module's song, sample and instrument names, which are
// the file's own bytes: QX_CP_ISO8859_1 for MOD, QX_CP_437 for S3M, XM and
// IT; 0 for the other formats, whose names the engine gives as ASCII. The
// same numbers as the window system's CP_ constants.
#define QX_CP_437 437u
#define QX_CP_ISO8859_1 819u
ULONG QX_TextCodepage(const MODULE *mod);
// md_volume was changed: the playing song takes it at once (MikMod_Update
// takes the other mixing variables within half a second).
void QX_EngineVolumeChanged(void);
// Player_LoadTitle, and the title's code page (as QX_TextCodepage) in
// *pulCodepage when that is not null.
CHAR *QX_LoadTitle(const CHAR *path, ULONG *pulCodepage);
