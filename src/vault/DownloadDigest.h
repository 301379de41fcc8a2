#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class HubSha256;

/**
    The SHA-256 of a download, taken on a thread of its own while the bytes keep arriving: the
    receiving thread fills large blocks, writes each to the file and hands it over; the hashing
    thread hashes the blocks in the order they were handed over and returns them for reuse. A small
    fixed number of blocks bounds the memory; a receiver that outruns the hashing waits for a block.

    Threads: every method is for the one thread that owns the object (the transfer's); the hashing
    thread is internal and ends in the destructor.
*/
class DownloadDigest
{
public:
    DownloadDigest (size_t blockBytes, int numBlocks);
    ~DownloadDigest();

    size_t getBlockSize() const noexcept { return blockSize; }

    /** A block of getBlockSize() bytes to fill; waits while every other block is being hashed. */
    char* takeBlock();

    /** Hands over a block from takeBlock(): its first `size` bytes follow the bytes before them. */
    void submit (char* block, size_t size);

    /** Gives back a block from takeBlock() without hashing it. */
    void release (char* block);

    /** Forgets everything hashed so far and starts a new message (a download started over). */
    void restart();

    /** The lower-case hex digest of everything handed over, or "" when the platform refused the
        algorithm (the caller then reads the file). Ends the message: restart() before reuse. */
    juce::String finish();

private:
    void hashBlocks();
    void waitUntilIdle (std::unique_lock<std::mutex>& lock);

    const size_t blockSize;
    std::vector<std::unique_ptr<char[]>> storage;

    std::mutex lock;
    std::condition_variable changed;
    std::vector<char*> freeBlocks;
    std::deque<std::pair<char*, size_t>> queued;
    bool hashing = false;
    bool quitting = false;
    std::unique_ptr<HubSha256> sha;     // the hashing thread's while it hashes, else the owner's

    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE (DownloadDigest)
};
