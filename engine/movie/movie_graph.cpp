/*
 * Plays one movie by joining a MovieSource, the sound output, the clock and the renderer.
 * RenderFile opens the source, creates the sound output when there is audio, and starts a decoding
 * thread that fills a queue of at most eight pictures and writes sound, waiting on the shared
 * condition while either is full. The player's thread calls GetEvent, which shows each picture
 * whose time the clock has reached and raises the completion event once. One mutex guards the
 * queue, the flags and the clock.
 */
#include "movie/movie_graph.h"

#include <algorithm>
#include <chrono>

namespace movie {

using namespace std::chrono_literals;

MovieGraph::MovieGraph(gfx::Device* device, SDL_Window* window) : renderer_(device, window) {}

MovieGraph::~MovieGraph() {
    stop_ = true;
    changed_.notify_all();
    // The decoding thread is joined before the clock and the sound output are freed, because it
    // writes into the sound output until it sees stop_.
    if (decoder_.joinable()) decoder_.join();
    clock_.reset();
    audio_.reset();
}

int32_t MovieGraph::RenderFile(const std::string& path) {
    int32_t r = MovieSource::Open(path, &source_);
    if (r != kOk) return r;
    // When there is no sound device this stays null, and the clock runs on the system clock.
    if (source_->HasAudio()) audio_ = CreateSoundLayerAudioOut(source_->AudioRate(), MovieSource::kAudioChannels);
    clock_ = std::make_unique<PlaybackClock>(audio_.get());
    if (source_->HasVideo())
        renderer_.SetPosition(0, 0, int32_t(source_->VideoWidth()), int32_t(source_->VideoHeight()));
    // The thread reads source_ and audio_ without the lock, so both are set before it starts.
    decoder_ = std::thread(&MovieGraph::DecodeLoop, this);
    return kOk;
}

int32_t MovieGraph::Run() {
    std::lock_guard<std::mutex> lock(lock_);
    if (clock_) clock_->Start();
    changed_.notify_all();
    return kOk;
}

int32_t MovieGraph::Pause() {
    std::lock_guard<std::mutex> lock(lock_);
    if (clock_) clock_->Stop();
    repaint_ = true;  // keep the paused picture on screen
    return kOk;
}

double MovieGraph::Position() {
    std::lock_guard<std::mutex> lock(lock_);
    return clock_ ? clock_->Now() : 0.0;
}

int32_t MovieGraph::SetWindowPosition(int32_t x, int32_t y, int32_t width, int32_t height) {
    std::lock_guard<std::mutex> lock(lock_);
    renderer_.SetPosition(x, y, width, height);
    repaint_ = true;
    return kOk;
}

int32_t MovieGraph::GetWidth(long* width) const {
    *width = source_ ? long(source_->VideoWidth()) : 0;
    return kOk;
}

int32_t MovieGraph::GetHeight(long* height) const {
    *height = source_ ? long(source_->VideoHeight()) : 0;
    return kOk;
}

// --- decoding thread ---

void MovieGraph::WaitDecoder(std::unique_lock<std::mutex>& lock) {
    // Wakes on any change, or after 15 ms at most, so silence is kept ahead of the play position
    // even while the decoder is blocked. The graph lock is released around KeepAhead, which takes
    // the sound output's own lock.
    changed_.wait_for(lock, 15ms);
    if (audio_) {
        lock.unlock();
        audio_->KeepAhead();
        lock.lock();
    }
}

bool MovieGraph::PushPicture(VideoFrame&& frame) {
    std::unique_lock<std::mutex> lock(lock_);
    while (!stop_ && pictures_.size() >= kPictureQueue) WaitDecoder(lock);
    if (stop_) return false;
    // The latest end of any picture is kept, so that completion waits for it.
    videoEnd_ = std::max(videoEnd_, frame.pts + frame.duration);
    pictures_.push_back(std::move(frame));
    changed_.notify_all();
    return true;
}

bool MovieGraph::PushSound(const AudioChunk& chunk) {
    if (!audio_) return true;  // no sound device: the pictures run on the system clock
    const size_t channels = MovieSource::kAudioChannels;
    const size_t frames = chunk.samples.size() / channels;
    const double rate = double(source_->AudioRate());
    size_t done = 0;
    while (!stop_ && done < frames) {
        // Each retry starts at the first frame not yet taken, and its time moves on by done /
        // rate. For example, if 1000 of 1470 frames are taken at 44100 Hz, the next write starts
        // at pts + 0.0227 s.
        done += audio_->Write(chunk.pts + double(done) / rate, chunk.samples.data() + done * channels, frames - done);
        if (done < frames) {
            std::unique_lock<std::mutex> lock(lock_);
            WaitDecoder(lock);
        }
    }
    return !stop_;
}

void MovieGraph::DecodeLoop() {
    VideoFrame video;
    AudioChunk sound;
    bool going = true;
    while (going && !stop_) {
        switch (source_->Next(&video, &sound)) {
            case MovieSource::Output::Video: going = PushPicture(std::move(video)); break;
            case MovieSource::Output::Audio: going = PushSound(sound); break;
            case MovieSource::Output::End: going = false; break;
        }
    }
    std::unique_lock<std::mutex> lock(lock_);
    decodeEnded_ = true;
    // Where the written sound ends, so that completion waits until it has been heard.
    soundEnd_ = audio_ ? audio_->WrittenSeconds() : 0.0;
    changed_.notify_all();
    while (!stop_) WaitDecoder(lock);  // the sound output still needs silence ahead
}

// --- player's thread ---

bool MovieGraph::CompleteLocked() {
    // Example: pictures end at 10.04 s and sound is written to 10.10 s. Once the queue is empty,
    // completion comes when the clock reads 10.10.
    return decodeEnded_ && pictures_.empty() && clock_->Now() >= std::max(videoEnd_, soundEnd_);
}

void MovieGraph::PresentDue() {
    std::unique_lock<std::mutex> lock(lock_);
    if (!clock_) return;
    double now = clock_->Now();
    bool have = false;
    VideoFrame due;
    while (!pictures_.empty() && pictures_.front().pts <= now) {  // late pictures are skipped
        due = std::move(pictures_.front());
        pictures_.pop_front();
        have = true;
    }
    // Wakes the decoding thread, which may be waiting for room in the queue.
    if (have) changed_.notify_all();
    bool repaint = repaint_;
    repaint_ = false;
    // Upload and Draw run without the lock, so the decoding thread can keep pushing while a
    // picture is drawn.
    lock.unlock();
    if (have) {
        renderer_.Upload(due);
        ++framesShown_;
    }
    if (have || repaint) renderer_.Draw();
}

bool MovieGraph::GetEvent(long* code, uint32_t timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        PresentDue();
        std::unique_lock<std::mutex> lock(lock_);
        if (!clock_) return false;
        // completeSent_ makes sure EC_COMPLETE is queued only once per movie.
        if (!completeSent_ && CompleteLocked()) {
            completeSent_ = true;
            events_.push_back(EC_COMPLETE);
        }
        if (!events_.empty()) {
            *code = events_.front();
            events_.pop_front();
            return true;
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // Sleep until the next picture is due (the clock may be the sound's, so look again
        // soon), a new picture arrives, or the time is up.
        auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(20ms);
        if (!pictures_.empty() && clock_->Running()) {
            // Example: the next picture is due at 5.20 s and the clock reads 5.19 s, so the wait
            // is 10 ms instead of 20 ms.
            double ahead = pictures_.front().pts - clock_->Now();
            wait = std::min(wait, std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(std::max(0.0, ahead))));
        }
        wait = std::min(wait, deadline - now);
        if (wait > 0ms) changed_.wait_for(lock, wait);
    }
}

}  // namespace movie
