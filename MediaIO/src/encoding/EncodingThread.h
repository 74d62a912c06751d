#pragma once
// One thread that runs an export's encoding steps (the encoder's hand-off, the audio, the muxing) in
// the order they were queued, so the caller converts the next picture meanwhile. A queued step may
// hold one of a few picture slots that the caller fills in turn; the caller waits for a free slot,
// which bounds the pictures in flight. The first step that throws ends the run: later steps are
// dropped, and its very exception reaches the caller at its next call.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace clipmoor {

class EncodingThread {
  public:
    // `slots` picture slots, at least one.
    explicit EncodingThread(std::size_t slots);
    // Drops the queued steps and waits for the one running.
    ~EncodingThread();
    EncodingThread(const EncodingThread&) = delete;
    EncodingThread& operator=(const EncodingThread&) = delete;

    std::size_t slots() const { return slots_; }

    // Waits until the slot of the next picture step is free: fewer than slots() picture steps are
    // queued or running, and slots are used in turn, so it is the one the oldest of them left.
    // Throws the first failure.
    void waitForSlot();
    // Queues `step`; `holdsPicture` when it uses a slot. Throws the first failure (the step never runs).
    void post(std::function<void()> step, bool holdsPicture);
    // Waits until every queued step ran; throws the first failure.
    void finish();

  private:
    struct Step {
        std::function<void()> work;
        bool holdsPicture;
    };

    void run(std::stop_token stop);
    void throwFailure() const;  // with the mutex held

    std::size_t slots_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Step> steps_;
    std::size_t picturesHeld_ = 0;  // picture steps queued or running
    bool running_ = false;
    std::exception_ptr failure_;
    std::jthread thread_;  // last: stopped and joined before the rest goes
};

}  // namespace clipmoor
