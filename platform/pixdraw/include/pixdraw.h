// Pixel canvas layer: a 32-bit pixel surface shared between the hardware layer, which
// draws into it from its own threads, and the program, which owns its buffer.
//
// A canvas handle is an opaque token, never a pointer to dereference: every call looks
// it up, so a stale or forged handle is refused instead of touching freed memory.
#pragma once

#include "mediainfo.h"
#include "ymtypes.h"

typedef void* YMDRAWHANDLE;

// Creates a canvas of width x height pixels of bitsPerPixel bits (only 32, or 1 meaning
// 32) with rows stride bytes apart over the caller's buffer (at least stride x height
// bytes; the caller keeps owning it). Answers the handle, or null on bad arguments.
YM_API YMDRAWHANDLE qtGetDraw(uint32_t bitsPerPixel, uint32_t width, uint32_t height, uint32_t stride,
                              void* buffer);

// Releases the canvas; waits for a holder of its lock to let go first. Answers 0, or -1
// for an unknown handle.
YM_API int qtReleaseDraw(YMDRAWHANDLE handle);

// Points the canvas at another buffer and size (the caller owns the buffer). Answers 0,
// or -1 for an unknown handle or bad arguments.
YM_API int qtYMPixelSetCanvas(YMDRAWHANDLE handle, void* buffer, uint32_t height, uint32_t width,
                              uint32_t stride);

// Takes the canvas lock, waiting at most timeoutMs milliseconds (-1: without limit).
// Answers 0 when taken, -1 for an unknown handle or when the time ran out. The lock is
// not recursive.
YM_API int qtYMPixelLock(YMDRAWHANDLE handle, int32_t timeoutMs);
YM_API int qtYMPixelUnlock(YMDRAWHANDLE handle);

// Waits at most timeoutMs milliseconds (-1: without limit) for the next change that a
// drawer announces. Answers 0 on a change, 1 when the time ran out, -1 for an unknown
// handle or when the canvas is released meanwhile.
YM_API int qtYMPixelWaitForChangeEvent(YMDRAWHANDLE handle, int32_t timeoutMs);

// Drawer side, used by the hardware layer while it holds the canvas lock: the current
// buffer, size and row stride (each pointer may be null). Answers 0, or -1 for an
// unknown handle.
YM_API int qtYMPixelGetCanvas(YMDRAWHANDLE handle, void** buffer, uint32_t* width, uint32_t* height,
                              uint32_t* stride);

// Drawer side: announces that the canvas changed (wakes qtYMPixelWaitForChangeEvent).
YM_API int qtYMPixelSignalChange(YMDRAWHANDLE handle);

// ---- Drawing over a picture a bitmap header describes (32 bits per pixel, compression
// 0, rows width x 4 bytes apart; a negative height stores the rows from the top, else
// from the bottom). The drawing object is a canvas token like qtGetDraw's.
// 0 and *draw set, or -1 on bad arguments (*draw null).
YM_API int GetDraw(const BITMAPINFOHEADER* header, void* pixels, YMDRAWHANDLE* draw);
// Releases the object and clears *draw. 0, or -1 for an unknown one.
YM_API int ReleaseDraw(YMDRAWHANDLE* draw);
// Fills the whole picture with one 32-bit pixel value. 0, or -1 for an unknown object.
YM_API int DrawClear(YMDRAWHANDLE draw, uint32_t pixel);
// Sets the pixel at column x, row y (row 0 at the top of the picture). 0 when drawn, 1
// when the point lies outside, -1 for an unknown object.
YM_API int DrawPoint(YMDRAWHANDLE draw, int x, int y, uint32_t pixel);
