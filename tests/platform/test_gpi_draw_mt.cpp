// Drawing calls from several threads at once: each thread's pictures come
// out whole, and handles deleted by one thread fail softly in another.
#include "pm.h"
#include "canvas.h"
#include "render.h"

#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <thread>
#include <vector>

using qxt::pixelAt;

namespace {

using qxt::Canvas;

}  // namespace

TEST(GpiThreads, ConcurrentDrawingKeepsEachPictureWhole)
{
    // A shared source, read by every thread at once.
    Canvas source(16, 16);
    const RECTL left{0, 0, 8, 16}, right{8, 0, 16, 16};
    WinFillRect(source.hps, &left, CLR_RED);
    WinFillRect(source.hps, &right, CLR_BLUE);

    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::vector<long> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                Canvas cv(12, 10);
                const RECTL all{0, 0, 12, 10};
                WinFillRect(cv.hps, &all, CLR_WHITE);
                const POINTL pts[3] = {{2, 2}, {10, 8}, {4, 0}};  // source columns 4..11
                GpiBitBlt(cv.hps, source.hps, 3, pts, ROP_SRCCOPY, BBO_IGNORE);
                GpiSetColor(cv.hps, CLR_GREEN);
                const POINTL a{0, 0}, b{11, 0};
                GpiMove(cv.hps, &a);
                GpiLine(cv.hps, &b);
                const QImage img = qxt::bitmapPixels(cv.hbm);
                for (LONG y = 0; y < 10; ++y) {
                    for (LONG x = 0; x < 12; ++x) {
                        QRgb want = 0xFFFFFF;
                        if (y == 0)
                            want = 0x00FF00;
                        else if (x >= 2 && x < 10 && y >= 2 && y < 8)
                            want = x - 2 + 4 < 8 ? 0xFF0000 : 0x0000FF;
                        wrong[t] += pixelAt(img, x, y) != want;
                    }
                }
            }
        });
    }
    for (std::thread &th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(0, wrong[t]) << "thread " << t;
}

TEST(GpiThreads, HandlesDeletedElsewhereFailSoftly)
{
    // One thread creates and deletes bitmaps and PSs while another draws
    // with whatever handles it last saw.
    std::atomic<HPS> lastPs{NULLHANDLE};
    std::atomic<HBITMAP> lastBitmap{NULLHANDLE};
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::thread user([&] {
        const RECTL rc{0, 0, 4, 4};
        const POINTL pt{1, 1};
        while (!stop.load()) {
            const HPS hps = lastPs.load();
            WinFillRect(hps, &rc, CLR_RED);
            WinDrawBitmap(hps, lastBitmap.load(), nullptr, &pt, 0, 0, DBM_NORMAL);
            const POINTL pts[3] = {{0, 0}, {4, 4}, {0, 0}};
            GpiBitBlt(hps, hps, 3, pts, ROP_SRCCOPY, BBO_IGNORE);
            calls.fetch_add(1);
        }
    });
    for (int i = 0; i < 300; ++i) {
        auto *cv = new Canvas(8, 8);
        lastPs.store(cv->hps);
        lastBitmap.store(cv->hbm);
        std::this_thread::yield();
        delete cv;
    }
    // Let the user see the last, deleted handles a few more times.
    const long seen = calls.load();
    while (calls.load() < seen + 3)
        std::this_thread::yield();
    stop.store(true);
    user.join();
    const RECTL rc{0, 0, 4, 4};
    EXPECT_FALSE(WinFillRect(lastPs.load(), &rc, CLR_RED));
    EXPECT_TRUE(qxt::bitmapPixels(lastBitmap.load()).isNull());
}
