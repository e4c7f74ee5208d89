#include <pthread.h>

#include <cstring>
#include <optional>

#include "zr/shell/entry.hpp"

namespace zr::shell {
namespace {

struct ContextJob {
  ContextBuild build;
  std::optional<Result<framework::ApplicationContext>> result;
};

void* run_job(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  job->result.emplace(job->build());
  return nullptr;
}

}  // namespace

Result<framework::ApplicationContext, ContextFailure> build_on_context_thread(ContextBuild build) {
  ContextJob job{std::move(build), std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int failed = pthread_attr_setstacksize(&attributes, kContextStackBytes);
  pthread_t thread{};
  if (failed == 0) failed = pthread_create(&thread, &attributes, run_job, &job);
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    return Failure<ContextFailure>{{"não foi possível iniciar a thread de contexto: " + std::string(std::strerror(failed)), true}};
  }
  pthread_join(thread, nullptr);
  if (!*job.result) return Failure<ContextFailure>{{job.result->error().describe(), false}};
  return std::move(*job.result).value();
}

}  // namespace zr::shell
