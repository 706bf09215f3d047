// Images compressed by a few threads of their own. Each image is its own LZW
// stream, so any thread may take any image; the writer takes them in order.
#include "platform/watchers/image_queue.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Past four the writing and the run itself are what is left.
constexpr unsigned kMostThreads = 4;

struct Job {
  GifImage image;
  bool made = false;
};

}  // namespace

struct ImageQueue::State {
  int code_size = 0;
  std::mutex mutex;
  std::condition_variable work;  // a job came, or the threads should stop
  std::condition_variable made;  // a job was made
  std::deque<std::unique_ptr<Job>> jobs;
  std::size_t claimed = 0;  // the oldest jobs, taken by a thread
  bool stopping = false;
  std::vector<std::thread> threads;

  void Work() {
    std::unique_lock lock(mutex);
    for (;;) {
      work.wait(lock, [&] { return stopping || claimed < jobs.size(); });
      if (stopping) return;
      Job& job = *jobs[claimed++];
      lock.unlock();
      EncodeImageData(job.image.pixels, code_size, job.image.data);
      job.image.pixels = {};
      lock.lock();
      job.made = true;
      made.notify_all();
    }
  }
};

ImageQueue::ImageQueue(int code_size) : state_(std::make_unique<State>()) {
  state_->code_size = code_size;
  // The cores this process may run on, which a sweep or a cluster may limit.
  cpu_set_t allowed;
  const int usable = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
  const unsigned cores = static_cast<unsigned>(std::max(1, usable));
  const unsigned count = std::clamp(cores - 1, 1u, kMostThreads);
  State* state = state_.get();
  // The threads take no signal, as they inherit the mask: one that ends the
  // program is handled where it may wait, on the main thread, which holds
  // signals while a temporary file is made and not yet known to the handler.
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &saved);
  // Short of memory or of threads (ulimit -v, -u) the images are made with
  // fewer threads, or by Add itself.
  try {
    for (unsigned i = 0; i < count; ++i) state->threads.emplace_back([state] { state->Work(); });
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

ImageQueue::~ImageQueue() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->work.notify_all();
  for (auto& thread : state_->threads) thread.join();
}

void ImageQueue::Add(GifImage image) {
  auto job = std::make_unique<Job>();
  job->image = std::move(image);
  if (state_->threads.empty()) {
    EncodeImageData(job->image.pixels, state_->code_size, job->image.data);
    job->image.pixels = {};
    job->made = true;
    std::lock_guard lock(state_->mutex);
    state_->jobs.push_back(std::move(job));
    ++state_->claimed;
    return;
  }
  {
    std::lock_guard lock(state_->mutex);
    state_->jobs.push_back(std::move(job));
  }
  state_->work.notify_one();
}

bool ImageQueue::Take(GifImage& image, bool wait) {
  std::unique_lock lock(state_->mutex);
  if (state_->jobs.empty()) return false;
  Job& oldest = *state_->jobs.front();
  if (!oldest.made) {
    if (!wait) return false;
    state_->made.wait(lock, [&] { return oldest.made; });
  }
  image = std::move(oldest.image);
  state_->jobs.pop_front();
  --state_->claimed;
  return true;
}

std::size_t ImageQueue::size() const {
  std::lock_guard lock(state_->mutex);
  return state_->jobs.size();
}

std::size_t ImageQueue::limit() const {
  return state_->threads.size() + 1;
}

}  // namespace platform
