// The planning thread: start (running or held at a gate), the completion poll, stop and join.
#include "ai/WorkerThread.h"

#include <system_error>

namespace {

std::atomic<int> gFailedStarts{0};

} // namespace

void WorkerThread::FailNextStarts(int n)
{
    gFailedStarts.store(n, std::memory_order_release);
}

WorkerThread::WorkerThread(WorkerRunnable& runnable, bool start) : runnable_(&runnable), released_(start)
{
    int failing = gFailedStarts.load(std::memory_order_acquire);
    while (failing > 0 && !gFailedStarts.compare_exchange_weak(failing, failing - 1))
        ;
    if (failing > 0)
        return;
    try {
        thread_ = std::thread(&WorkerThread::ThreadMain, this);
    } catch (const std::system_error&) {
        return; // no handle: counts as finished
    }
    running_ = start;
}

WorkerThread::~WorkerThread()
{
    Close();
}

void WorkerThread::Resume()
{
    {
        std::lock_guard<std::mutex> guard(gateLock_);
        released_ = true;
    }
    gate_.notify_all();
    if (HasHandle())
        running_ = true;
}

void WorkerThread::ThreadMain(WorkerThread* self)
{
    {
        std::unique_lock<std::mutex> guard(self->gateLock_);
        self->gate_.wait(guard, [self] { return self->released_; });
    }
    self->runnable_->Run();
    self->exitCode_.store(self->runnable_->GetResult(), std::memory_order_release);
    self->done_.store(true, std::memory_order_release);
}

void WorkerThread::Join()
{
    if (!HasHandle())
        return;
    Resume();
    thread_.join();
    running_ = false;
}

void WorkerThread::Stop()
{
    if (!HasHandle())
        return;
    runnable_->RequestStop();
    // A thread held at its gate must get past it to see the request.
    Resume();
    thread_.join();
    running_ = false;
}

void WorkerThread::Close()
{
    if (!HasHandle())
        return;
    if (!IsDone())
        Stop();
    else
        thread_.join();
    running_ = false;
}
