/*
 * Runs an exchange on a pool thread and hands its answer or exception to the caller. Run stores
 * the outcome first and End then marks it as ended, so Await may read it without a lock once the
 * end is seen.
 */
#include "ExchangeWorker.h"

#include <utility>

#include "core/Win32Check.h"

namespace remote {

ExchangeWorker::ExchangeWorker(std::shared_ptr<HttpClient> client, Exchange exchange)
    : shared_(std::make_shared<Shared>()) {
  shared_->client = std::move(client);
  shared_->exchange = std::move(exchange);
  auto start = std::make_unique<Start>(Start{shared_, nullptr});
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&ExchangeWorker::Main), &start->library))
    core::ThrowLastError(L"GetModuleHandleEx");
  HMODULE library = start->library;
  if (!TrySubmitThreadpoolCallback(&ExchangeWorker::Main, start.get(), nullptr)) {
    FreeLibrary(library);
    core::ThrowLastError(L"TrySubmitThreadpoolCallback");
  }
  // Until the submission succeeds, start owns the block and frees it on a throw; from here Main
  // does.
  start.release();  // the callback's now
}

void CALLBACK ExchangeWorker::Main(PTP_CALLBACK_INSTANCE instance, void* start) {
  FreeLibraryWhenCallbackReturns(instance, static_cast<Start*>(start)->library);
  std::unique_ptr<Start> mine(static_cast<Start*>(start));
  mine->shared->Run();
}  // the callback's share goes before the library may

ExchangeWorker::Ending ExchangeWorker::Watch() const { return Ending(shared_); }

void ExchangeWorker::Shared::Run() noexcept {
  try {
    response = exchange();
  } catch (...) {
    failure = std::current_exception();
  }
  exchange = nullptr;  // what it holds goes with the callback, not with the last share
  End();
}

void ExchangeWorker::Shared::End() noexcept {
  // Without the lock, EventToWait could see the exchange running, and End find no event to set,
  // just before one is made: the caller would wait forever.
  std::lock_guard lock(mutex_);
  ended = true;
  if (done_) SetEvent(done_.Get());
}

HANDLE ExchangeWorker::Shared::EventToWait() {
  std::lock_guard lock(mutex_);
  if (ended) return nullptr;
  if (!done_) {
    // Manual reset keeps the event signalled, so several waiters can see the same end.
    done_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!done_) core::ThrowLastError(L"CreateEvent");
  }
  return done_.Get();
}

HttpResponse ExchangeWorker::Await(CallWaiter& waiter) {
  try {
    if (HANDLE done = shared_->EventToWait()) waiter.Wait(done, INFINITE);
  } catch (...) {
    shared_->client->Abort();
    throw;
  }
  if (shared_->failure) std::rethrow_exception(shared_->failure);
  // Moved out, so the answer can be fetched only once.
  return std::move(shared_->response);
}

}  // namespace remote
