// A planning pass on a thread of its own.
//
// WorkerRunnable is the work: its Run polls the stop request and returns early once it is set.
// WorkerThread runs one Run on a std::thread. Completion is an atomic flag the thread sets as
// its last act, so a poll never blocks; Stop asks the work to stop and then joins, however long
// that takes, so the work never outlives the objects it reads. A thread that could not be made
// has no handle and counts as finished.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class WorkerRunnable
{
public:
    WorkerRunnable() = default;
    virtual ~WorkerRunnable() = default;
    WorkerRunnable(const WorkerRunnable&) = delete;
    WorkerRunnable& operator=(const WorkerRunnable&) = delete;

    // The work; runs on the worker thread.
    virtual void Run() = 0;
    // Sets the stop request (any thread).
    virtual void RequestStop() { stopRequest_.store(true, std::memory_order_release); }
    // The result word: 0 until the work completes.
    virtual int GetResult() const { return result_.load(std::memory_order_acquire); }

    bool IsStopRequested() const { return stopRequest_.load(std::memory_order_acquire); }

protected:
    void SetResult(int result) { result_.store(result, std::memory_order_release); }
    // Before a new run: no stop request, result 0.
    void ResetRun()
    {
        stopRequest_.store(false, std::memory_order_release);
        result_.store(0, std::memory_order_release);
    }

private:
    std::atomic<bool> stopRequest_{false};
    std::atomic<int> result_{0};
};

class WorkerThread
{
public:
    // Makes the thread; with start false it waits until Resume. Never throws: a thread the
    // system refuses leaves no handle.
    WorkerThread(WorkerRunnable& runnable, bool start);
    // Close.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Lets a thread made suspended run.
    void Resume();
    bool HasHandle() const { return thread_.joinable(); }
    // Set by a start with the start flag and a handle; cleared by Stop.
    bool IsRunning() const { return running_; }
    // True without a handle, and once the work has returned.
    bool IsDone() const { return !HasHandle() || done_.load(std::memory_order_acquire); }
    // The work's result once done (0 before).
    int GetExitCode() const { return exitCode_.load(std::memory_order_acquire); }
    // Waits for the work to end by itself.
    void Join();
    // Asks the work to stop, then joins. Nothing without a handle.
    void Stop();
    // Stop unless done, then joins and lets the handle go. Safe to call again.
    void Close();

    // The next n starts fail as if the system had refused the thread (tests).
    static void FailNextStarts(int n);

private:
    static void ThreadMain(WorkerThread* self);

    WorkerRunnable* runnable_;
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::atomic<int> exitCode_{0};
    bool running_ = false;
    std::mutex gateLock_;
    std::condition_variable gate_;
    bool released_ = false;
};
