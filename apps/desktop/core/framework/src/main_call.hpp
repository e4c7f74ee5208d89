#pragma once
// A call that needs the main thread's answer: run at once when the caller is the main thread,
// otherwise queued there while the caller waits. When the queue drops the call (the loop has
// ended), the caller gets an error instead of waiting for ever.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "main_queue.hpp"
#include "zr/base/result.hpp"

namespace zr::framework::detail {

inline constexpr const char* kAppEnded = "o aplicativo está encerrando";

template <typename T>
Result<T> call_on_main(MainQueue& queue, bool on_main_thread, std::function<Result<T>()> work) {
  if (on_main_thread) return work();

  struct Answer {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<Result<T>> value;
    bool dropped = false;
  };
  // Destroyed without having run (the queue was closed), it wakes the caller.
  struct Job {
    std::shared_ptr<Answer> answer;
    std::function<Result<T>()> work;
    bool ran = false;
    ~Job() {
      if (ran) return;
      std::lock_guard lock(answer->mutex);
      answer->dropped = true;
      answer->ready.notify_all();
    }
  };

  auto answer = std::make_shared<Answer>();
  auto job = std::make_shared<Job>();
  job->answer = answer;
  job->work = std::move(work);
  std::function<void()> task = [job] {
    Result<T> value = job->work();
    std::lock_guard lock(job->answer->mutex);
    job->answer->value.emplace(std::move(value));
    job->ran = true;
    job->answer->ready.notify_all();
  };
  job.reset();  // the queued task is now the job's only owner
  if (!queue.post(task)) return fail(Error{kAppEnded});
  task = nullptr;

  std::unique_lock lock(answer->mutex);
  answer->ready.wait(lock, [&] { return answer->value.has_value() || answer->dropped; });
  if (answer->value) return std::move(*answer->value);
  return fail(Error{kAppEnded});
}

}  // namespace zr::framework::detail
