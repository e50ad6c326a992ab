#include "ExchangeWorker.h"

#include <utility>

#include "core/Win32Check.h"

namespace remote {

ExchangeWorker::ExchangeWorker(std::shared_ptr<HttpClient> client, Exchange exchange)
    : shared_(std::make_shared<Shared>()) {
  shared_->client = std::move(client);
  shared_->exchange = std::move(exchange);
  shared_->done.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!shared_->done) core::ThrowLastError(L"CreateEvent");
  auto start = std::make_unique<Start>(Start{shared_, nullptr});
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&ExchangeWorker::Main), &start->library))
    core::ThrowLastError(L"GetModuleHandleEx");
  HMODULE library = start->library;
  thread_.Reset(CreateThread(nullptr, 0, &ExchangeWorker::Main, start.get(), 0, nullptr));
  if (!thread_) {
    FreeLibrary(library);
    core::ThrowLastError(L"CreateThread");
  }
  start.release();  // the thread's now
}

DWORD WINAPI ExchangeWorker::Main(void* start) {
  HMODULE library = static_cast<Start*>(start)->library;
  {
    std::unique_ptr<Start> mine(static_cast<Start*>(start));
    mine->shared->Run();
  }  // the thread's share goes before the library may
  FreeLibraryAndExitThread(library, 0);
}

void ExchangeWorker::Shared::Run() noexcept {
  try {
    response = exchange();
  } catch (...) {
    failure = std::current_exception();
  }
  exchange = nullptr;  // what it holds goes with the thread, not with the last share
  SetEvent(done.Get());
}

HttpResponse ExchangeWorker::Await(CallWaiter& waiter) {
  try {
    waiter.Wait(shared_->done.Get(), INFINITE);
  } catch (...) {
    shared_->client->Abort();
    throw;
  }
  if (shared_->failure) std::rethrow_exception(shared_->failure);
  return std::move(shared_->response);
}

}  // namespace remote
