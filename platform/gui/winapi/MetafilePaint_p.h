#pragma once
// Internal to the window layer: a printer's pages recorded as enhanced
// metafiles and painted through a toolkit painter as vectors, text and
// images (the printer of classlib/Printers.h and its services).

#include "GdiExtra.h"
#include "Windows.h"

class QPainter;

// A printer's recording context: GetDeviceCaps answers as CreatePrinterDC
// with `caps` does (a raster printer), text is measured at the caps'
// resolution, and every drawing call becomes records of the current page.
// nullptr for caps CreatePrinterDC refuses.
HDC CreatePrinterRecordingDC(const PrinterDeviceCaps& caps);

// The records of the page drawn since the context was made or since the
// last call, as a metafile whose frame is the whole page (the caller's to
// delete). The context keeps its state, saved states and objects, and the
// next page's records begin by restating them. nullptr for a context that
// records nothing.
HENHMETAFILE TakeRecordedPage(HDC dc);

// Plays a metafile onto a painter at the records' own device pixels (one
// painter unit a device pixel): lines, shapes and fills as paths, text as
// text in the font the records measured it with, each character where the
// records placed it, and bitmaps as images. Raster operations other than
// copying draw as copying (a pen or brush in its colour, a bitmap as it
// is); one that takes neither pattern nor source draws nothing. The
// painter's state is restored afterwards. False for a handle that is no
// metafile or records that are not valid (what came before a bad record
// is drawn).
bool PaintEnhMetaFile(QPainter& painter, HENHMETAFILE metafile);
