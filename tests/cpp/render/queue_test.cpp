/*
 * Checks the order in which the engine's render queue draws drawables and how long it holds
 * references to them. Each test queues quads made by Named, which append their name to a shared
 * log when rendered, so the log records the draw order. Priority picks a bucket, buckets are drawn
 * from 15 down to 0, and within a bucket a larger sort depth comes first.
 */
#include "render_fixture.h"

namespace {

// The default priority 8 is also the bucket that QueuedCount(8) inspects later.
VPtr<QuadDrawable> Named(std::vector<std::string>* log, const std::string& name, float depth = 0,
                         short priority = 8) {
    VPtr<QuadDrawable> q(new QuadDrawable(0, 0, 10, 10, 0xFFFFFFFF));
    q->log = log;
    q->name = name;
    q->depth = depth;
    q->SetPriority(priority);
    return q;
}

}  // namespace

TEST_F(RenderTest, BucketsDrawFromFifteenDownAndQueueOrderWithinABucket) {
    std::vector<std::string> log;
    auto a = Named(&log, "a"), b = Named(&log, "b"), top = Named(&log, "top", 0, 0),
         back = Named(&log, "back", 0, 15);
    engine_->AddObject(top.get());
    engine_->AddObject(a.get());
    engine_->AddObject(back.get());
    engine_->AddObject(b.get());
    ASSERT_EQ(engine_->Frame(false), gfx::OK);
    // Bucket 15 comes first, then bucket 8 in queue order (a before b), and bucket 0 last.
    EXPECT_EQ(log, (std::vector<std::string>{"back", "a", "b", "top"}));
}

TEST_F(RenderTest, SortIsStableAndLargerDepthFirst) {
    std::vector<std::string> log;
    std::vector<VPtr<QuadDrawable>> keep;
    const std::pair<const char*, float> queued[] = {{"1a", 1}, {"3a", 3}, {"1b", 1}, {"2", 2},
                                                    {"3b", 3}, {"1c", 1}, {"0", 0}};
    for (auto [name, depth] : queued) {
        keep.push_back(Named(&log, name, depth));
        engine_->AddObject(keep.back().get());
    }
    engine_->Frame(false);
    // Larger depth first; equal depths keep their queue order, as with 1a, 1b and 1c.
    EXPECT_EQ(log, (std::vector<std::string>{"3a", "3b", "2", "1a", "1b", "1c", "0"}));
}

TEST_F(RenderTest, DrawableQueuedTwiceIsDrawnTwice) {
    std::vector<std::string> log;
    auto a = Named(&log, "a");
    engine_->AddObject(a.get());
    engine_->AddObject(a.get());
    // 3 references: the local VPtr plus one for each queue entry. After the frame, only the local
    // one remains.
    EXPECT_EQ(a->RefCount(), 3);
    engine_->Frame(false);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(a->RefCount(), 1);
}

TEST_F(RenderTest, KeepQueueRedrawsAndHoldsReferencesUntilAPlainFrame) {
    std::vector<std::string> log;
    auto a = Named(&log, "a");
    engine_->AddObject(a.get());
    // Frame(true) keeps the queue for the next frame, so each of the three frames draws a; the
    // plain frame then empties the queue and the fourth draws nothing.
    engine_->Frame(true);
    engine_->Frame(true);
    EXPECT_EQ(a->RefCount(), 2);
    engine_->Frame(false);
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(engine_->QueuedCount(8), 0u);
    engine_->Frame(false);
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(RenderTest, QueueOwnsTheLastReference) {
    bool destroyed = false;
    struct Tracked : QuadDrawable {
        bool* flag;
        explicit Tracked(bool* f) : QuadDrawable(0, 0, 1, 1, 0), flag(f) {}
        ~Tracked() override { *flag = true; }
    };
    // A raw new is handed straight to the queue, so the queue holds the only reference and the
    // plain frame's release destroys the object.
    engine_->AddObject(new Tracked(&destroyed));
    engine_->Frame(true);
    EXPECT_FALSE(destroyed);
    engine_->Frame(false);
    EXPECT_TRUE(destroyed);
}

TEST_F(RenderTest, EmptyFrameStillClearsAndPresents) {
    engine_->SetClearColor(200, 40, 10);
    ASSERT_EQ(engine_->Frame(false), gfx::OK);
    EXPECT_TRUE(NearColor(Pixel(5, 5), 200, 40, 10));
    EXPECT_TRUE(NearColor(Pixel(kWidth - 1, kHeight - 1), 200, 40, 10));
}

TEST_F(RenderTest, TopPriorityIsDrawnOverLowerOnes) {
    VPtr<QuadDrawable> under(new QuadDrawable(0, 0, 80, 80, gfx::ColorARGB(255, 255, 0, 0)));
    VPtr<QuadDrawable> over(new QuadDrawable(20, 20, 60, 60, gfx::ColorARGB(255, 0, 0, 255)));
    over->SetPriority(0);
    // Queued first but in bucket 0, so it is drawn last and covers under where they overlap.
    engine_->AddObject(over.get());
    engine_->AddObject(under.get());
    engine_->Frame(false);
    EXPECT_TRUE(NearColor(Pixel(10, 10), 255, 0, 0));
    EXPECT_TRUE(NearColor(Pixel(40, 40), 0, 0, 255));
    EXPECT_TRUE(NearColor(Pixel(100, 100), 0, 0, 0));
}
